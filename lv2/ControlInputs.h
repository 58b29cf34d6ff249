// The control input ports, read at the start of each run: a port's plain value
// (Hz, dB, list position, knob position, 0 or 1) becomes its parameter's cell
// through the parameter's own plain-to-normalized mapping, so the cell holds
// the very value a VST 2.4 host would set for the same plain value.
//
//   List        rounded to the nearest entry (halves away from zero), then
//               clamped to the first and the last entry
//   Toggle      on when the value is above 0 (LV2's rule for toggles)
//   Continuous  clamped to the range; an infinity lands on the nearer bound
//   NaN         the port's default, as for a port the host has not connected
//   "Clear"     a trigger: acted on at its rising edge, once, however long a
//               host holds it high (the engine resets its cell after clearing)
//
// A port is looked at only when its value changed since the last run, and a
// cell written only when its plain value changed: a run in which no port
// moved costs one pass of loads and comparisons without a branch per port.
// Audio thread; allocates nothing.
#pragma once

#include "framework/ParameterInfo.h"
#include "framework/Plugin.h"
#include "lv2/PortLayout.h"

namespace veltra {

class ControlInputs {
public:
    static constexpr int kCount = lv2ports::kSettingCount;

    // The kinds, ranges and defaults, from the plug-in's descriptors; every
    // port unconnected, nothing applied yet.
    void describe(const Plugin& plugin) noexcept;

    // Setting s's port location (null: unconnected, it reads its default).
    void connect(int setting, const float* location) noexcept {
        ports[setting] = location != nullptr ? location : &settings[setting].defaultValue;
    }

    // The ports' current values into the cells.
    void apply(Plugin& plugin) noexcept;

    // Setting s's plain value for what its port holds, by the rules above.
    float plainValue(int setting, float portValue) const noexcept;

private:
    struct Setting {
        int parameter = 0;
        ParameterKind kind = ParameterKind::Continuous;
        float lowest = 0.0f;
        float highest = 0.0f;
        float defaultValue = 0.0f;
        bool trigger = false;
    };
    Setting settings[kCount];
    // Where each setting's value is read: the host's port, or the setting's
    // default while it is unconnected.
    const float* ports[kCount] = {};
    float received[kCount] = {};  // the port's value in the last run
    float applied[kCount] = {};   // the plain value each cell was last written from
    bool primed = false;          // false: nothing received since describe
    bool triggerHigh[kCount] = {};

    void applyChanged(Plugin& plugin, const float* values) noexcept;
};

}  // namespace veltra
