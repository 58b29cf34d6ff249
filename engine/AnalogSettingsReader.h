// Turns the normalized values of the Analog parameters into the settings of
// the Analog section, and "EQ Mode" into the choice of section. Pure
// arithmetic on values the engine has read from its cells, once per block.
#pragma once

#include "dsp/analog/AnalogSettings.h"
#include "engine/EqualizerParameters.h"

namespace veltra {

// Values of parameters 0 .. "LP Freq", indexed by parameter number; only
// "EQ Mode" and the Analog controls are read.
inline constexpr int kAnalogReadCount = eqparam::kAnalogLpFreq + 1;

AnalogSettings readAnalogSettings(const float (&normalized)[kAnalogReadCount]) noexcept;

// "EQ Mode" on its first item, "Analog".
bool analogModeSelected(float modeNormalized) noexcept;

}  // namespace veltra
