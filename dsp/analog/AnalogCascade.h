// One Analog band's cascade: up to six biquad stages loaded from a table, run
// in transposed direct form II on two channels in double precision.
#pragma once

#include "dsp/analog/TableMapping.h"
#include "dsp/analog/tables/AnalogTables.h"
#include "dsp/digital/Biquad.h"
#include "dsp/digital/StereoBiquadKernel.h"

namespace veltra {

inline constexpr int kAnalogMaxStages = 6;

class AnalogCascade {
public:
    // Takes its coefficients from table entry `entry` from the next load on.
    void select(int entry) noexcept { selector = entry; }
    int selectedEntry() const noexcept { return selector; }
    int loadedInterval() const noexcept { return interval; }
    int stagesInUse() const noexcept { return stageCount; }
    const BiquadSection& stage(int index) const noexcept { return stages[index]; }

    // Coefficients of entry `selector` interpolated in `interval` at knob
    // `position` (the nearer end when the knob lies outside that interval).
    // The filter state is left as it is.
    void load(const AnalogTableDescriptor& descriptor, int intervalIndex, double position) noexcept;

    void clearState() noexcept;

    // One sample of one channel through the stages, in order.
    double processSample(double x, int channel) noexcept;

    // `count` stereo frames, interleaved (left, right), from `in` to `out`
    // (which may be the same buffer) through the stereo biquad kernel:
    // bit-identical to processSample frame by frame. With `inputCopy`, the
    // input is also written there (disjoint from both) as it is read.
    // Inline: a band calls it for every run between two control updates.
    void processFrames(const double* in, double* out, int count, double* inputCopy = nullptr) noexcept {
        const int n = stageCount < 0 ? 0 : (stageCount > kAnalogMaxStages ? kAnalogMaxStages : stageCount);
        runBiquadChain(stages, n, in, out, count, inputCopy);
    }

private:
    // The band model drives its cascades (selects, copies, reads the interval
    // of the last load in its control update); tests look inside through
    // AnalogCascadeInspection (the filter state).
    friend class AnalogBandModel;
    friend struct AnalogCascadeInspection;

    int selector = 0;  // table entry the coefficients come from
    int interval = 0;  // interval index of the last load
    BiquadSection stages[kAnalogMaxStages];
    int stageCount = 0;
};

}  // namespace veltra
