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
//
// Most ARMv7 cores have 32 double registers (all with NEON, and VFPv3/VFPv4
// without the -D16 restriction). On those, chosen once when the library is
// loaded (the kernel asks the C library for the hardware capabilities), the
// same code runs over sixteen frames at a time, compiled for the upper
// registers: a pass's coefficients are loaded half as often and fewer values
// move between registers. The library itself stays built for the baseline,
// and both layouts give the same bits.
#pragma once

#if defined(__arm__) && defined(__linux__) && defined(__GNUC__) && !defined(__clang__)
#include <sys/auxv.h>
#define VELTRA_WIDE_VFP 1
#else
#define VELTRA_WIDE_VFP 0
#endif

namespace veltra {

// The compiler's vmla/vmls round the product, as biquadStep's unfused
// arithmetic does; a target that fuses would need its own layout.
static_assert(!kFusedSteps);

// The entry points over the float channels are the portable ones, and the
// Digital section keeps its transitions in its own double buffer: through
// the entry points one band gliding measured 391.3 instructions per frame
// against 388.3 (a Low Cut crossfade 381.5 against 382.8, four bands the
// same).
#define VELTRA_KERNEL_CHANNEL_CHAINS 0

namespace biquadkernel {

inline constexpr bool kChannelTransitionsPay = false;

// Frames per channel kept in registers: 8 in the baseline's 16 double
// registers; with 32, one coefficient ramp, which then runs whole in them.
inline constexpr int kChannelChunkFrames = 8;
inline constexpr int kWideChannelChunkFrames = framing::kRampFrames;

// Field by field, so the compiler keeps them in registers rather than copying
// the record through the stack.
VELTRA_KERNEL_INLINE BiquadCoefficients coefficientsOf(const BiquadCoefficients& c) noexcept {
    const double b0 = c.b0, b1 = c.b1, b2 = c.b2, a1 = c.a1, a2 = c.a2;
    return {b0, b1, b2, a1, a2};
}

template <std::size_t F, typename Sections>
VELTRA_KERNEL_INLINE void runOverChannelChunk(double (&x)[F], const Sections& sections, int k, int channel) noexcept {
    const BiquadCoefficients c = coefficientsOf(sections.coefficients(k));
    double s1 = sections.s1(k)[channel], s2 = sections.s2(k)[channel];
#pragma GCC unroll kWideChannelChunkFrames
    for (std::size_t n = 0; n < F; ++n) x[n] = biquadStep(c, s1, s2, x[n]);
    sections.s1(k)[channel] = s1;
    sections.s2(k)[channel] = s2;
}

template <typename Sections>
VELTRA_KERNEL_INLINE void runOverChannelFrames(const Sections& sections, int k, const double* in, double* out,
                                               int frames, int channel, double* copy) noexcept {
    const BiquadCoefficients c = coefficientsOf(sections.coefficients(k));
    double s1 = sections.s1(k)[channel], s2 = sections.s2(k)[channel];
    for (int n = 0; n < frames; ++n) {
        const double x = in[2 * n + channel];
        if (copy != nullptr) copy[2 * n + channel] = x;
        out[2 * n + channel] = biquadStep(c, s1, s2, x);
    }
    sections.s1(k)[channel] = s1;
    sections.s2(k)[channel] = s2;
}

// K sections over frames [n, n + F) of one channel, held in registers.
template <int K, int F, typename Sections>
VELTRA_KERNEL_INLINE void runChannelChunk(const Sections& sections, const double* in, double* out, int n,
                                          int channel, double* copy) noexcept {
    double x[static_cast<std::size_t>(F)];
#pragma GCC unroll kWideChannelChunkFrames
    for (int i = 0; i < F; ++i) x[i] = in[2 * (n + i) + channel];
    if (copy != nullptr) {
#pragma GCC unroll kWideChannelChunkFrames
        for (int i = 0; i < F; ++i) copy[2 * (n + i) + channel] = x[i];
    }
#pragma GCC unroll 8
    for (int k = 0; k < K; ++k) runOverChannelChunk(x, sections, k, channel);
#pragma GCC unroll kWideChannelChunkFrames
    for (int i = 0; i < F; ++i) out[2 * (n + i) + channel] = x[i];
}

// Chunks of F frames, then (if F is the wide chunk) one of the narrow size,
// then the last frames one at a time through memory.
template <int K, int F, typename Sections>
VELTRA_KERNEL_INLINE void runChannelGroup(const Sections& sections, const double* in, double* out, int frames,
                                          double* copy) noexcept {
    for (int channel = 0; channel < 2; ++channel) {
        int n = 0;
        for (; n + F <= frames; n += F) runChannelChunk<K, F>(sections, in, out, n, channel, copy);
        if constexpr (F > kChannelChunkFrames) {
            if (n + kChannelChunkFrames <= frames) {
                runChannelChunk<K, kChannelChunkFrames>(sections, in, out, n, channel, copy);
                n += kChannelChunkFrames;
            }
        }
        if (n < frames) {
#pragma GCC unroll 8
            for (int k = 0; k < K; ++k)
                runOverChannelFrames(sections, k, k == 0 ? in + 2 * n : out + 2 * n, out + 2 * n, frames - n, channel,
                                     k == 0 && copy != nullptr ? copy + 2 * n : nullptr);
        }
    }
}

// The baseline layout, for 16 double registers.
template <int K, typename Sections>
VELTRA_KERNEL_FUNCTION void runGroupNarrow(Sections sections, const double* in, double* out, int frames) noexcept {
    runChannelGroup<K, kChannelChunkFrames>(sections, in, out, frames, sections.inputCopy());
}

#if VELTRA_WIDE_VFP
// The layout for 32 double registers.
template <int K, typename Sections>
__attribute__((noinline, target("fpu=vfpv3"), optimize("no-schedule-insns"))) void runGroupWide(
    Sections sections, const double* in, double* out, int frames) noexcept {
    runChannelGroup<K, kWideChannelChunkFrames>(sections, in, out, frames, sections.inputCopy());
}

inline const bool kWideVfpRegisters = (getauxval(AT_HWCAP) & HWCAP_ARM_VFPD32) != 0;
#endif

template <int K, typename Sections>
inline void runGroup(Sections sections, const double* in, double* out, int frames) noexcept {
#if VELTRA_WIDE_VFP
    if (kWideVfpRegisters) {
        runGroupWide<K>(sections, in, out, frames);
        return;
    }
#endif
    runGroupNarrow<K>(sections, in, out, frames);
}

// Channel by channel as well: the ramp's coefficients are worked out again
// for the second channel, the same additions giving the same values.
VELTRA_KERNEL_INLINE void runRampFrames(const RampingSlot& ramp, double* frames, int count) noexcept {
    const BiquadCoefficients d = coefficientsOf(*ramp.steps);
    const RampPlan plan = rampPlan(*ramp.framesLeft, count);
    // The counter written now, so that it need not stay in a register.
    *ramp.framesLeft = plan.leftAfter;
    BiquadCoefficients c = *ramp.interpolated;
    for (int channel = 0; channel < 2; ++channel) {
        c = coefficientsOf(*ramp.interpolated);
        double s1 = ramp.section.s1[channel], s2 = ramp.section.s2[channel];
        int n = 0;
        for (; n < plan.adding; ++n) {
            c.b0 += d.b0;
            c.b1 += d.b1;
            c.b2 += d.b2;
            c.a1 += d.a1;
            c.a2 += d.a2;
            frames[2 * n + channel] = biquadStep(c, s1, s2, frames[2 * n + channel]);
        }
        if (plan.lands) c = coefficientsOf(*ramp.target);
        for (; n < count; ++n) frames[2 * n + channel] = biquadStep(c, s1, s2, frames[2 * n + channel]);
        ramp.section.s1[channel] = s1;
        ramp.section.s2[channel] = s2;
    }
    *ramp.interpolated = c;
}

VELTRA_KERNEL_FUNCTION inline void runRampNarrow(const RampingSlot& ramp, double* frames, int count) noexcept {
    runRampFrames(ramp, frames, count);
}

#if VELTRA_WIDE_VFP
// A whole ramp over one control interval (every gliding band's case), one
// channel's sixteen frames in registers: fifteen steps, then the target.
VELTRA_KERNEL_INLINE void runWholeRampChannel(const RampingSlot& ramp, double* frames, int channel) noexcept {
    double x[kWideChannelChunkFrames];
#pragma GCC unroll kWideChannelChunkFrames
    for (int i = 0; i < kWideChannelChunkFrames; ++i) x[i] = frames[2 * i + channel];
    BiquadCoefficients c = coefficientsOf(*ramp.interpolated);
    const BiquadCoefficients d = coefficientsOf(*ramp.steps);
    double s1 = ramp.section.s1[channel], s2 = ramp.section.s2[channel];
    static_assert(kWholeRampFrames == kWideChannelChunkFrames && kWholeRamp.adding == kWideChannelChunkFrames - 1);
#pragma GCC unroll kWideChannelChunkFrames
    for (int i = 0; i < kWideChannelChunkFrames - 1; ++i) {
        c.b0 += d.b0;
        c.b1 += d.b1;
        c.b2 += d.b2;
        c.a1 += d.a1;
        c.a2 += d.a2;
        x[i] = biquadStep(c, s1, s2, x[i]);
    }
    c = coefficientsOf(*ramp.target);
    x[kWideChannelChunkFrames - 1] = biquadStep(c, s1, s2, x[kWideChannelChunkFrames - 1]);
#pragma GCC unroll kWideChannelChunkFrames
    for (int i = 0; i < kWideChannelChunkFrames; ++i) frames[2 * i + channel] = x[i];
    ramp.section.s1[channel] = s1;
    ramp.section.s2[channel] = s2;
}

__attribute__((noinline, target("fpu=vfpv3"), optimize("no-schedule-insns"))) inline void runRampWide(
    const RampingSlot& ramp, double* frames, int count) noexcept {
    if (*ramp.framesLeft == kWideChannelChunkFrames && count >= kWideChannelChunkFrames) {
        runWholeRampChannel(ramp, frames, 0);
        runWholeRampChannel(ramp, frames, 1);
        *ramp.interpolated = *ramp.target;
        *ramp.framesLeft = 0;
        frames += 2 * kWideChannelChunkFrames;
        count -= kWideChannelChunkFrames;
    }
    if (count > 0) runRampFrames(ramp, frames, count);
}
#endif

inline void runRamp(const RampingSlot& ramp, double* frames, int count) noexcept {
#if VELTRA_WIDE_VFP
    if (kWideVfpRegisters) {
        runRampWide(ramp, frames, count);
        return;
    }
#endif
    runRampNarrow(ramp, frames, count);
}

VELTRA_KERNEL_INLINE std::uint32_t bitsOf(float x) noexcept {
    std::uint32_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    return bits;
}

// A float is not finite exactly when its exponent bits are all ones; adding
// one to the exponent then carries into the sign bit.
VELTRA_KERNEL_INLINE std::uint32_t exponentCarry(float x) noexcept {
    return (bitsOf(x) & 0x7f800000u) + 0x00800000u;
}

VELTRA_KERNEL_INLINE double finiteOrZero(float x) noexcept {
    return (exponentCarry(x) & 0x80000000u) != 0 ? 0.0 : static_cast<double>(x);
}

// One pass over the bits finds out whether any sample is not finite (hardly
// ever); then the conversion runs without a test per sample.
inline void loadFinite(const float* left, const float* right, int frames, double* out) noexcept {
    std::uint32_t carries = 0;
    for (int n = 0; n < frames; ++n) carries |= exponentCarry(left[n]) | exponentCarry(right[n]);
    if ((carries & 0x80000000u) == 0) {
        for (int n = 0; n < frames; ++n) {
            out[2 * n] = static_cast<double>(left[n]);
            out[2 * n + 1] = static_cast<double>(right[n]);
        }
        return;
    }
    for (int n = 0; n < frames; ++n) {
        out[2 * n] = finiteOrZero(left[n]);
        out[2 * n + 1] = finiteOrZero(right[n]);
    }
}

inline void storeRounded(const double* in, int frames, float* left, float* right) noexcept {
#pragma GCC unroll 8
    for (int n = 0; n < frames; ++n) {
        left[n] = static_cast<float>(in[2 * n]);
        right[n] = static_cast<float>(in[2 * n + 1]);
    }
}

}  // namespace biquadkernel

}  // namespace veltra
