#include "dsp/analog/AnalogCascade.h"

#include "dsp/analog/StereoLanes.h"

void AnalogCascade::load(const AnalogTableDescriptor& descriptor, int intervalIndex,
                         double position) noexcept {
    interval = intervalIndex;
    int count = descriptor.stageCount;
    count = count < 0 ? 0 : (count > kAnalogMaxStages ? kAnalogMaxStages : count);
    BiquadCoefficients loaded[kAnalogMaxStages];
    if (count > 0) {
        AnalogTableDescriptor bounded = descriptor;
        bounded.stageCount = count;
        loadCoefficientSet(bounded, selector, intervalIndex, position, loaded);
    }
    for (int stage = 0; stage < count; ++stage) stages[stage].coefficients = loaded[stage];
    stageCount = count;
}

void AnalogCascade::clearState() noexcept {
    for (BiquadSection& stage : stages) {
        stage.s1[0] = stage.s1[1] = 0.0;
        stage.s2[0] = stage.s2[1] = 0.0;
    }
}

double AnalogCascade::processSample(double x, int channel) noexcept {
    for (int k = 0; k < stageCount; ++k) {
        BiquadSection& s = stages[k];
        const BiquadCoefficients& c = s.coefficients;
        const double y = c.b0 * x + s.s1[channel];
        s.s1[channel] = s.s2[channel] + (c.b1 * x - c.a1 * y);
        s.s2[channel] = c.b2 * x - c.a2 * y;
        x = y;
    }
    return x;
}

namespace {

// Up to four stages with coefficients and state held in registers over the
// run; the same arithmetic, in the same order, as processSample per lane.
template <unsigned N>
void runStages(BiquadSection* stages, const double* in, double* out, int count) noexcept {
    StereoLanes b0[N], b1[N], b2[N], a1[N], a2[N], s1[N], s2[N];
    for (unsigned k = 0; k < N; ++k) {
        const BiquadCoefficients& c = stages[k].coefficients;
        b0[k] = splatLanes(c.b0);
        b1[k] = splatLanes(c.b1);
        b2[k] = splatLanes(c.b2);
        a1[k] = splatLanes(c.a1);
        a2[k] = splatLanes(c.a2);
        s1[k] = loadLanes(stages[k].s1);
        s2[k] = loadLanes(stages[k].s2);
    }
    for (int i = 0; i < count; ++i) {
        StereoLanes x = loadLanes(in + 2 * i);
        for (unsigned k = 0; k < N; ++k) {
            const StereoLanes y = b0[k] * x + s1[k];
            s1[k] = s2[k] + (b1[k] * x - a1[k] * y);
            s2[k] = b2[k] * x - a2[k] * y;
            x = y;
        }
        storeLanes(out + 2 * i, x);
    }
    for (unsigned k = 0; k < N; ++k) {
        storeLanes(stages[k].s1, s1[k]);
        storeLanes(stages[k].s2, s2[k]);
    }
}

void runGroup(BiquadSection* stages, int n, const double* in, double* out, int count) noexcept {
    switch (n) {
        case 1: runStages<1>(stages, in, out, count); break;
        case 2: runStages<2>(stages, in, out, count); break;
        case 3: runStages<3>(stages, in, out, count); break;
        default: runStages<4>(stages, in, out, count); break;
    }
}

}  // namespace

void AnalogCascade::processFrames(const double* in, double* out, int count) noexcept {
    if (count < 1) return;
    if (stageCount < 1) {
        if (in != out)
            for (int i = 0; i < 2 * count; ++i) out[i] = in[i];
        return;
    }
    // Six stages go as four and two; after the first group the run is in `out`.
    int done = 0;
    const double* source = in;
    while (done < stageCount) {
        const int n = stageCount - done > 4 ? 4 : stageCount - done;
        runGroup(stages + done, n, source, out, count);
        source = out;
        done += n;
    }
}
