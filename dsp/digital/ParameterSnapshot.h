// The Digital section's settings for one update, copied by value from the
// engine's parameter cells. Stepped controls are already list positions;
// frequencies are in Hz and gains in dB, as the parameters show them.
#pragma once

#include <cstdint>

struct ParameterSnapshot {
    bool lowCutIn = false;
    std::int32_t lowCutStep = 2;  // "12 Hz" .. "100 Hz": 0..6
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
    std::int32_t highCutStep = 4;  // "10 kHz" .. "20 kHz": 0..4
};
