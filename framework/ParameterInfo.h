// A parameter's descriptor and the mappings between the host's normalized
// values (0..1) and the engine's plain values (Hz, dB, list positions).
// Descriptors are built once in the engine's constructor and are read-only
// afterwards, so any thread may read them; every mapping is a handful of float
// operations and allocates nothing.
#pragma once

#include <cstdint>

#include "framework/String.h"
#include "framework/TextBuffer.h"
#include "framework/Vector.h"

namespace veltra {

enum class ParameterKind : std::int32_t {
    Continuous = 0,
    Integer = 1,
    Toggle = 2,
    List = 3,
};

// Every cell holds a value in 0..1. NaN becomes 0, so nothing downstream ever
// turns a NaN into an integer; infinities land on the nearest bound.
constexpr float clamp01(float x) noexcept {
    if (x > 1.0f) return 1.0f;
    if (x >= 0.0f) return x;
    return 0.0f;  // below 0, or NaN
}

struct ParameterInfo {
    ParameterKind kind = ParameterKind::Continuous;
    String id;     // key of the value in the state chunk; expected unique
    String name;   // effGetParamName
    String label;  // unit, effGetParamLabel
    float minValue = 0.0f;
    float maxValue = 1.0f;
    float defaultValue = 0.0f;
    float skew = 1.0f;  // exponent of a non-logarithmic Continuous curve
    bool logarithmic = false;
    std::int32_t precision = 2;  // decimals of the default Continuous text
    bool automatable = true;
    Vector<String> valueNames;  // List entries in position order

    float toPlain(float normalized) const noexcept;
    float toNormalized(float plain) const noexcept;
    // The text shown when the engine has none of its own.
    void defaultText(float plain, TextBuffer& text) const noexcept;
};

}  // namespace veltra
