// How a knob position picks data out of an Analog table: the interval of
// stored positions it falls in, the fraction inside it, and the coefficient
// set interpolated there. The band models and the table checks share these.
#pragma once

#include "dsp/analog/tables/AnalogTables.h"
#include "dsp/digital/Biquad.h"

namespace veltra {

struct TablePosition {
    int interval = 0;
    double fraction = 0.0;
};

// Knob position (0..1, clamped; NaN counts as 0) to the continuous coordinate
// u in stored positions, 0..positionCount - 1, after the descriptor's mapping.
double tableCoordinate(const AnalogTableDescriptor& descriptor, double position) noexcept;

// The interval a knob position falls in and the fraction inside it. Position 1
// lands on the right end of the last interval.
TablePosition tablePosition(const AnalogTableDescriptor& descriptor, double position) noexcept;

// Fills stages[0 .. stageCount - 1] with the set of entry `selector`
// interpolated in interval `interval` at knob position `position`. At a knob
// outside that interval the fraction is clamped, so the nearer end is loaded.
// Selector and interval are clamped to the table.
void loadCoefficientSet(const AnalogTableDescriptor& descriptor, int selector, int interval,
                        double position, BiquadCoefficients* stages) noexcept;

}  // namespace veltra
