// Placeholder until the generated tables land: no data, so the Analog mode is
// unavailable at every rate.
#include "dsp/analog/tables/AnalogTables.h"

const AnalogTableDescriptor* analogTableDescriptors(AnalogTableRate) noexcept { return nullptr; }
