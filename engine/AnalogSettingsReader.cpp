#include "engine/AnalogSettingsReader.h"

#include "dsp/FusedMultiplyAdd.h"
#include "engine/ControlFacts.h"
#include "engine/SteppedPosition.h"

#include <cmath>

namespace veltra {

namespace {

using namespace eqparam;

// A switch, read at its list's count of positions.
template <int Index>
int item(const float (&v)[kAnalogReadCount]) noexcept {
    constexpr int count = itemCount(Index);
    return steppedPosition(v[Index], count);
}

// One past a switch's positions.
template <int Index>
constexpr int kPastLast = itemCount(Index) + 1;

// The plain value of a gain knob, as its descriptor maps it (linear over the
// row's range, one fused multiply-add), without a call into the framework. A
// NaN cell reads as 0, as the switches read it.
template <int Index>
float gainOf(const float (&v)[kAnalogReadCount]) noexcept {
    constexpr ControlFact knob = factOf(Index);
    static_assert(knob.kind == ParameterKind::Continuous && !knob.logarithmic && knob.section == Section::Analog);
    const float normalized = v[Index];
    const float n = normalized >= 0.0f ? (normalized <= 1.0f ? normalized : 1.0f) : 0.0f;
    return fusedMultiplyAdd(n, knob.maxValue - knob.minValue, knob.minValue);
}

// The knob's range to the band's position 0 .. 1.
double positionOf(float gain) noexcept { return static_cast<double>(gain) * 0.5 / 10.0 + 0.5; }

}  // namespace

AnalogSettings readAnalogSettings(const float (&v)[kAnalogReadCount]) noexcept {
    // Selectors count the switch positions from 1, "out" included.
    AnalogSettings s;
    s.hpSelector = toggleIsOn(v[kAnalogHpIn]) ? item<kAnalogHpFreq>(v) + 2 : 1;
    s.lpSelector = toggleIsOn(v[kAnalogLpIn]) ? item<kAnalogLpFreq>(v) + 1 : kPastLast<kAnalogLpFreq>;

    // The HF switch runs from the highest shelf down.
    s.hfSelector = toggleIsOn(v[kAnalogHfIn]) ? kPastLast<kAnalogHfFreq> - item<kAnalogHfFreq>(v) : 1;
    s.hfVariant = false;
    s.hfPosition = positionOf(gainOf<kAnalogHfGain>(v));

    const float hmfGain = gainOf<kAnalogHmfGain>(v);
    s.hmfSelector = toggleIsOn(v[kAnalogHmfIn]) ? item<kAnalogHmfFreq>(v) + 2 : 1;
    s.hmfVariant = hmfGain < 0.0f;
    s.hmfPosition = positionOf(hmfGain);

    const float lmfGain = gainOf<kAnalogLmfGain>(v);
    s.lmfSelector = toggleIsOn(v[kAnalogLmfIn]) ? item<kAnalogLmfFreq>(v) + 2 : 1;
    s.lmfVariant = lmfGain < 0.0f;
    s.lmfPosition = positionOf(lmfGain);

    s.lfSelector = toggleIsOn(v[kAnalogLfIn]) ? item<kAnalogLfFreq>(v) + 2 : 1;
    s.lfVariant = true;
    s.lfPosition = positionOf(gainOf<kAnalogLfGain>(v));
    return s;
}

bool analogModeSelected(float modeNormalized) noexcept {
    constexpr int count = eqparam::itemCount(eqparam::kMode);
    return steppedPosition(modeNormalized, count) < 1;
}

}  // namespace veltra
