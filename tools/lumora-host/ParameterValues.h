// --set NAME=VALUE: the parameter by its name, id or index, and the value in
// the form the tool shows it (usage.txt has the rules as a table). Learned
// from the plug-in through the VST 2.4 interface: list entries and switch
// states by stepping through the positions and reading the display, the
// range from the display at both ends, the unit from the display and label.
// Only what the interface cannot tell (outputs, sections, knob ranges) comes
// from ProductFacts, and only for our equalizer.
#pragma once

#include <string>
#include <vector>

#include "PluginHost.h"

namespace lumora {

// The index of the parameter with this name as `info` shows it, this id (the
// "NQRZ" chunk's, as `info` prints it) or this index; a UsageError naming
// the right spelling when only the letter case differs.
int findParameterReference(PluginHost& plugin, const std::string& reference);

// Sets the parameter from the typed text; a UsageError that says what it
// takes when the text is not a value of it. Returns what is echoed.
std::string setParameterFromText(PluginHost& plugin, int index, const std::string& text);

// What the host displays, with its label where the display has no unit, and
// for an Analog gain also the knob position: "+5.8 dB (knob 4.99)". The echo
// typed back gives the same value.
std::string shownValue(PluginHost& plugin, int index);

struct AppliedSetting {
    int index;
    std::string echo;
};

// Said after all settings: settings that the chosen mode does not hear, and
// values a later setting changed (an Analog gain in dB, then its band's
// frequency). One line each, without a trailing newline.
std::vector<std::string> settingNotes(PluginHost& plugin, const std::vector<AppliedSetting>& applied);

struct Entry {
    std::string text;
    float normalized;
};

// A stepped parameter's entries as the display shows them (a switch's two,
// a list's or integer range's every position); empty for a continuous one.
std::vector<Entry> steppedEntries(PluginHost& plugin, int index);

}  // namespace lumora
