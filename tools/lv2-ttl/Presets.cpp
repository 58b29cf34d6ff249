/*
 * Turns the textual settings of a preset into a complete set of port values. resolvePreset first
 * fills in the default of each control that presets carry, in port order, and then lays the named
 * settings over them through apply, which converts a text by its control's kind. Faults go to
 * refuse, which throws with the preset's slug, so a preset is resolved whole or not at all.
 * resolvePresets does this for a table and also demands that slugs and labels are unique.
 */
#include "Presets.h"

#include <set>
#include <stdexcept>
#include <string_view>

#include "Numbers.h"
#include "engine/EqualizerParameters.h"
#include "lv2/PortLayout.h"

using namespace veltra;

namespace lv2ttl {
namespace {

// "EQ Mode" and the two sections' controls; not the analyser's settings nor
// "Power", which stays the host's.
bool presetSets(int parameter) {
    const eqparam::Section section = eqparam::factOf(parameter).section;
    return parameter == eqparam::kMode || section == eqparam::Section::Analog ||
           section == eqparam::Section::Digital;
}

// Because this never returns, the List case in apply needs no break after it. A null slug is
// replaced by an empty one, since resolvePreset calls this for a missing slug too.
[[noreturn]] void refuse(const PresetDefinition& preset, const std::string& fault) {
    throw std::runtime_error(std::string("preset '") + (preset.slug ? preset.slug : "") + "': " + fault);
}

// lumora-host reads a bare number for an Analog gain as neither dB nor a knob
// position: the presets hold knob positions, so they say so.
std::string lumoraHostNumber(const eqparam::ControlFact& fact, const std::string& number) {
    // For an analog gain "2" becomes "knob 2"; other numbers pass unchanged.
    return fact.display == eqparam::Display::AnalogGain ? "knob " + number : number;
}

// The port value and lumora-host text of one setting, checked against its fact.
void apply(const PresetDefinition& preset, const eqparam::ControlFact& fact, std::string_view text,
           PresetValue& value) {
    const std::string quoted = std::string("'") + std::string(text) + "' for '" + fact.id + "'";
    switch (fact.kind) {
        case ParameterKind::List:
            for (std::size_t k = 0; k < fact.items.size(); ++k) {
                // The text must match the entry character for character. The port value is the
                // entry's position, so the third entry gives 2, while the host text stays the
                // entry itself.
                if (text == fact.items[k]) {
                    value.plain = static_cast<float>(k);
                    value.text = fact.items[k];
                    return;
                }
            }
            refuse(preset, quoted + " is none of its entries");
        case ParameterKind::Toggle:
            if (text != "On" && text != "Off") refuse(preset, quoted + " is neither On nor Off");
            // Presets write "On" or "Off", but both the port and lumora-host get 1 or 0.
            value.plain = text == "On" ? 1.0f : 0.0f;
            value.text = text == "On" ? "1" : "0";
            return;
        case ParameterKind::Integer:
        case ParameterKind::Continuous: {
            float number = 0.0f;
            if (!parseNumber(std::string(text), number)) refuse(preset, quoted + " is not a number");
            // Both limits are allowed: a number equal to minValue or maxValue passes.
            if (number < fact.minValue || number > fact.maxValue) {
                refuse(preset, quoted + " lies outside " + plainLiteral(fact.minValue, false) + " to " +
                                   plainLiteral(fact.maxValue, false));
            }
            // The cast drops the fraction: 2.5 becomes 2, differs and is refused. A number beyond
            // the limits has been refused before it gets to the cast.
            if (fact.kind == ParameterKind::Integer && number != static_cast<float>(static_cast<int>(number))) {
                refuse(preset, quoted + " is not a whole number");
            }
            value.plain = number;
            // Keeps the preset's own spelling of the number, so "1.5" is handed on as it was
            // written.
            value.text = lumoraHostNumber(fact, std::string(text));
            return;
        }
    }
    refuse(preset, quoted + ": unknown kind");
}

}  // namespace

ResolvedPreset resolvePreset(const PresetDefinition& preset) {
    if (preset.slug == nullptr || *preset.slug == '\0') refuse(preset, "no slug");
    for (const char* c = preset.slug; *c; ++c) {
        // The slug is appended to the preset URI without escaping, so capitals, spaces, dots and
        // slashes are refused here.
        if (!((*c >= 'a' && *c <= 'z') || (*c >= '0' && *c <= '9') || *c == '-')) {
            refuse(preset, "the slug may hold only a-z, 0-9 and '-'");
        }
    }
    if (preset.label == nullptr || *preset.label == '\0') refuse(preset, "no label");

    ResolvedPreset resolved{preset.slug, preset.label, {}};
    std::vector<int> settingOfValue;
    for (int s = 0; s < lv2ports::kSettingCount; ++s) {
        const int parameter = lv2ports::parameterOfSetting(s);
        // Controls skipped here get no entry in values, so the search below cannot find them and a
        // preset that names one is refused.
        if (!presetSets(parameter)) continue;
        const eqparam::ControlFact& fact = eqparam::factOf(parameter);
        PresetValue value{lv2ports::kFirstSetting + s, fact.id, fact.name, fact.defaultValue, {}};
        // The default's own text, so lumora-host is given every value explicitly.
        if (fact.kind == ParameterKind::List) {
            // A list's default is a position as well, so it indexes items directly: 2 takes the
            // third entry's text.
            value.text = fact.items[static_cast<std::size_t>(fact.defaultValue)];
        } else if (fact.kind == ParameterKind::Toggle) {
            value.text = fact.defaultValue > 0.5f ? "1" : "0";
        } else {
            value.text = lumoraHostNumber(fact, plainLiteral(fact.defaultValue, false));
        }
        resolved.values.push_back(value);
    }

    std::set<std::string_view> seen;
    for (const PresetSetting& setting : preset.settings) {
        const std::string_view symbol = setting.symbol ? setting.symbol : "";
        // A repeated symbol is refused even when both values agree; otherwise the later one would
        // silently win.
        if (!seen.insert(symbol).second) refuse(preset, "'" + std::string(symbol) + "' is set twice");
        PresetValue* target = nullptr;
        for (PresetValue& value : resolved.values) {
            if (value.symbol == symbol) target = &value;
        }
        if (target == nullptr) {
            bool isSetting = false;
            // This second search only picks the message: it tells a real control that presets do
            // not carry from a symbol that matches no control.
            for (int s = 0; s < lv2ports::kSettingCount; ++s) {
                isSetting = isSetting || symbol == eqparam::factOf(lv2ports::parameterOfSetting(s)).id;
            }
            refuse(preset, "'" + std::string(symbol) +
                               (isSetting ? "' is not a setting presets carry (they leave the analyser and Power alone)"
                                          : "' is no control's id"));
        }
        const int parameter = lv2ports::parameterOfSetting(target->portIndex - lv2ports::kFirstSetting);
        // Overwrites the default's plain and text together, so port value and host text stay in
        // step.
        apply(preset, eqparam::factOf(parameter), setting.value ? setting.value : "", *target);
    }
    return resolved;
}

// The order of the table is kept, and the first fault in any preset ends the whole run.
std::vector<ResolvedPreset> resolvePresets(std::span<const PresetDefinition> presets) {
    std::vector<ResolvedPreset> resolved;
    std::set<std::string> slugs, labels;
    for (const PresetDefinition& preset : presets) {
        resolved.push_back(resolvePreset(preset));
        if (!slugs.insert(resolved.back().slug).second) refuse(preset, "the slug is used twice");
        if (!labels.insert(resolved.back().label).second) refuse(preset, "the label is used twice");
    }
    return resolved;
}

}  // namespace lv2ttl
