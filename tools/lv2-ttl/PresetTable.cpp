// The factory presets. Each was measured with the VST 2.4 edition through
// lumora-host (tools/lv2-ttl/measure-presets.sh prints the figures that
// docs/integrators.md quotes); the generator refuses a value that is not one
// of its control's entries or lies outside its range.
#include "Presets.h"

namespace lv2ttl {
namespace {

// Removes rumble below about 40 Hz and lifts the presence range a little.
constexpr PresetSetting kGentleLowCut[] = {
    {"mode", "Digital"},
    {"d_lc_in", "On"},
    {"d_lc", "40 Hz"},
    {"d_hm_freq", "4000"},
    {"d_hm_gain", "2"},
};

// The console model's broad bands: fuller lows, a little less of the boxy
// lower mids, more upper mids and air, its high-pass at the bottom of its range.
constexpr PresetSetting kAnalogConsole[] = {
    {"mode", "Analog"},
    {"a_hp_in", "On"},
    {"a_hp", "27 Hz"},
    {"a_lf_freq", "56 Hz"},
    {"a_lf_gain", "2"},
    {"a_lm_freq", "390 Hz"},
    {"a_lm_gain", "-1"},
    {"a_hm_freq", "3.3 kHz"},
    {"a_hm_gain", "1"},
    {"a_hf_freq", "15 kHz"},
    {"a_hf_gain", "2"},
};

// Speech: no low rumble, less boxiness, more intelligibility.
constexpr PresetSetting kClearVoice[] = {
    {"mode", "Digital"},
    {"d_lc_in", "On"},
    {"d_lc", "100 Hz"},
    {"d_lm_freq", "300"},
    {"d_lm_gain", "-3"},
    {"d_hm_freq", "3300"},
    {"d_hm_gain", "3"},
    {"d_hs_freq", "12000"},
    {"d_hs_gain", "1.5"},
};

// More body, a softer top.
constexpr PresetSetting kWarm[] = {
    {"mode", "Digital"},
    {"d_ls_freq", "120"},
    {"d_ls_gain", "3"},
    {"d_hs_freq", "6000"},
    {"d_hs_gain", "-3"},
};

// A narrow band like a small loudspeaker: the console model's high- and
// low-pass at their closest, the upper mids lifted.
constexpr PresetSetting kTelephone[] = {
    {"mode", "Analog"},
    {"a_hp_in", "On"},
    {"a_hp", "270 Hz"},
    {"a_lp_in", "On"},
    {"a_lp", "3.9 kHz"},
    {"a_hm_freq", "1.8 kHz"},
    {"a_hm_gain", "4"},
};

// The Digital section with every band flat: a neutral start at any sample rate.
constexpr PresetSetting kFlatDigital[] = {
    {"mode", "Digital"},
};

constexpr PresetDefinition kPresets[] = {
    {"gentle-low-cut-with-presence", "Gentle low cut with presence", kGentleLowCut},
    {"analog-console-colour", "Analog console colour", kAnalogConsole},
    {"clear-voice", "Clear voice", kClearVoice},
    {"warm-with-a-softer-top", "Warm, with a softer top", kWarm},
    {"telephone-voice", "Telephone voice", kTelephone},
    {"flat-digital", "Flat (Digital mode)", kFlatDigital},
};

}  // namespace

std::span<const PresetDefinition> factoryPresets() { return kPresets; }

}  // namespace lv2ttl
