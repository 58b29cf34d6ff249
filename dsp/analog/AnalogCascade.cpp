/*
 * Loads interpolated table coefficients into a chain of biquads and filters single samples through
 * it; reloading alone never clears the delays.
 */
#include "dsp/analog/AnalogCascade.h"

#include "dsp/digital/StereoBiquadKernel.h"

namespace veltra {

void AnalogCascade::load(const AnalogTableDescriptor& descriptor, int intervalIndex,
                         double position) noexcept {
    interval = intervalIndex;
    int count = descriptor.stageCount;
    count = count < 0 ? 0 : (count > kAnalogMaxStages ? kAnalogMaxStages : count);
    BiquadCoefficients loaded[kAnalogMaxStages];
    if (count > 0) {
        AnalogTableDescriptor bounded = descriptor;
        // The loader gets the clamped count because `loaded` has room for only kAnalogMaxStages
        // sets: 9 becomes 6.
        bounded.stageCount = count;
        loadCoefficientSet(bounded, selector, intervalIndex, position, loaded);
    }
    for (int stage = 0; stage < count; ++stage) stages[stage].coefficients = loaded[stage];
    stageCount = count;
}

void AnalogCascade::clearState() noexcept {
    // Stages beyond stageCount are cleared too, so a later load that uses more of them starts from
    // silence.
    for (BiquadSection& stage : stages) {
        stage.s1[0] = stage.s1[1] = 0.0;
        stage.s2[0] = stage.s2[1] = 0.0;
    }
}

double AnalogCascade::processSample(double x, int channel) noexcept {
    // With no stages loaded, the sample comes back unchanged.
    for (int k = 0; k < stageCount; ++k) {
        BiquadSection& s = stages[k];
        x = biquadStep(s.coefficients, s.s1[channel], s.s2[channel], x);
    }
    return x;
}

}  // namespace veltra
