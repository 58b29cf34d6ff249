// Coefficient design of the Digital bands: Butterworth cut cascades and the
// gain-dependent shelf and peak sections. Pure functions on the audio thread:
// no allocation, no failure.
#pragma once

#include <cstdint>
#include <iterator>

#include "dsp/digital/Biquad.h"

namespace veltra {

enum class BandType : std::int32_t {
    LowShelf = 0,
    HighShelf = 1,
    Peak = 2,
};

// One row of a cut preset table. Row 0 of each table is the filter switched
// out (order 0); the rows after it are the cut's steps.
struct CutPreset {
    double frequency = 0.0;
    std::uint32_t order = 0;
};

// High-pass rows: the lower the frequency, the steeper the slope.
inline constexpr CutPreset kLowCutPresets[] = {
    {0.0, 0}, {12.0, 8}, {18.0, 6}, {24.0, 5}, {32.0, 4}, {40.0, 3}, {60.0, 2}, {100.0, 1},
};

// Low-pass rows, from the highest frequency down: the higher, the steeper.
inline constexpr CutPreset kHighCutPresets[] = {
    {0.0, 0}, {20000.0, 6}, {18000.0, 4}, {16000.0, 3}, {13000.0, 2}, {10000.0, 1},
};

inline constexpr int kLowCutPresetCount = static_cast<int>(std::size(kLowCutPresets));
inline constexpr int kHighCutPresetCount = static_cast<int>(std::size(kHighCutPresets));

// The largest order a CutCascade holds: all its sections second-order.
inline constexpr int kMaxCutOrder = 2 * CutCascade::kMaxSections;

// Fills `cascade` with a Butterworth low-pass (lowpass) or high-pass of the
// given order, -3 dB at frequencyHz, second-order sections first (highest Q
// first), then the first-order section of an odd order. Clears the state of
// every section it designs and leaves the others alone; order 0 (or a
// negative order as a signed number) leaves the cascade empty. Orders above
// eight are designed as eight: the cascade has room for no more.
void designCut(CutCascade& cascade, bool lowpass, unsigned order, double sampleRate,
               double frequencyHz) noexcept;

// One shelf or peak band at 2^log2Frequency Hz with gainDb of boost or cut.
// 0 dB gives an exactly flat section.
BiquadCoefficients designBand(BandType type, double sampleRate, double log2Frequency,
                              double gainDb) noexcept;

// cos and sin of a band's angular frequency (after the 1 Hz .. 0.49 fs
// guard): the part of a design that depends on the frequency alone. A band
// whose gain glides at a settled frequency keeps it and designs with the
// overload below, which gives the same bits as designBand.
struct BandAngle {
    double cw = 1.0;
    double sw = 0.0;
};

BandAngle bandAngle(double sampleRate, double log2Frequency) noexcept;

BiquadCoefficients designBand(BandType type, const BandAngle& angle, double gainDb) noexcept;

}  // namespace veltra
