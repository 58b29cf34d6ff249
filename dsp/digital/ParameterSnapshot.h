// The Digital section's settings for one update, copied by value from the
// engine's parameter cells, one entry per row of the band table
// (DigitalBands.h). Stepped controls are already list positions; frequencies
// are in Hz and gains in dB, as the parameters show them. Default-constructed,
// every entry holds its row's defaults.
#pragma once

#include <cstdint>

#include "dsp/digital/DigitalBands.h"

namespace veltra {

struct DigitalCutSetting {
    bool in;
    std::int32_t step;  // 0 .. the row's stepCount() - 1
};

struct DigitalBandSetting {
    bool in;
    double frequencyHz;
    double gainDb;
};

struct ParameterSnapshot {
    DigitalCutSetting cuts[kDigitalCutCount];     // by DigitalCut
    DigitalBandSetting bands[kDigitalBandCount];  // by DigitalBand

    constexpr ParameterSnapshot() noexcept {
        for (int c = 0; c < kDigitalCutCount; ++c) cuts[c] = {kDigitalCuts[c].defaultIn, kDigitalCuts[c].defaultStep};
        for (int b = 0; b < kDigitalBandCount; ++b) {
            bands[b] = {kDigitalBands[b].defaultIn, kDigitalBands[b].defaultHz, 0.0};
        }
    }
};

}  // namespace veltra
