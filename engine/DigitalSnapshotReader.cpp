/*
 * Runs each cell through one of three conversions: toggleIsOn for the switches, steppedPosition
 * with the list's length for the cuts, and the parameter's own descriptor for frequencies and
 * gains, so the parameters must be registered before the call.
 */
#include "engine/DigitalSnapshotReader.h"

#include "engine/EqualizerParameters.h"
#include "engine/SteppedPosition.h"
#include "framework/Plugin.h"

ParameterSnapshot readParameterSnapshot(const Plugin& plugin, const float* v) noexcept {
    using namespace eqparam;
    // The same index picks the descriptor and the cell, so v has to be in registration order.
    const auto plain = [&](int index) {
        return static_cast<double>(plugin.parameterInfo(index).toPlain(v[index]));
    };
    // Both list lengths are compile-time constants, so reading the cut positions does not consult
    // the plugin.
    constexpr int lowCutSteps = itemCount(kLowCut);
    constexpr int highCutSteps = itemCount(kHighCut);
    ParameterSnapshot s;
    s.lowCutIn = toggleIsOn(v[kLowCutIn]);
    s.lowCutStep = steppedPosition(v[kLowCut], lowCutSteps);
    s.lowShelfIn = toggleIsOn(v[kLowShelfIn]);
    s.lowShelfFreq = plain(kLowShelfFreq);
    s.lowShelfGain = plain(kLowShelfGain);
    s.loMidIn = toggleIsOn(v[kLoMidIn]);
    s.loMidFreq = plain(kLoMidFreq);
    s.loMidGain = plain(kLoMidGain);
    s.hiMidIn = toggleIsOn(v[kHiMidIn]);
    s.hiMidFreq = plain(kHiMidFreq);
    s.hiMidGain = plain(kHiMidGain);
    s.highShelfIn = toggleIsOn(v[kHighShelfIn]);
    s.highShelfFreq = plain(kHighShelfFreq);
    s.highShelfGain = plain(kHighShelfGain);
    s.highCutIn = toggleIsOn(v[kHighCutIn]);
    s.highCutStep = steppedPosition(v[kHighCut], highCutSteps);
    return s;
}
