// The equalizer's 232 host parameters: the indices the engine addresses them
// by, looked up in the control facts by id (the registration order, which is
// also the host's parameter index and never changes), and the function that
// registers them.
#pragma once

#include "engine/ControlFacts.h"

namespace veltra {

class Plugin;

namespace eqparam {

// Engine-wide and analyser controls.
inline constexpr int kAcqTime = indexOf("acqtime");
inline constexpr int kClear = indexOf("clear");
inline constexpr int kMode = indexOf("mode");

// Analog section.
inline constexpr int kAnalogHpIn = indexOf("a_hp_in");
inline constexpr int kAnalogHpFreq = indexOf("a_hp");
inline constexpr int kAnalogLfIn = indexOf("a_lf_in");
inline constexpr int kAnalogLfFreq = indexOf("a_lf_freq");
inline constexpr int kAnalogLfGain = indexOf("a_lf_gain");
inline constexpr int kAnalogLmfIn = indexOf("a_lm_in");
inline constexpr int kAnalogLmfFreq = indexOf("a_lm_freq");
inline constexpr int kAnalogLmfGain = indexOf("a_lm_gain");
inline constexpr int kAnalogHmfIn = indexOf("a_hm_in");
inline constexpr int kAnalogHmfFreq = indexOf("a_hm_freq");
inline constexpr int kAnalogHmfGain = indexOf("a_hm_gain");
inline constexpr int kAnalogHfIn = indexOf("a_hf_in");
inline constexpr int kAnalogHfFreq = indexOf("a_hf_freq");
inline constexpr int kAnalogHfGain = indexOf("a_hf_gain");
inline constexpr int kAnalogLpIn = indexOf("a_lp_in");
inline constexpr int kAnalogLpFreq = indexOf("a_lp");

// Digital section.
inline constexpr int kLowCutIn = indexOf("d_lc_in");
inline constexpr int kLowCut = indexOf("d_lc");
inline constexpr int kLowShelfIn = indexOf("d_ls_in");
inline constexpr int kLowShelfFreq = indexOf("d_ls_freq");
inline constexpr int kLowShelfGain = indexOf("d_ls_gain");
inline constexpr int kLoMidIn = indexOf("d_lm_in");
inline constexpr int kLoMidFreq = indexOf("d_lm_freq");
inline constexpr int kLoMidGain = indexOf("d_lm_gain");
inline constexpr int kHiMidIn = indexOf("d_hm_in");
inline constexpr int kHiMidFreq = indexOf("d_hm_freq");
inline constexpr int kHiMidGain = indexOf("d_hm_gain");
inline constexpr int kHighShelfIn = indexOf("d_hs_in");
inline constexpr int kHighShelfFreq = indexOf("d_hs_freq");
inline constexpr int kHighShelfGain = indexOf("d_hs_gain");
inline constexpr int kHighCutIn = indexOf("d_hc_in");
inline constexpr int kHighCut = indexOf("d_hc");

// The Digital controls by band table row: each cut's switch and list, each
// parametric band's switch, frequency and gain.
struct DigitalCutCells {
    int in;
    int step;
};
struct DigitalBandCells {
    int in;
    int frequency;
    int gain;
};

// Host parameter index of the row with this id; -1 for none.
constexpr int findIndex(std::string_view id) noexcept {
    for (int r = 0; r < kRowCount; ++r) {
        if (id == kControlFacts[r].id) return firstIndexOfRow(r);
    }
    return -1;
}

struct DigitalCells {
    DigitalCutCells cuts[kDigitalCutCount];
    DigitalBandCells bands[kDigitalBandCount];
};

constexpr DigitalCells digitalCells() noexcept {
    DigitalCells cells{};
    for (int c = 0; c < kDigitalCutCount; ++c) {
        cells.cuts[c] = {findIndex(kDigitalCuts[c].inId), findIndex(kDigitalCuts[c].stepId)};
    }
    for (int b = 0; b < kDigitalBandCount; ++b) {
        const DigitalBandRow& band = kDigitalBands[b];
        cells.bands[b] = {findIndex(band.inId), findIndex(band.frequencyId), findIndex(band.gainId)};
    }
    return cells;
}

inline constexpr DigitalCells kDigitalCells = digitalCells();

constexpr bool digitalCellsAreDigitalControls() noexcept {
    const auto isDigital = [](int index) { return index >= 0 && factOf(index).section == Section::Digital; };
    for (const DigitalCutCells& c : kDigitalCells.cuts) {
        if (!isDigital(c.in) || !isDigital(c.step) || factOf(c.in).kind != ParameterKind::Toggle) return false;
    }
    for (const DigitalBandCells& b : kDigitalCells.bands) {
        if (!isDigital(b.in) || !isDigital(b.frequency) || !isDigital(b.gain)) return false;
    }
    return kDigitalCells.cuts[DigitalCut::Low].in == kLowCutIn && kDigitalCells.cuts[DigitalCut::High].step == kHighCut;
}
static_assert(digitalCellsAreDigitalControls());

// Outputs the engine writes for the host's display.
inline constexpr int kPage = indexOf("page");
inline constexpr int kCurvePointCount = facts::kCurvePointCount;
inline constexpr int kCurveA = indexOf("a%d");  // first of 96 points of page A
inline constexpr int kLineA = indexOf("linea");
inline constexpr int kCurveB = indexOf("b%d");  // first of 96 points of page B
inline constexpr int kLineB = indexOf("lineb");
inline constexpr int kRms = indexOf("rms");

inline constexpr int kPower = indexOf("power");

// Output range of the curve points and lines, and of the meter, in dB.
inline constexpr float kCurveFloorDb = facts::kCurveFloorDb;
inline constexpr float kCurveCeilingDb = facts::kCurveCeilingDb;
inline constexpr float kRmsFloorDb = facts::kRmsFloorDb;
inline constexpr float kRmsCeilingDb = facts::kRmsCeilingDb;

// The curve publisher writes a page as its points followed by its line.
static_assert(kLineA == kCurveA + kCurvePointCount && kCurveB == kLineA + 1 &&
              kLineB == kCurveB + kCurvePointCount && kRms == kLineB + 1 && kPower + 1 == kCount);

// The engine reads, watches and re-announces its controls as one run of cells
// from 0 to "High Cut" (and "Power"): every control a section reads is there.
constexpr bool sectionControlsEndAtHighCut() noexcept {
    for (int r = 0; r < kRowCount; ++r) {
        const Section section = kControlFacts[r].section;
        const bool inRun = firstIndexOfRow(r) + kControlFacts[r].count - 1 <= kHighCut;
        if ((section == Section::Analog || section == Section::Digital) != inRun && section != Section::Engine) {
            return false;
        }
    }
    return true;
}
static_assert(sectionControlsEndAtHighCut());

}  // namespace eqparam

// Registers all parameters on the engine in index order. Returns false when
// memory ran out (the engine is then unusable).
bool registerEqualizerParameters(Plugin& plugin) noexcept;

}  // namespace veltra
