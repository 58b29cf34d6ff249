// The biquad kernel written plainly from the one-frame step (included by
// StereoBiquadKernel.h, on every target): every entry point, each sample
// through biquadStep frame by frame, section after section, with nothing a
// compiler or a core is asked for beyond the language. It is the form an
// entry point takes where no layout is measured faster, and the one every
// other form is compared with, bit for bit. Inline templates and inline
// functions only: a library that does not use one carries none of its code.
#pragma once

namespace veltra {

namespace biquadkernel::generic {

// One sample in, as the host gave it: a sample that is not finite (NaN,
// infinity) is taken as 0.
inline double finiteSample(float x) noexcept {
    return std::fabs(x) <= 3.40282347e+38f ? static_cast<double>(x) : 0.0;
}

inline void loadFinite(const float* left, const float* right, int frames, double* out) noexcept {
    for (int n = 0; n < frames; ++n) {
        out[2 * n] = finiteSample(left[n]);
        out[2 * n + 1] = finiteSample(right[n]);
    }
}

inline void storeRounded(const double* in, int frames, float* left, float* right) noexcept {
    for (int n = 0; n < frames; ++n) {
        left[n] = static_cast<float>(in[2 * n]);
        right[n] = static_cast<float>(in[2 * n + 1]);
    }
}

// One frame of one channel through `count` sections.
template <typename Sections>
inline double throughSections(const Sections& sections, int count, int channel, double x) noexcept {
    for (int k = 0; k < count; ++k) x = biquadStep(sections.coefficients(k), sections.s1(k)[channel],
                                                    sections.s2(k)[channel], x);
    return x;
}

// `count` sections over `frames` interleaved frames from `in` to `out` (the
// same buffer or disjoint), the input also written to the sections' input
// copy where they keep one.
template <typename Sections>
inline void chain(Sections sections, int count, const double* in, double* out, int frames) noexcept {
    double* const copy = sections.inputCopy();
    for (int n = 0; n < frames; ++n) {
        for (int channel = 0; channel < 2; ++channel) {
            const double x = in[2 * n + channel];
            if (copy != nullptr) copy[2 * n + channel] = x;
            out[2 * n + channel] = throughSections(sections, count, channel, x);
        }
    }
}

// Frame n's coefficients of a ramp that follows `plan` (the ramp rule,
// rampPlan): a step added before each of the first plan.adding frames, then
// the exact target on the frame after them if the ramp lands in this run.
inline void moveRamp(const RampingSlot& ramp, const RampPlan& plan, int n) noexcept {
    BiquadCoefficients& c = *ramp.interpolated;
    if (n < plan.adding) {
        const BiquadCoefficients& d = *ramp.steps;
        c.b0 += d.b0;
        c.b1 += d.b1;
        c.b2 += d.b2;
        c.a1 += d.a1;
        c.a2 += d.a2;
    } else if (n == plan.adding && plan.lands) {
        c = *ramp.target;
    }
}

inline void rampStep(const RampingSlot& ramp, double* frame) noexcept {
    const BiquadCoefficients& c = *ramp.interpolated;
    for (int channel = 0; channel < 2; ++channel)
        frame[channel] = biquadStep(c, ramp.section.s1[channel], ramp.section.s2[channel], frame[channel]);
}

// One ramping section over `count` frames in place.
inline void ramp(const RampingSlot& ramp, double* frames, int count) noexcept {
    const RampPlan plan = rampPlan(*ramp.framesLeft, count);
    for (int n = 0; n < count; ++n) {
        moveRamp(ramp, plan, n);
        rampStep(ramp, frames + 2 * n);
    }
    *ramp.framesLeft = plan.leftAfter;
}

// The entry points over the float channels: each frame taken from the
// channels, through every section and back, rounded.
inline void chainOnChannels(const SectionSlot* slots, int count, float* left, float* right, int frames) noexcept {
    const SlotList sections{slots};
    for (int n = 0; n < frames; ++n) {
        const double l = throughSections(sections, count, 0, finiteSample(left[n]));
        const double r = throughSections(sections, count, 1, finiteSample(right[n]));
        left[n] = static_cast<float>(l);
        right[n] = static_cast<float>(r);
    }
}

inline void chainToChannels(const SectionSlot* slots, int count, const double* in, float* left, float* right,
                            int frames) noexcept {
    const SlotList sections{slots};
    for (int n = 0; n < frames; ++n) {
        left[n] = static_cast<float>(throughSections(sections, count, 0, in[2 * n]));
        right[n] = static_cast<float>(throughSections(sections, count, 1, in[2 * n + 1]));
    }
}

// A crossfading cut's cascades (CrossfadingCascades) and then `count`
// sections, frame by frame from the float channels and back, rounded.
inline void cutFadeToChannels(const CrossfadingCascades& fade, const SectionSlot* slots, int count, float* left,
                              float* right, int frames) noexcept {
    const SectionArray previous{fade.previous, nullptr};
    const SectionArray current{fade.current, nullptr};
    const SlotList rest{slots};
    float* const channels[2] = {left, right};
    for (int n = 0; n < frames; ++n) {
        const bool fading = n < fade.counter;
        double w = 0.0;
        if (fading) cutCrossfadeWeights(fade.counter - n, *fade.shape, 1, &w);
        for (int channel = 0; channel < 2; ++channel) {
            const double x = finiteSample(channels[channel][n]);
            double y = throughSections(current, fade.currentCount, channel, x);
            if (fading) {
                const double old = throughSections(previous, fade.previousCount, channel, x);
                y = y + (old - y) * w;
            }
            channels[channel][n] = static_cast<float>(throughSections(rest, count, channel, y));
        }
    }
}

// One whole ramp's frames in place through `count` sections: a section with
// ramps[k] set runs as its ramp (its own coefficients and state, moved frame
// by frame by the rule), the others as in the chain. A chain longer than
// kMaxChannelChain is left untouched, as the entry point refuses it.
inline void chunkWithRamps(const SectionSlot* slots, const RampingSlot* const* ramps, int count, float* left,
                           float* right) noexcept {
    constexpr int frames = kWholeRampFrames;
    RampPlan plans[kMaxChannelChain] = {};
    if (count > kMaxChannelChain) return;
    for (int k = 0; k < count; ++k)
        if (ramps[k] != nullptr) plans[k] = rampPlan(*ramps[k]->framesLeft, frames);
    for (int n = 0; n < frames; ++n) {
        double frame[2] = {finiteSample(left[n]), finiteSample(right[n])};
        for (int k = 0; k < count; ++k) {
            if (ramps[k] != nullptr) {
                moveRamp(*ramps[k], plans[k], n);
                rampStep(*ramps[k], frame);
            } else {
                for (int channel = 0; channel < 2; ++channel)
                    frame[channel] = biquadStep(*slots[k].coefficients, slots[k].s1[channel], slots[k].s2[channel],
                                                frame[channel]);
            }
        }
        left[n] = static_cast<float>(frame[0]);
        right[n] = static_cast<float>(frame[1]);
    }
    for (int k = 0; k < count; ++k)
        if (ramps[k] != nullptr) *ramps[k]->framesLeft = plans[k].leftAfter;
}

}  // namespace biquadkernel::generic

}  // namespace veltra
