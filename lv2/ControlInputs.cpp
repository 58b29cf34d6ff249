#include "lv2/ControlInputs.h"

#include <cmath>

#include "engine/EqualizerParameters.h"

namespace veltra {

void ControlInputs::describe(const Plugin& plugin) noexcept {
    for (int s = 0; s < kCount; ++s) {
        Setting& setting = settings[s];
        setting.parameter = lv2ports::parameterOfSetting(s);
        setting.trigger = setting.parameter == eqparam::kClear;
        if (plugin.isValidParameter(setting.parameter)) {
            const ParameterInfo& info = plugin.parameterInfo(setting.parameter);
            setting.kind = info.kind;
            setting.lowest = std::fmin(info.minValue, info.maxValue);
            setting.highest = std::fmax(info.minValue, info.maxValue);
            setting.defaultValue = info.defaultValue;
        }
        ports[s] = &setting.defaultValue;
        triggerHigh[s] = false;
    }
    primed = false;
}

float ControlInputs::plainValue(int s, float portValue) const noexcept {
    const Setting& setting = settings[s];
    if (std::isnan(portValue)) return setting.defaultValue;
    switch (setting.kind) {
        case ParameterKind::Toggle:
            return portValue > 0.0f ? 1.0f : 0.0f;
        case ParameterKind::List:
        case ParameterKind::Integer:
            portValue = std::round(portValue);
            break;
        case ParameterKind::Continuous:
            break;
    }
    if (portValue < setting.lowest) return setting.lowest;
    if (portValue > setting.highest) return setting.highest;
    return portValue;
}

void ControlInputs::apply(Plugin& plugin) noexcept {
    float values[kCount];
    int changes = 0;
    // A NaN never equals itself, so a port holding one is looked at again
    // each run (and gives the default again).
    for (int s = 0; s < kCount; ++s) {
        values[s] = *ports[s];
        changes += values[s] != received[s] ? 1 : 0;
    }
    if (changes != 0 || !primed) applyChanged(plugin, values);
}

void ControlInputs::applyChanged(Plugin& plugin, const float* values) noexcept {
    const bool first = !primed;
    primed = true;
    for (int s = 0; s < kCount; ++s) {
        const float value = values[s];
        if (!first && value == received[s]) continue;
        received[s] = value;
        const float plain = plainValue(s, value);
        if (settings[s].trigger) {
            // Only the rising edge writes; the engine turns the cell off again
            // once it has acted, so a port held high triggers nothing more.
            const bool high = plain > 0.0f;
            if (high && !triggerHigh[s]) plugin.setParameterPlain(settings[s].parameter, 1.0f);
            triggerHigh[s] = high;
            continue;
        }
        if (!first && plain == applied[s]) continue;  // another value with the same meaning (5.2 after 5.1)
        plugin.setParameterPlain(settings[s].parameter, plain);
        applied[s] = plain;
    }
}

}  // namespace veltra
