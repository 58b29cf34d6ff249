// The biquad kernel's layout for 32-bit ARM (included by StereoBiquadKernel.h),
// and for any target without a two-double vector.
//
// Debian's armhf baseline (ARMv7-A, VFPv3-D16) has 16 double registers and
// no double-precision vectors: a two-double type would live in memory. So one
// channel at a time: eight frames of it are loaded into eight registers, and
// the sections of a pass run over them one after the other, each with its
// five coefficients and two states in the other registers. The compiler turns
// the plain step into vmla/vmls/vnmls, which round the product before the sum
// (VFP's multiply-accumulate is not fused), so the bits are those of
// biquadStep.
#pragma once

namespace biquadkernel {

inline constexpr int kChannelChunkFrames = 8;

template <typename Sections>
VELTRA_KERNEL_INLINE void runOverChannelChunk(double (&x)[kChannelChunkFrames], const Sections& sections, int k,
                                              int channel) noexcept {
    const BiquadCoefficients c = sections.coefficients(k);
    double s1 = sections.s1(k)[channel], s2 = sections.s2(k)[channel];
#pragma GCC unroll 16
    for (int n = 0; n < kChannelChunkFrames; ++n) x[n] = biquadStep(c, s1, s2, x[n]);
    sections.s1(k)[channel] = s1;
    sections.s2(k)[channel] = s2;
}

template <typename Sections>
VELTRA_KERNEL_INLINE void runOverChannelFrames(const Sections& sections, int k, const double* in, double* out,
                                               int frames, int channel) noexcept {
    const BiquadCoefficients c = sections.coefficients(k);
    double s1 = sections.s1(k)[channel], s2 = sections.s2(k)[channel];
    for (int n = 0; n < frames; ++n) out[2 * n + channel] = biquadStep(c, s1, s2, in[2 * n + channel]);
    sections.s1(k)[channel] = s1;
    sections.s2(k)[channel] = s2;
}

template <int K, typename Sections>
VELTRA_KERNEL_FUNCTION void runGroup(Sections sections, const double* in, double* out, int frames) noexcept {
    for (int channel = 0; channel < 2; ++channel) {
        int n = 0;
        for (; n + kChannelChunkFrames <= frames; n += kChannelChunkFrames) {
            double x[kChannelChunkFrames];
#pragma GCC unroll 16
            for (int i = 0; i < kChannelChunkFrames; ++i) x[i] = in[2 * (n + i) + channel];
#pragma GCC unroll 4
            for (int k = 0; k < K; ++k) runOverChannelChunk(x, sections, k, channel);
#pragma GCC unroll 16
            for (int i = 0; i < kChannelChunkFrames; ++i) out[2 * (n + i) + channel] = x[i];
        }
        if (n < frames) {
#pragma GCC unroll 4
            for (int k = 0; k < K; ++k)
                runOverChannelFrames(sections, k, k == 0 ? in + 2 * n : out + 2 * n, out + 2 * n, frames - n, channel);
        }
    }
}

// Of `count` frames of a ramp with `left` frames to go, how many add a step
// before they run: the rest of the ramp but its last frame, which takes the
// exact target instead.
VELTRA_KERNEL_INLINE int rampSteps(std::int32_t left, int count) noexcept {
    return left < 1 ? 0 : (left - 1 < count ? left - 1 : count);
}

// Channel by channel as well: the ramp's coefficients are worked out again
// for the second channel, the same additions giving the same values.
VELTRA_KERNEL_FUNCTION inline void runRamp(const RampingSlot& ramp, double* frames, int count) noexcept {
    const BiquadCoefficients d = *ramp.steps;
    std::int32_t left = *ramp.framesLeft;
    const int adding = rampSteps(left, count);
    const bool landing = left - adding > 0 && adding < count;
    BiquadCoefficients c = *ramp.interpolated;
    for (int channel = 0; channel < 2; ++channel) {
        c = *ramp.interpolated;
        double s1 = ramp.section.s1[channel], s2 = ramp.section.s2[channel];
        int n = 0;
        for (; n < adding; ++n) {
            c.b0 += d.b0;
            c.b1 += d.b1;
            c.b2 += d.b2;
            c.a1 += d.a1;
            c.a2 += d.a2;
            frames[2 * n + channel] = biquadStep(c, s1, s2, frames[2 * n + channel]);
        }
        if (landing) c = *ramp.target;
        for (; n < count; ++n) frames[2 * n + channel] = biquadStep(c, s1, s2, frames[2 * n + channel]);
        ramp.section.s1[channel] = s1;
        ramp.section.s2[channel] = s2;
    }
    *ramp.interpolated = c;
    *ramp.framesLeft = landing ? 0 : left - adding;
}

// Finite exactly when the exponent is not all ones: a test on the bits keeps
// the loop free of floating-point compares and branches.
VELTRA_KERNEL_INLINE double finiteOrZero(float x) noexcept {
    std::uint32_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    if ((bits & 0x7f800000u) == 0x7f800000u) bits = 0;
    float finite;
    std::memcpy(&finite, &bits, sizeof finite);
    return static_cast<double>(finite);
}

inline void loadFinite(const float* left, const float* right, int frames, double* out) noexcept {
    for (int n = 0; n < frames; ++n) {
        out[2 * n] = finiteOrZero(left[n]);
        out[2 * n + 1] = finiteOrZero(right[n]);
    }
}

inline void storeRounded(const double* in, int frames, float* left, float* right) noexcept {
    for (int n = 0; n < frames; ++n) {
        left[n] = static_cast<float>(in[2 * n]);
        right[n] = static_cast<float>(in[2 * n + 1]);
    }
}

}  // namespace biquadkernel
