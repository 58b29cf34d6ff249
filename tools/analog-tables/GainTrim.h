// Stored knob positions of a gain family, with their reference gains trimmed
// so that what the plug-in's linear interpolation of coefficients produces at
// the reference frequency follows the display calibration, which the display
// interpolates linearly between whole knob positions.
#pragma once

#include "BandDesign.h"

#include "dsp/analog/GainCalibration.h"

using namespace veltra;

namespace gen {

struct TableShape {
    int positionCount = 0;
    bool arcCosine = false;
};

// The display's gain at knob position x (0..1): `cut` below the middle,
// `boost` from the middle up, interpolated as the parameter display does.
Real displayGain(const GainCurve& cut, const GainCurve& boost, Real x);

struct TrimmedFamily {
    std::vector<CoefficientSet> sets;  // one per stored position
    Real worstAtWholeKnobs = 0;        // |interpolated - display|, dB
    Real worstAnywhere = 0;
};

TrimmedFamily trimFamily(const RateContext& rate, const GainFamily& family, const GainCurve& cut,
                         const GainCurve& boost, TableShape shape);

}  // namespace gen
