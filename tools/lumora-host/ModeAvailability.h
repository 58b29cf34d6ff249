// The equalizer's Analog mode exists at 44100 and 48000 Hz only. At any other
// rate the plug-in keeps "EQ Mode" showing "Analog" while the Digital section
// is heard, and has no way to say so; lumora-host says it for the plug-in.
#pragma once

#include <string>

#include "PluginHost.h"

namespace lumora {

enum class AnalogUse {
    IfSelected,  // only when "EQ Mode" shows "Analog" now
    Scripted,    // the command itself will select it (bench)
};

// The rates the Analog tables are made for, each within half a hertz.
bool analogRate(double rate);

// One line, "the Analog mode is not available at 96000 Hz: the Digital
// section is heard", or empty when there is nothing to say (another plug-in,
// a rate the Analog mode has, the Digital mode chosen).
std::string analogModeNote(PluginHost& plugin, double sampleRate, AnalogUse use);

}  // namespace lumora
