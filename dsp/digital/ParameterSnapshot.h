// The Digital section's settings for one update, copied by value from the
// engine's parameter cells. Stepped controls are already list positions;
// frequencies are in Hz and gains in dB, as the parameters show them.
#pragma once

#include <cstdint>

// What the section accepts; the engine's controls take their lists and ranges
// from here. A cut's steps are its selectable frequencies (its preset table
// has one row more, row 0 being the cut switched out).
inline constexpr std::int32_t kLowCutStepCount = 7;
inline constexpr std::int32_t kHighCutStepCount = 5;

struct FrequencyRange {
    double lowHz;
    double highHz;
};

// Low Shelf, Lo-Mid, Hi-Mid, High Shelf; a band's gain lies within +-kDigitalMaxGainDb.
inline constexpr FrequencyRange kDigitalBandRanges[4] = {
    {18.0, 600.0}, {200.0, 2000.0}, {1500.0, 10000.0}, {1500.0, 18000.0}};
inline constexpr double kDigitalMaxGainDb = 16.0;

struct ParameterSnapshot {
    bool lowCutIn = false;
    std::int32_t lowCutStep = 2;  // "12 Hz" .. "100 Hz": 0 .. kLowCutStepCount - 1
    bool lowShelfIn = true;
    double lowShelfFreq = 75.0;
    double lowShelfGain = 0.0;
    bool loMidIn = true;
    double loMidFreq = 400.0;
    double loMidGain = 0.0;
    bool hiMidIn = true;
    double hiMidFreq = 3300.0;
    double hiMidGain = 0.0;
    bool highShelfIn = true;
    double highShelfFreq = 12000.0;
    double highShelfGain = 0.0;
    bool highCutIn = false;
    std::int32_t highCutStep = 4;  // "10 kHz" .. "20 kHz": 0 .. kHighCutStepCount - 1
};
