/*
 * Converts parameter values between the host's 0..1 scale and the engine's plain units, and prints
 * a plain value when the engine supplies no text. Each method switches on the kind first, and what
 * leaves the switch is handled by the shared range and curve code below it. The curves in toPlain
 * and toNormalized mirror each other, so a change to one needs the matching change in the other,
 * or stored program values load at the wrong position.
 */
#include "framework/ParameterInfo.h"

#include <cmath>

namespace veltra {

namespace {

// Nearest whole number with halves away from zero, kept within lo..hi without
// ever converting a NaN or an out-of-range float to int.
int roundedIndex(float x, int lo, int hi) noexcept {
    const float r = std::round(x);
    // Written as a negation so that NaN, which fails every comparison, also returns lo.
    if (!(r >= static_cast<float>(lo))) return lo;
    if (r >= static_cast<float>(hi)) return hi;
    return static_cast<int>(r);
}

}  // namespace

float ParameterInfo::toPlain(float normalized) const noexcept {
    const float n = clamp01(normalized);
    switch (kind) {
        case ParameterKind::Integer:
            return std::round(std::fmaf(n, maxValue - minValue, minValue));
        case ParameterKind::List: {
            const int count = static_cast<int>(valueNames.size());
            if (count < 2) return 0.0f;
            // With four entries, 0.5 gives 1.5 and rounds to position 2.
            return static_cast<float>(roundedIndex(n * static_cast<float>(count - 1), 0, count - 1));
        }
        case ParameterKind::Toggle:
            return n >= 0.5f ? 1.0f : 0.0f;
        case ParameterKind::Continuous:
            break;
    }
    if (logarithmic && minValue > 0.0f && maxValue > 0.0f) {
        // Equal steps multiply by equal ratios: 20 to 20000 at 0.5 gives about 632.
        return minValue * std::pow(maxValue / minValue, n);
    }
    if (skew == 1.0f) return std::fmaf(n, maxValue - minValue, minValue);
    // Skew 0.5 squares n, so 0..100 at 0.5 gives 25; toNormalized takes 0.25 to the power 0.5 and
    // returns to 0.5.
    return minValue + (maxValue - minValue) * std::pow(n, 1.0f / skew);
}

float ParameterInfo::toNormalized(float plain) const noexcept {
    switch (kind) {
        case ParameterKind::List: {
            const std::size_t count = valueNames.size();
            if (count < 2) return 0.0f;
            return clamp01(plain / static_cast<float>(count - 1));
        }
        case ParameterKind::Toggle:
            return plain >= 0.5f ? 1.0f : 0.0f;
        case ParameterKind::Integer:
        case ParameterKind::Continuous:
            break;
    }
    // An empty range would divide by zero in either formula below.
    if (maxValue == minValue) return 0.0f;
    const float lo = std::fmin(minValue, maxValue);
    const float hi = std::fmax(minValue, maxValue);
    // Clamping first keeps the logarithm's argument positive and the power's base non-negative;
    // minValue may exceed maxValue.
    const float x = plain < lo ? lo : (plain > hi ? hi : plain);
    if (kind == ParameterKind::Continuous && logarithmic && minValue > 0.0f && maxValue > 0.0f) {
        return clamp01(std::log(x / minValue) / std::log(maxValue / minValue));
    }
    float t = (x - minValue) / (maxValue - minValue);
    if (kind == ParameterKind::Continuous && skew != 1.0f) t = std::pow(t, skew);
    return clamp01(t);
}

void ParameterInfo::defaultText(float plain, TextBuffer& text) const noexcept {
    switch (kind) {
        case ParameterKind::Integer: {
            // Rounded in float; whole numbers beyond the int range print as such.
            const float r = std::round(plain);
            // The upper bound is strict because 2147483648 is exact in float but one too large for
            // int.
            if (r >= -2147483648.0f && r < 2147483648.0f) {
                text.format("%d", static_cast<int>(r));
            } else {
                text.format("%.0f", static_cast<double>(r));
            }
            return;
        }
        case ParameterKind::List: {
            const int count = static_cast<int>(valueNames.size());
            if (count == 0) {
                text.clear();
            } else {
                text.assign(valueNames[static_cast<std::size_t>(roundedIndex(plain, 0, count - 1))].c_str());
            }
            return;
        }
        case ParameterKind::Toggle:
            text.assign(plain >= 0.5f ? "On" : "Off");
            return;
        case ParameterKind::Continuous:
            break;
    }
    text.format("%.*f", static_cast<int>(precision), static_cast<double>(plain));
    text.dropNegativeZeroSign();
}

}  // namespace veltra
