/*
 * Weighs the plug-in's unique ID, the rate and the "EQ Mode" parameter in turn, and returns an
 * empty note as soon as one of them rules the warning out.
 */
#include "ModeAvailability.h"

#include <cmath>
#include <cstdio>

namespace lumora {

namespace {

constexpr VstInt32 kEqualizerId = 0x5176376B;  // 'Qv7k'

}  // namespace

bool analogRate(double rate) { return std::fabs(rate - 44100.0) <= 0.5 || std::fabs(rate - 48000.0) <= 0.5; }

std::string analogModeNote(PluginHost& plugin, double sampleRate, AnalogUse use) {
    if (plugin.effect().uniqueID != kEqualizerId || analogRate(sampleRate)) return "";
    const int mode = plugin.findParameter("EQ Mode");
    if (mode < 0) return "";
    if (use == AnalogUse::IfSelected && plugin.paramDisplay(mode) != "Analog") return "";
    char line[128];
    // A whole rate prints without decimals, as 96000, and a fractional one with one, as 22050.5.
    std::snprintf(line, sizeof line, "the Analog mode is not available at %.*f Hz: the Digital section is heard",
                  sampleRate == std::floor(sampleRate) ? 0 : 1, sampleRate);
    return line;
}

}  // namespace lumora
