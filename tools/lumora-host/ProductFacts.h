// What a VST 2.4 host cannot learn from our equalizer through the interface:
// which parameters are outputs the plug-in writes, which section reads each
// setting, and the knob range of the Analog gains, whose display shows dB
// instead of the knob position. Read from the product's own control facts,
// and only when the loaded plug-in is the equalizer; for any other plug-in
// there are none and the tool relies on what the interface tells.
#pragma once

#include <optional>
#include <string>

#include "PluginHost.h"

namespace lumora {

enum class SettingSection { Engine, Analog, Digital, Output };

struct ProductFact {
    SettingSection section;
    bool knob;             // an Analog gain: a knob position shown as calibrated dB
    double knobMin, knobMax;
    int bandFrequency;     // a knob's band frequency selector, or -1
};

// The fact for this parameter of the loaded plug-in, when it is our
// equalizer (its unique id, parameter count and this parameter's name agree).
std::optional<ProductFact> productFact(PluginHost& plugin, int index);

// The index of "EQ Mode" in our equalizer, or -1 for another plug-in.
int productModeParameter(PluginHost& plugin);

}  // namespace lumora
