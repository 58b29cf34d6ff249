// The factory presets: one table of settings, written as a user would set
// them (list entries and switches by their texts, numbers in their units),
// checked against the control facts when the bundle is generated.
//
// A preset is a whole equalizer setting: "EQ Mode" and every control of both
// sections, the ones a preset does not name at their defaults. It leaves the
// analyser's "Acq Time", "Clear" and "Power" (the host's bypass) alone.
#pragma once

#include <span>
#include <string>
#include <vector>

namespace lv2ttl {

struct PresetSetting {
    const char* symbol;  // the control's id
    const char* value;   // a list entry, "On"/"Off", or a number in the control's unit
};

struct PresetDefinition {
    const char* slug;   // the last part of the preset's URI
    const char* label;  // the name hosts show
    std::span<const PresetSetting> settings;
};

// The shipped presets, in the order hosts list them.
std::span<const PresetDefinition> factoryPresets();

struct PresetValue {
    int portIndex;
    std::string symbol;
    std::string name;  // the control's name, for lumora-host --set
    float plain;       // the port value
    std::string text;  // the text lumora-host --set takes for it
};

struct ResolvedPreset {
    std::string slug;
    std::string label;
    std::vector<PresetValue> values;  // in port order, every control a preset sets
};

// The full port values of a preset. Throws std::runtime_error naming the
// preset and the fault: an unknown or repeated symbol, a control presets do
// not set, a list entry or switch text that is not one, a number outside the
// control's range, a slug or label that is empty or repeated.
ResolvedPreset resolvePreset(const PresetDefinition& preset);
std::vector<ResolvedPreset> resolvePresets(std::span<const PresetDefinition> presets);

}  // namespace lv2ttl
