// The Analog section's read-only coefficient tables: one descriptor per band
// and per supported sample rate. The layout of the data a descriptor points at:
//
// - One coefficient set is stageCount stages of (b0, b1, b2, a1, a2).
// - positionCount == 1: entry s holds one set, starting at s * stageCount * 5.
// - positionCount > 1: every entry holds positionCount - 1 intervals; interval
//   k of entry s starts at (s * (positionCount - 1) + k) * 10 * stageCount and
//   holds its left-end set (position k) followed by its right-end set.
// - discontinuityFlags: positionCount - 1 bytes per entry; byte k (k >= 1) is 1
//   when the data jumps at stored position k. Byte 0 is never read.
#pragma once

#include <cstdint>

namespace veltra {

enum class PositionMapping : std::int32_t {
    Linear = 0,     // stored position k at knob k / (n - 1)
    ArcCosine = 1,  // stored position k at knob (1 - cos(pi k / (n - 1))) / 2
};

struct AnalogTableDescriptor {
    const double* coefficients = nullptr;
    int selectorCount = 0;
    int positionCount = 0;
    int stageCount = 0;
    PositionMapping positionMapping = PositionMapping::Linear;
    const unsigned char* discontinuityFlags = nullptr;  // null: the band has none
};

// Chain order of the six bands, also the order of the descriptor arrays.
enum AnalogBand : int {
    kAnalogHP = 0,
    kAnalogLP = 1,
    kAnalogHF = 2,
    kAnalogHMF = 3,
    kAnalogLMF = 4,
    kAnalogLF = 5,
    kAnalogBandCount = 6,
};

// The tables exist for two rates only.
enum AnalogTableRate : int {
    kAnalogRate44100 = 0,
    kAnalogRate48000 = 1,
    kAnalogRateCount = 2,
};

// The six descriptors of a rate in chain order, or null for a rate without
// tables.
const AnalogTableDescriptor* analogTableDescriptors(AnalogTableRate rate) noexcept;

// How much data lies behind a descriptor, as assembled into the library.
struct AnalogTableExtent {
    long valueCount = 0;  // float64 coefficients
    long flagCount = 0;   // discontinuity flag bytes
};
AnalogTableExtent analogTableExtent(AnalogTableRate rate, int band) noexcept;

}  // namespace veltra
