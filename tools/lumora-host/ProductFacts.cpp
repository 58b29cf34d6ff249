/*
 * Looks up what the product's control table says about a parameter, once the loaded plug-in has
 * been recognized as the equalizer. Both public functions test id and parameter count first and
 * then compare the name the plug-in itself reports at that index, so a parameter whose name
 * differs from the table's yields no fact instead of a wrong one.
 */
#include "ProductFacts.h"

#include <cstdio>

#include "engine/ControlFacts.h"

using namespace veltra;

namespace lumora {

namespace {

constexpr VstInt32 kEqualizerId = 0x5176376B;  // 'Qv7k'

// productFact takes a knob's band frequency selector to be the row before it.
static_assert(eqparam::indexOf("a_lf_gain") == eqparam::indexOf("a_lf_freq") + 1 &&
              eqparam::indexOf("a_lm_gain") == eqparam::indexOf("a_lm_freq") + 1 &&
              eqparam::indexOf("a_hm_gain") == eqparam::indexOf("a_hm_freq") + 1 &&
              eqparam::indexOf("a_hf_gain") == eqparam::indexOf("a_hf_freq") + 1);

bool isEqualizer(PluginHost& plugin) {
    return plugin.effect().uniqueID == kEqualizerId && plugin.numParams() == eqparam::kCount;
}

SettingSection sectionOf(eqparam::Section section) {
    switch (section) {
        case eqparam::Section::Analog: return SettingSection::Analog;
        case eqparam::Section::Digital: return SettingSection::Digital;
        case eqparam::Section::Output: return SettingSection::Output;
        case eqparam::Section::Engine: break;
    }
    // Engine leaves the switch by its break and ends here, so a value outside the enumeration
    // would also return Engine.
    return SettingSection::Engine;
}

}  // namespace

std::optional<ProductFact> productFact(PluginHost& plugin, int index) {
    if (!isEqualizer(plugin) || index < 0 || index >= eqparam::kCount) return std::nullopt;
    const int row = eqparam::rowOf(index);
    const eqparam::ControlFact& fact = eqparam::kControlFacts[row];
    char name[48];
    // A table row can cover several parameters, and its name is then a format that takes their
    // number, counted from 1. In a row that starts at index 10, index 12 gets the number 3.
    std::snprintf(name, sizeof name, fact.name, index - eqparam::firstIndexOfRow(row) + 1);
    if (plugin.paramName(index) != name) return std::nullopt;
    const bool knob = fact.display == eqparam::Display::AnalogGain;
    // Each Analog gain follows its band's frequency selector in the table.
    return ProductFact{sectionOf(fact.section), knob, fact.minValue, fact.maxValue, knob ? index - 1 : -1};
}

int productModeParameter(PluginHost& plugin) {
    constexpr int mode = eqparam::indexOf("mode");
    return isEqualizer(plugin) && plugin.paramName(mode) == "EQ Mode" ? mode : -1;
}

}  // namespace lumora
