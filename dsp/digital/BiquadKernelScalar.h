// The biquad kernel's layout for 32-bit ARM (included by StereoBiquadKernel.h),
// and for any target without a two-double vector.
//
// Debian's armhf baseline (ARMv7-A, VFPv3-D16) has 16 double registers and
// no double-precision vectors: a two-double type would live in memory. So one
// channel at a time: eight frames of it are loaded into eight registers, and
// the sections run over them one after the other, each with its five
// coefficients and two states in the other registers. The compiler turns the
// plain step into vmla/vmls/vnmls, which round the product before the sum
// (VFP's multiply-accumulate is not fused), so the bits are those of
// biquadStep.
//
// Most ARMv7 cores have 32 double registers (all with NEON, and VFPv3/VFPv4
// without the -D16 restriction). On those, chosen once when the library is
// loaded (the kernel asks the C library for the hardware capabilities), the
// same code runs over sixteen frames at a time, compiled for the upper
// registers: a section's coefficients are loaded half as often and fewer
// values move between registers. The library itself stays built for the
// baseline, and both layouts give the same bits.
//
// Every loop over frames is one of two bodies, a section (runSectionOverChannel)
// and a ramping section (runRampOverChannel), each over frames held in
// registers (a chunk whose length the compiler knows) or in memory (any run).
#pragma once

#include "dsp/digital/BiquadKernelLoops.h"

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

// The entry points over the float channels run in registers straight from
// the floats (below), and the Digital section sends its transitions through
// them. Measured against the double buffer (instructions per frame, 32 / 16
// double registers): Digital six bands at 512-frame blocks 256.6 / 286.1
// against 274.1 / 301.4; one band gliding 349.5 / 407.7 against 389.2 /
// 422.3; four 452.3 / 521.4 against 499.1 / 560.6; a Low Cut crossfade
// 379.4 / 413.1 against 382.9 / 414.4 (from doubles with 16 registers the
// composed chunks, below).
#define VELTRA_KERNEL_CHANNEL_CHAINS 1
// A crossfading cut ahead of the chain over the channels runs in registers
// too with 32 registers (runCutFade, below): a Low Cut crossfade
// measured 375.7 instructions per frame against 378.3 through the double
// buffer (the composed form).
#define VELTRA_KERNEL_CUT_FADE 1

namespace biquadkernel {

inline constexpr bool kChannelTransitionsPay = true;

// Frames per channel kept in registers: 8 in the baseline's 16 double
// registers; with 32, one coefficient ramp, which then runs whole in them.
inline constexpr int kChannelChunkFrames = 8;
inline constexpr int kWideChannelChunkFrames = framing::kRampFrames;

// A ramping interval through the channels is one whole ramp.
inline constexpr int kChunkFrames = kWholeRampFrames;

// The kernels of the two layouts, compiled without the first scheduling pass
// as VELTRA_KERNEL_FUNCTION says; the wide one may use the upper registers.
// With the pass they measured (instructions per frame, 32 / 16 registers):
// Digital six bands at 512-frame blocks 273.6 / 287.6 against 256.6 / 286.1,
// Analog every band in 618.9 / 638.5 against 569.4 / 613.1.
#define VELTRA_SCALAR_NARROW __attribute__((noinline, optimize("no-schedule-insns")))
#if VELTRA_WIDE_VFP
#define VELTRA_SCALAR_WIDE __attribute__((noinline, target("fpu=vfpv3"), optimize("no-schedule-insns")))
#endif

// Field by field, so the compiler keeps them in registers rather than copying
// the record through the stack.
VELTRA_KERNEL_INLINE BiquadCoefficients coefficientsOf(const BiquadCoefficients& c) noexcept {
    const double b0 = c.b0, b1 = c.b1, b2 = c.b2, a1 = c.a1, a2 = c.a2;
    return {b0, b1, b2, a1, a2};
}

// One channel's frames as a section runs over them: a chunk held in registers
// (x, as many as the chunk has), or a run in memory `Stride` doubles apart
// (read from `in`, written to `out`, and copied to `copy` as read where there
// is one).
struct HeldFrames {
    double* x;
    VELTRA_KERNEL_INLINE double get(int n) const noexcept { return x[n]; }
    VELTRA_KERNEL_INLINE void set(int n, double v) const noexcept { x[n] = v; }
};

template <int Stride>
struct FramesInMemory {
    const double* in;
    double* out;
    double* copy;
    VELTRA_KERNEL_INLINE double get(int n) const noexcept {
        const double v = in[Stride * n];
        if (copy != nullptr) copy[Stride * n] = v;
        return v;
    }
    VELTRA_KERNEL_INLINE void set(int n, double v) const noexcept { out[Stride * n] = v; }
};

// One section over `frames` frames of one channel (a Count for a chunk in
// registers, an int for a run in memory).
template <typename Frames, typename Length>
VELTRA_KERNEL_INLINE void runSectionOverChannel(const BiquadCoefficients& coefficients, double* s1p, double* s2p,
                                                Frames frames, Length length) noexcept {
    const BiquadCoefficients c = coefficientsOf(coefficients);
    double s1 = *s1p, s2 = *s2p;
    forRange(Count<0>{}, length,
             [&](int n) VELTRA_KERNEL_BODY { frames.set(n, biquadStep(c, s1, s2, frames.get(n))); });
    *s1p = s1;
    *s2p = s2;
}

// A ramping section over `length` frames of one channel, as `plan` (a
// RampPlan or WholeRampPlan) says. Channel by channel: the ramp's
// coefficients are worked out again for the second channel, the same
// additions giving the same values, so the caller writes them back after it;
// returns the coefficients it ends with.
template <typename Plan, typename Frames, typename Length>
VELTRA_KERNEL_INLINE BiquadCoefficients runRampOverChannel(const RampingSlot& ramp, const Plan& plan, int channel,
                                                           Frames frames, Length length) noexcept {
    BiquadCoefficients c = coefficientsOf(*ramp.interpolated);
    const BiquadCoefficients d = coefficientsOf(*ramp.steps);
    double s1 = ramp.section.s1[channel], s2 = ramp.section.s2[channel];
    forRange(Count<0>{}, plan.adding, [&](int n) VELTRA_KERNEL_BODY {
        c.b0 += d.b0;
        c.b1 += d.b1;
        c.b2 += d.b2;
        c.a1 += d.a1;
        c.a2 += d.a2;
        frames.set(n, biquadStep(c, s1, s2, frames.get(n)));
    });
    if (plan.lands) c = coefficientsOf(*ramp.target);
    forRange(plan.adding, length,
             [&](int n) VELTRA_KERNEL_BODY { frames.set(n, biquadStep(c, s1, s2, frames.get(n))); });
    ramp.section.s1[channel] = s1;
    ramp.section.s2[channel] = s2;
    return c;
}

// The frames [n, n + F) of one channel of an interleaved run into registers
// (with a copy where the pass leaves one), and back.
template <int F>
VELTRA_KERNEL_INLINE void loadChannelChunk(const double* in, double* copy, int n, int channel, double* x) noexcept {
    forRange(Count<0>{}, Count<F>{}, [&](int i) VELTRA_KERNEL_BODY { x[i] = in[2 * (n + i) + channel]; });
    if (copy != nullptr)
        forRange(Count<0>{}, Count<F>{}, [&](int i) VELTRA_KERNEL_BODY { copy[2 * (n + i) + channel] = x[i]; });
}

template <int F>
VELTRA_KERNEL_INLINE void storeChannelChunk(const double* x, double* out, int n, int channel) noexcept {
    forRange(Count<0>{}, Count<F>{}, [&](int i) VELTRA_KERNEL_BODY { out[2 * (n + i) + channel] = x[i]; });
}

// K sections over the frames [n, n + F) of one channel, held in registers.
template <int K, int F, typename Sections>
VELTRA_KERNEL_INLINE void runChannelChunk(const Sections& sections, const double* in, double* out, int n,
                                          int channel, double* copy) noexcept {
    double x[static_cast<std::size_t>(F)];
    loadChannelChunk<F>(in, copy, n, channel, x);
    forRange(Count<0>{}, Count<K>{}, [&](int k) VELTRA_KERNEL_BODY {
        runSectionOverChannel(sections.coefficients(k), sections.s1(k) + channel, sections.s2(k) + channel,
                              HeldFrames{x}, Count<F>{});
    });
    storeChannelChunk<F>(x, out, n, channel);
}

// Chunks of F frames, then (if F is the wide chunk) one of the narrow size,
// then the last frames one section at a time through memory.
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
            forRange(Count<0>{}, Count<K>{}, [&](int k) VELTRA_KERNEL_BODY {
                const FramesInMemory<2> run{(k == 0 ? in : out) + 2 * n + channel, out + 2 * n + channel,
                                            k == 0 && copy != nullptr ? copy + 2 * n + channel : nullptr};
                runSectionOverChannel(sections.coefficients(k), sections.s1(k) + channel, sections.s2(k) + channel,
                                      run, frames - n);
            });
        }
    }
}

// The baseline layout, for 16 double registers.
template <int K, typename Sections>
VELTRA_SCALAR_NARROW void runGroupNarrow(Sections sections, const double* in, double* out, int frames) noexcept {
    runChannelGroup<K, kChannelChunkFrames>(sections, in, out, frames, sections.inputCopy());
}

#if VELTRA_WIDE_VFP
// The layout for 32 double registers.
template <int K, typename Sections>
VELTRA_SCALAR_WIDE void runGroupWide(Sections sections, const double* in, double* out, int frames) noexcept {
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

// A ramp over `count` interleaved frames in memory.
VELTRA_KERNEL_INLINE void runRampFrames(const RampingSlot& ramp, double* frames, int count) noexcept {
    const RampPlan plan = rampPlan(*ramp.framesLeft, count);
    // The counter written now, so that it need not stay in a register.
    *ramp.framesLeft = plan.leftAfter;
    runRampOverChannel(ramp, plan, 0, FramesInMemory<2>{frames, frames, nullptr}, count);
    *ramp.interpolated = runRampOverChannel(ramp, plan, 1, FramesInMemory<2>{frames + 1, frames + 1, nullptr}, count);
}

VELTRA_SCALAR_NARROW inline void runRampNarrow(const RampingSlot& ramp, double* frames, int count) noexcept {
    runRampFrames(ramp, frames, count);
}

#if VELTRA_WIDE_VFP
// One channel's frames of a whole ramp in registers.
VELTRA_KERNEL_INLINE void runWholeRampChannel(const RampingSlot& ramp, double* frames, int channel) noexcept {
    double x[kWholeRampFrames];
    loadChannelChunk<kWholeRampFrames>(frames, nullptr, 0, channel, x);
    runRampOverChannel(ramp, WholeRampPlan{}, channel, HeldFrames{x}, Count<kWholeRampFrames>{});
    storeChannelChunk<kWholeRampFrames>(x, frames, 0, channel);
}

// A whole ramp over one control interval (every gliding band's case) with
// one channel's sixteen frames in registers; any other frames in memory.
VELTRA_SCALAR_WIDE inline void runRampWide(const RampingSlot& ramp, double* frames, int count) noexcept {
    static_assert(kWholeRampFrames == kWideChannelChunkFrames);
    if (*ramp.framesLeft == kWholeRampFrames && count >= kWholeRampFrames) {
        runWholeRampChannel(ramp, frames, 0);
        runWholeRampChannel(ramp, frames, 1);
        *ramp.interpolated = *ramp.target;
        *ramp.framesLeft = 0;
        frames += 2 * kWholeRampFrames;
        count -= kWholeRampFrames;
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

// Unrolled: measured 569.4 against 571.5 instructions per frame for Analog
// every band in (32 registers) without it.
inline void storeRounded(const double* in, int frames, float* left, float* right) noexcept {
#pragma GCC unroll 8
    for (int n = 0; n < frames; ++n) {
        left[n] = static_cast<float>(in[2 * n]);
        right[n] = static_cast<float>(in[2 * n + 1]);
    }
}

// Where a chain over the float channels takes its frames: the channel it
// writes (in place, each sample taken as loadFinite takes it), or
// interleaved doubles (the buffer a crossfading cut leaves). A chunk goes
// into registers, the frames after the last chunk into a buffer of one
// channel.
struct SameChannels {
    // x * 0 is NaN exactly when x is not finite, and ±0 otherwise: one
    // multiply-add per sample tells whether the chunk holds such a sample
    // (hardly ever), and then it is taken again, sample by sample.
    template <int F>
    VELTRA_KERNEL_INLINE void chunk(const float* floats, int, int n, double* x) const noexcept {
        double probe = 0.0;
        forRange(Count<0>{}, Count<F>{}, [&](int i) VELTRA_KERNEL_BODY {
            x[i] = static_cast<double>(floats[n + i]);
            probe += x[i] * 0.0;
        });
        if (!(probe == 0.0))
            forRange(Count<0>{}, Count<F>{}, [&](int i) VELTRA_KERNEL_BODY { x[i] = finiteOrZero(floats[n + i]); });
    }
    void rest(const float* floats, int, int n, int frames, double* work) const noexcept {
        for (int i = 0; i < frames; ++i) work[i] = finiteOrZero(floats[n + i]);
    }
};

struct DoubleFrames {
    const double* in;
    template <int F>
    VELTRA_KERNEL_INLINE void chunk(const float*, int channel, int n, double* x) const noexcept {
        loadChannelChunk<F>(in, nullptr, n, channel, x);
    }
    void rest(const float*, int channel, int n, int frames, double* work) const noexcept {
        for (int i = 0; i < frames; ++i) work[i] = in[2 * (n + i) + channel];
    }
};

// `count` sections of a chain over F frames of one channel held in
// registers, four at a time, each four unrolled. Digital six bands at
// 512-frame blocks with 16 registers measured 288.1 instructions per frame
// this way, 300.6 with one section per loop turn (each step then ends with a
// move into its frame's register) and 293.6 with the chain compiled for
// each length.
template <int F, typename Sections>
VELTRA_KERNEL_INLINE void runChainOverHeld(const Sections& sections, int count, int channel, double* x) noexcept {
    auto pass = [&](auto size, int from) VELTRA_KERNEL_BODY {
        forRange(Count<0>{}, size, [&](int k) VELTRA_KERNEL_BODY {
            sections.run(from + k, channel, HeldFrames{x}, Count<F>{});
        });
    };
    int k = 0;
    for (; k + 4 <= count; k += 4) pass(Count<4>{}, k);
    switch (count - k) {
        case 1: pass(Count<1>{}, k); break;
        case 2: pass(Count<2>{}, k); break;
        case 3: pass(Count<3>{}, k); break;
        default: break;
    }
}

// A chain's sections as the channel chains run them: each a plain section,
// or (with ramps) a whole ramp where ramps[k] is set.
struct ChainSlots {
    const SectionSlot* slots;
    template <typename Frames, typename Length>
    VELTRA_KERNEL_INLINE void run(int k, int channel, Frames frames, Length length) const noexcept {
        runSectionOverChannel(*slots[k].coefficients, slots[k].s1 + channel, slots[k].s2 + channel, frames, length);
    }
};

struct ChainSlotsWithRamps {
    const SectionSlot* slots;
    const RampingSlot* const* ramps;
    template <typename Frames, typename Length>
    VELTRA_KERNEL_INLINE void run(int k, int channel, Frames frames, Length length) const noexcept {
        if (ramps[k] != nullptr)
            runRampOverChannel(*ramps[k], WholeRampPlan{}, channel, frames, length);
        else
            runSectionOverChannel(*slots[k].coefficients, slots[k].s1 + channel, slots[k].s2 + channel, frames, length);
    }
};

// A chain over both float channels, one channel after the other: chunks of F
// frames, then (if F is the wide chunk) one of the narrow size, each from
// `source` into registers, through every section and back as rounded
// floats; then the last frames through a buffer.
template <int F, typename Source>
VELTRA_KERNEL_INLINE void runChainOverChannels(const SectionSlot* slots, int count, Source source, float* left,
                                               float* right, int frames) noexcept {
    const ChainSlots sections{slots};
    for (int channel = 0; channel < 2; ++channel) {
        float* const floats = channel == 0 ? left : right;
        int n = 0;
        auto chunk = [&](auto size) VELTRA_KERNEL_BODY {
            double x[decltype(size)::value];
            source.template chunk<decltype(size)::value>(floats, channel, n, x);
            runChainOverHeld<decltype(size)::value>(sections, count, channel, x);
            forRange(Count<0>{}, size, [&](int i) VELTRA_KERNEL_BODY { floats[n + i] = static_cast<float>(x[i]); });
            n += size;
        };
        while (n + F <= frames) chunk(Count<F>{});
        if constexpr (F > kChannelChunkFrames) {
            if (n + kChannelChunkFrames <= frames) chunk(Count<kChannelChunkFrames>{});
        }
        if (n < frames) {
            double work[kChannelChunkFrames];
            const int rest = frames - n;
            source.rest(floats, channel, n, rest, work);
            for (int k = 0; k < count; ++k) sections.run(k, channel, FramesInMemory<1>{work, work, nullptr}, rest);
            for (int i = 0; i < rest; ++i) floats[n + i] = static_cast<float>(work[i]);
        }
    }
}

template <typename Source>
VELTRA_SCALAR_NARROW void runChainNarrow(const SectionSlot* slots, int count, Source source, float* left, float* right,
                                         int frames) noexcept {
    runChainOverChannels<kChannelChunkFrames>(slots, count, source, left, right, frames);
}

#if VELTRA_WIDE_VFP
template <typename Source>
VELTRA_SCALAR_WIDE void runChainWide(const SectionSlot* slots, int count, Source source, float* left, float* right,
                                     int frames) noexcept {
    runChainOverChannels<kWideChannelChunkFrames>(slots, count, source, left, right, frames);
}
#endif

namespace composed {
inline void chainToChannels(const SectionSlot* slots, int count, const double* in, float* left, float* right,
                            int frames) noexcept;
}  // namespace composed

template <typename Source>
inline void runChainToChannels(const SectionSlot* slots, int count, Source source, float* left, float* right,
                               int frames) noexcept {
#if VELTRA_WIDE_VFP
    if (kWideVfpRegisters) {
        runChainWide(slots, count, source, left, right, frames);
        return;
    }
#endif
    if constexpr (std::is_same_v<Source, DoubleFrames>) {
        // From doubles with 16 registers, the composed chunks through a
        // double buffer measured cheaper (a Low Cut crossfade: 414.4 against
        // 416.8 instructions per frame).
        composed::chainToChannels(slots, count, source.in, left, right, frames);
    } else {
        runChainNarrow(slots, count, source, left, right, frames);
    }
}

inline void runChainOnChannels(const SectionSlot* slots, int count, float* left, float* right, int frames) noexcept {
    runChainToChannels(slots, count, SameChannels{}, left, right, frames);
}

// One ramping interval of the float channels in place, channel by channel:
// each section ramps (a whole ramp, where ramps[k] is set) or runs over the
// chunk's frames, in registers where there are enough of them, else in a
// buffer of the channel.
template <bool InRegisters>
VELTRA_KERNEL_INLINE void runChunkWithRampsOverChannels(const SectionSlot* slots, const RampingSlot* const* ramps,
                                                        int count, float* left, float* right) noexcept {
    const ChainSlotsWithRamps sections{slots, ramps};
    for (int channel = 0; channel < 2; ++channel) {
        float* const floats = channel == 0 ? left : right;
        double x[kChunkFrames];
        SameChannels{}.chunk<kChunkFrames>(floats, channel, 0, x);
        if constexpr (InRegisters)
            runChainOverHeld<kChunkFrames>(sections, count, channel, x);
        else
            for (int k = 0; k < count; ++k) sections.run(k, channel, FramesInMemory<1>{x, x, nullptr}, Count<kChunkFrames>{});
        forRange(Count<0>{}, Count<kChunkFrames>{}, [&](int i) VELTRA_KERNEL_BODY { floats[i] = static_cast<float>(x[i]); });
    }
    // Each ramp has landed on its target.
    for (int k = 0; k < count; ++k) {
        if (ramps[k] == nullptr) continue;
        *ramps[k]->interpolated = *ramps[k]->target;
        *ramps[k]->framesLeft = 0;
    }
}

VELTRA_SCALAR_NARROW inline void runChunkWithRampsNarrow(const SectionSlot* slots, const RampingSlot* const* ramps,
                                                         int count, float* left, float* right) noexcept {
    runChunkWithRampsOverChannels<false>(slots, ramps, count, left, right);
}

#if VELTRA_WIDE_VFP
VELTRA_SCALAR_WIDE inline void runChunkWithRampsWide(const SectionSlot* slots, const RampingSlot* const* ramps,
                                                     int count, float* left, float* right) noexcept {
    runChunkWithRampsOverChannels<true>(slots, ramps, count, left, right);
}
#endif

inline void runChunkWithRamps(const SectionSlot* slots, const RampingSlot* const* ramps, int count, float* left,
                              float* right) noexcept {
#if VELTRA_WIDE_VFP
    if (kWideVfpRegisters) {
        runChunkWithRampsWide(slots, ramps, count, left, right);
        return;
    }
#endif
    runChunkWithRampsNarrow(slots, ramps, count, left, right);
}

// Values a chunk sets aside while its frames fill the registers: written
// to memory here and read back from it later, so that the register allocator
// never has to choose which of them to spill among the sections' steps (a
// Low Cut crossfade measured 376.5 instructions per frame against 377.2
// without it).
VELTRA_KERNEL_INLINE void setAside(double* values) noexcept { __asm__ volatile("" : : "r"(values) : "memory"); }

// A crossfading cut's cascade as the channel chains run it.
struct CascadeSections {
    BiquadSection* sections;
    template <typename Frames, typename Length>
    VELTRA_KERNEL_INLINE void run(int k, int channel, Frames frames, Length length) const noexcept {
        runSectionOverChannel(sections[k].coefficients, sections[k].s1 + channel, sections[k].s2 + channel, frames,
                              length);
    }
};

// A crossfading cut ahead of a chain over both float channels, one channel
// after the other, every frame within the fade: each chunk of F frames (then
// one of the narrow size, if F is the wide chunk) goes from the floats into
// registers, through the previous cascade, whose output is set aside, then
// from the input set aside through the current cascade, blends with the
// weights (one per frame) and goes on through the rest of the chain and back
// as rounded floats; then the last frames through buffers.
template <int F>
VELTRA_KERNEL_INLINE void runCutFadeOverChannels(const CrossfadingCascades& fade, const double* weights,
                                                 const SectionSlot* slots, int count, float* left, float* right,
                                                 int frames) noexcept {
    const CascadeSections previous{fade.previous};
    const CascadeSections current{fade.current};
    const ChainSlots rest{slots};
    for (int channel = 0; channel < 2; ++channel) {
        float* const floats = channel == 0 ? left : right;
        int n = 0;
        auto chunk = [&](auto size) VELTRA_KERNEL_BODY {
            constexpr int S = decltype(size)::value;
            constexpr std::size_t kHeld = static_cast<std::size_t>(S);
            double x[kHeld], input[kHeld], old[kHeld];
            SameChannels{}.chunk<S>(floats, channel, n, x);
            forRange(Count<0>{}, size, [&](int i) VELTRA_KERNEL_BODY { input[i] = x[i]; });
            setAside(input);
            runChainOverHeld<S>(previous, fade.previousCount, channel, x);
            forRange(Count<0>{}, size, [&](int i) VELTRA_KERNEL_BODY { old[i] = x[i]; });
            setAside(old);
            forRange(Count<0>{}, size, [&](int i) VELTRA_KERNEL_BODY { x[i] = input[i]; });
            runChainOverHeld<S>(current, fade.currentCount, channel, x);
            forRange(Count<0>{}, size,
                     [&](int i) VELTRA_KERNEL_BODY { x[i] = x[i] + (old[i] - x[i]) * weights[n + i]; });
            runChainOverHeld<S>(rest, count, channel, x);
            forRange(Count<0>{}, size, [&](int i) VELTRA_KERNEL_BODY { floats[n + i] = static_cast<float>(x[i]); });
            n += S;
        };
        while (n + F <= frames) chunk(Count<F>{});
        if constexpr (F > kChannelChunkFrames) {
            if (n + kChannelChunkFrames <= frames) chunk(Count<kChannelChunkFrames>{});
        }
        if (n < frames) {
            double work[kChannelChunkFrames], old[kChannelChunkFrames];
            const int last = frames - n;
            SameChannels{}.rest(floats, channel, n, last, work);
            for (int i = 0; i < last; ++i) old[i] = work[i];
            const FramesInMemory<1> oldFrames{old, old, nullptr}, workFrames{work, work, nullptr};
            for (int k = 0; k < fade.previousCount; ++k) previous.run(k, channel, oldFrames, last);
            for (int k = 0; k < fade.currentCount; ++k) current.run(k, channel, workFrames, last);
            for (int i = 0; i < last; ++i) work[i] = work[i] + (old[i] - work[i]) * weights[n + i];
            for (int k = 0; k < count; ++k) rest.run(k, channel, workFrames, last);
            for (int i = 0; i < last; ++i) floats[n + i] = static_cast<float>(work[i]);
        }
    }
}

#if VELTRA_WIDE_VFP
VELTRA_SCALAR_WIDE inline void runCutFadeWide(const CrossfadingCascades& fade, const double* weights,
                                              const SectionSlot* slots, int count, float* left, float* right,
                                              int frames) noexcept {
    runCutFadeOverChannels<kWideChannelChunkFrames>(fade, weights, slots, count, left, right, frames);
}

#endif

namespace composed {
VELTRA_KERNEL_INLINE void cutFadeToChannels(const CrossfadingCascades& fade, const SectionSlot* slots, int count,
                                             float* left, float* right, int frames) noexcept;
}  // namespace composed

// With 16 registers the frames, the input and the previous cascade's output
// leave too few for the sections: the composed form through a double buffer
// measured cheaper (a Low Cut crossfade: 414.3 against 420.5 instructions per
// frame in registers over 8 frames).
VELTRA_KERNEL_INLINE void runCutFade(const CrossfadingCascades& fade, const SectionSlot* slots, int count, float* left,
                                      float* right, int frames) noexcept {
#if VELTRA_WIDE_VFP
    if (kWideVfpRegisters) {
        // A run of frames at a time: its weights, then the run.
        constexpr int kRunFrames = framing::kChunkFrames;
        for (int n = 0; n < frames; n += kRunFrames) {
            const int run = frames - n < kRunFrames ? frames - n : kRunFrames;
            double weights[kRunFrames];
            cutCrossfadeWeights(fade.counter - n, *fade.shape, run, weights);
            runCutFadeWide(fade, weights, slots, count, left + n, right + n, run);
        }
        return;
    }
#endif
    composed::cutFadeToChannels(fade, slots, count, left, right, frames);
}

}  // namespace biquadkernel

}  // namespace veltra
