#include "engine/AnalogSettingsReader.h"

#include "engine/FusedMultiplyAdd.h"
#include "engine/SteppedPosition.h"

#include <cmath>

namespace {

// The console's switches are read with fixed item counts, not the lists'.
int item(float normalized, int count) noexcept { return steppedPosition(normalized, count); }

// Plain value of a -10 .. +10 gain knob, as the parameter mapping gives it. A
// NaN cell reads as 0, as the switches read it.
float gainOf(float normalized) noexcept {
    const float n = normalized >= 0.0f ? (normalized <= 1.0f ? normalized : 1.0f) : 0.0f;
    return fusedMultiplyAdd(n, 20.0f, -10.0f);
}

// -10 .. +10 to the band's knob position 0 .. 1.
double positionOf(float gain) noexcept { return static_cast<double>(gain) * 0.5 / 10.0 + 0.5; }

}  // namespace

AnalogSettings readAnalogSettings(const float (&v)[kAnalogReadCount]) noexcept {
    using namespace eqparam;
    AnalogSettings s;
    s.hpSelector = toggleIsOn(v[kAnalogHpIn]) ? item(v[kAnalogHpFreq], 5) + 2 : 1;
    s.lpSelector = toggleIsOn(v[kAnalogLpIn]) ? item(v[kAnalogLpFreq], 5) + 1 : 6;

    s.hfSelector = toggleIsOn(v[kAnalogHfIn]) ? 6 - item(v[kAnalogHfFreq], 5) : 1;
    s.hfVariant = false;
    s.hfPosition = positionOf(gainOf(v[kAnalogHfGain]));

    const float hmfGain = gainOf(v[kAnalogHmfGain]);
    s.hmfSelector = toggleIsOn(v[kAnalogHmfIn]) ? item(v[kAnalogHmfFreq], 10) + 2 : 1;
    s.hmfVariant = hmfGain < 0.0f;
    s.hmfPosition = positionOf(hmfGain);

    const float lmfGain = gainOf(v[kAnalogLmfGain]);
    s.lmfSelector = toggleIsOn(v[kAnalogLmfIn]) ? item(v[kAnalogLmfFreq], 10) + 2 : 1;
    s.lmfVariant = lmfGain < 0.0f;
    s.lmfPosition = positionOf(lmfGain);

    s.lfSelector = toggleIsOn(v[kAnalogLfIn]) ? item(v[kAnalogLfFreq], 5) + 2 : 1;
    s.lfVariant = true;
    s.lfPosition = positionOf(gainOf(v[kAnalogLfGain]));
    return s;
}

bool analogModeSelected(float modeNormalized) noexcept { return steppedPosition(modeNormalized, 2) < 1; }
