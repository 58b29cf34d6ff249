// The Digital section's bands, one row each: what the section designs and
// accepts, and the ids and names of the controls the host sees for it. The
// section, its settings (ParameterSnapshot), the engine's control facts and
// reader, and the tests' plain model all take their bands from here, so a new
// parametric band is a row in kDigitalBands (and its tests).
//
// Signal order: the Low Cut, the parametric bands in table order, the High
// Cut. The host's controls come in the same order (each cut's switch and
// list, each band's switch, frequency and gain), so ids, names, defaults and
// host indices follow the rows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <span>
#include <string_view>

#include "dsp/digital/BiquadDesign.h"

namespace veltra {

struct FrequencyRange {
    double lowHz;
    double highHz;
};

// A band's gain lies within +-kDigitalMaxGainDb; 0 dB takes it out of the path.
inline constexpr double kDigitalMaxGainDb = 16.0;

struct DigitalBandRow {
    BandType type;
    FrequencyRange range;  // the frequencies it accepts
    double defaultHz;
    bool defaultIn;
    // Host-facing: the band's switch, frequency and gain controls.
    const char* inId;
    const char* frequencyId;
    const char* gainId;
    const char* inName;
    const char* frequencyName;
    const char* gainName;
};

// type, accepted Hz, default Hz, default in; ids and names of switch, frequency, gain
// clang-format off
inline constexpr DigitalBandRow kDigitalBands[] = {
    {BandType::LowShelf,  {18.0, 600.0},     75.0,    true, "d_ls_in", "d_ls_freq", "d_ls_gain", "Low Shelf In",  "Low Freq",    "Low Gain"},
    {BandType::Peak,      {200.0, 2000.0},   400.0,   true, "d_lm_in", "d_lm_freq", "d_lm_gain", "Lo-Mid In",     "Lo-Mid Freq", "Lo-Mid Gain"},
    {BandType::Peak,      {1500.0, 10000.0}, 3300.0,  true, "d_hm_in", "d_hm_freq", "d_hm_gain", "Hi-Mid In",     "Hi-Mid Freq", "Hi-Mid Gain"},
    {BandType::HighShelf, {1500.0, 18000.0}, 12000.0, true, "d_hs_in", "d_hs_freq", "d_hs_gain", "High Shelf In", "High Freq",   "High Gain"},
};
// clang-format on

inline constexpr int kDigitalBandCount = static_cast<int>(std::size(kDigitalBands));

// A cut: a Butterworth cascade from a preset table whose row 0 is the cut
// switched out and whose other rows are the selectable steps; the host
// shows the steps as a list.
struct DigitalCutRow {
    bool lowpass;
    std::span<const CutPreset> presets;
    std::span<const char* const> stepNames;  // the list's entries, step 0 first
    bool defaultIn;
    std::int32_t defaultStep;
    const char* inId;
    const char* stepId;
    const char* inName;
    const char* stepName;

    constexpr std::int32_t stepCount() const noexcept { return static_cast<std::int32_t>(presets.size()) - 1; }
    // Both lists run upward in frequency: Low Cut's steps from row 1 on,
    // High Cut's from its last row back (its rows run downward). The step
    // must be in range.
    constexpr int presetRow(std::int32_t step) const noexcept {
        return lowpass ? stepCount() - step : 1 + step;
    }
};

inline constexpr const char* kLowCutStepNames[] = {"12 Hz", "18 Hz", "24 Hz", "32 Hz", "40 Hz", "60 Hz", "100 Hz"};
inline constexpr const char* kHighCutStepNames[] = {"10 kHz", "13 kHz", "16 kHz", "18 kHz", "20 kHz"};

// The Low Cut (before the bands) and the High Cut (after them).
inline constexpr DigitalCutRow kDigitalCuts[] = {
    {false, kLowCutPresets, kLowCutStepNames, false, 2, "d_lc_in", "d_lc", "Low Cut In", "Low Cut"},
    {true, kHighCutPresets, kHighCutStepNames, false, 4, "d_hc_in", "d_hc", "High Cut In", "High Cut"},
};

inline constexpr int kDigitalCutCount = static_cast<int>(std::size(kDigitalCuts));

// The rows by name, for code and tests that address one band or cut.
struct DigitalBand {
    enum : int { LowShelf, LoMid, HiMid, HighShelf };
};
struct DigitalCut {
    enum : int { Low, High };
};

namespace digitalbands {

constexpr bool cutsAreConsistent() noexcept {
    if (kDigitalCutCount != 2 || kDigitalCuts[DigitalCut::Low].lowpass || !kDigitalCuts[DigitalCut::High].lowpass) {
        return false;
    }
    for (const DigitalCutRow& cut : kDigitalCuts) {
        if (cut.stepCount() < 1 || cut.stepNames.size() != static_cast<std::size_t>(cut.stepCount()) ||
            cut.defaultStep < 0 || cut.defaultStep >= cut.stepCount() || cut.presets[0].order != 0) {
            return false;
        }
        for (std::size_t row = 1; row < cut.presets.size(); ++row) {
            if (cut.presets[row].order < 1 || cut.presets[row].order > static_cast<unsigned>(kMaxCutOrder)) {
                return false;
            }
        }
        for (std::int32_t step = 1; step < cut.stepCount(); ++step) {
            const auto frequencyOf = [&cut](std::int32_t k) {
                return cut.presets[static_cast<std::size_t>(cut.presetRow(k))].frequency;
            };
            if (!(frequencyOf(step) > frequencyOf(step - 1))) return false;
        }
    }
    return true;
}

constexpr bool bandsAreConsistent() noexcept {
    for (const DigitalBandRow& band : kDigitalBands) {
        if (!(band.range.lowHz > 0.0 && band.range.lowHz < band.range.highHz && band.defaultHz >= band.range.lowHz &&
              band.defaultHz <= band.range.highHz)) {
            return false;
        }
    }
    // The names in DigitalBand stay on their rows.
    using std::string_view;
    return kDigitalBandCount > DigitalBand::HighShelf &&
           string_view(kDigitalBands[DigitalBand::LowShelf].inId) == "d_ls_in" &&
           string_view(kDigitalBands[DigitalBand::LoMid].inId) == "d_lm_in" &&
           string_view(kDigitalBands[DigitalBand::HiMid].inId) == "d_hm_in" &&
           string_view(kDigitalBands[DigitalBand::HighShelf].inId) == "d_hs_in";
}

static_assert(cutsAreConsistent(), "a cut row's lists, default, preset orders or step order do not fit");
static_assert(bandsAreConsistent(), "a band row's range or default does not fit, or a named band moved");

}  // namespace digitalbands

}  // namespace veltra
