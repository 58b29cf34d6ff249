// The biquad kernel's layout for aarch64 (included by StereoBiquadKernel.h).
//
// Left and right share one NEON register. Sixteen frames (one control
// interval) are loaded into sixteen registers and the sections of a pass run
// over them one after the other, two at a time with a skew of one frame (the
// second section works on the frame the first has just finished), so two
// independent recursions are in flight. A section's coefficients sit two to
// a register, (b0, b1), (b2, a1) and a2, and are used by lane, so a pair of
// sections needs only five registers of coefficients and four of state: the
// whole pass stays in the 32 registers, and with the fused steps a section
// costs about six instructions per frame, its loads and stores included.
// The Digital section's chain goes further: the frames of a chunk come
// straight from the float channels into the registers, pass through every
// section of the chain, and go back rounded, with no buffer of doubles.
#pragma once

#include <arm_neon.h>

#include <type_traits>

#include "dsp/digital/BiquadKernelLoops.h"

namespace veltra {

// The steps below are fused through the intrinsics (vfmaq, vfmsq): the
// target's arithmetic must be the fused one, or biquadStep would differ.
static_assert(kFusedSteps);

// This layout has its own entry points over the float channels (below), and
// the Digital section sends its transitions through them (cheaper than its
// double buffer; see kTransitionsRunOnChannels).
#define VELTRA_KERNEL_CHANNEL_CHAINS 1
// A crossfading cut ahead of the chain over the channels: the composed form.
#define VELTRA_KERNEL_CUT_FADE 0

namespace biquadkernel {

inline constexpr bool kChannelTransitionsPay = true;

// One control interval: a coefficient ramp's frames fill one chunk.
inline constexpr int kChunkFrames = framing::kControlIntervalFrames;

// The NEON registers by their own type rather than DoublePair: a frame is a
// (left, right) pair, but the coefficients sit two to a register and are used
// by lane (vfmaq_laneq_f64), which the lane-wise DoublePair does not offer.

// A section's coefficients packed for by-lane use, and its state.
struct PackedSection {
    float64x2_t b0b1;
    float64x2_t b2a1;
    float64x1_t a2;
    float64x2_t s1;
    float64x2_t s2;
};

template <typename Sections>
VELTRA_KERNEL_INLINE PackedSection loadPacked(const Sections& sections, int k) noexcept {
    const BiquadCoefficients& c = sections.coefficients(k);
    return {vld1q_f64(&c.b0), vld1q_f64(&c.b2), vld1_f64(&c.a2), vld1q_f64(sections.s1(k)), vld1q_f64(sections.s2(k))};
}

template <typename Sections>
VELTRA_KERNEL_INLINE void storeState(const Sections& sections, int k, const PackedSection& s) noexcept {
    vst1q_f64(sections.s1(k), s.s1);
    vst1q_f64(sections.s2(k), s.s2);
}

// The fused step of biquadStep on both channels.
VELTRA_KERNEL_INLINE float64x2_t step(PackedSection& s, float64x2_t x) noexcept {
    const float64x2_t y = vfmaq_laneq_f64(s.s1, x, s.b0b1, 0);
    s.s1 = vfmsq_laneq_f64(vfmaq_laneq_f64(s.s2, x, s.b0b1, 1), y, s.b2a1, 1);
    s.s2 = vfmsq_lane_f64(vmulq_laneq_f64(x, s.b2a1, 0), y, s.a2, 0);
    return y;
}

// A run of frames as the sections run over it: a chunk held in registers
// (x), or frames in memory (read from `in`, written to `out`, and copied to
// `copy` as read where there is one).
struct HeldFrames {
    float64x2_t* x;
    VELTRA_KERNEL_INLINE float64x2_t get(int n) const noexcept { return x[n]; }
    VELTRA_KERNEL_INLINE void set(int n, float64x2_t v) const noexcept { x[n] = v; }
};

struct FramesInMemory {
    const double* in;
    double* out;
    double* copy;
    VELTRA_KERNEL_INLINE float64x2_t get(int n) const noexcept {
        const float64x2_t v = vld1q_f64(in + 2 * n);
        if (copy != nullptr) vst1q_f64(copy + 2 * n, v);
        return v;
    }
    VELTRA_KERNEL_INLINE void set(int n, float64x2_t v) const noexcept { vst1q_f64(out + 2 * n, v); }
};

// The length of a skewed run, P - 1 frames longer than the run.
template <int P, int N>
constexpr Count<N + P - 1> skewedLength(Count<N>) noexcept {
    return {};
}
template <int P>
constexpr int skewedLength(int n) noexcept {
    return n + P - 1;
}

// Sections k .. k + P - 1 over `length` frames, each one frame behind the one
// before it (the second works on the frame the first has just finished), so
// P recursions are in flight: P = 2 over a chunk in registers, P = 1 over a
// chunk or over frames in memory.
template <int P, typename Sections, typename Frames, typename Length>
VELTRA_KERNEL_INLINE void runSkewedOver(const Sections& sections, int k, Frames frames, Length length) noexcept {
    static_assert(P == 1 || P == 2);
    PackedSection a = loadPacked(sections, k);
    PackedSection b = P == 2 ? loadPacked(sections, k + 1) : a;
    forRange(Count<0>{}, skewedLength<P>(length), [&](int n) VELTRA_KERNEL_BODY {
        if (P == 1 || n < length) frames.set(n, step(a, frames.get(n)));
        if (P == 2 && n >= 1) frames.set(n - 1, step(b, frames.get(n - 1)));
    });
    storeState(sections, k, a);
    if constexpr (P == 2) storeState(sections, k + 1, b);
}

// K sections over a chunk in registers, two at a time.
template <int K, typename Sections>
VELTRA_KERNEL_INLINE void runPassOverChunk(const Sections& sections, float64x2_t (&x)[kChunkFrames]) noexcept {
    forRange(Count<0>{}, Count<K / 2>{}, [&](int pair) VELTRA_KERNEL_BODY {
        runSkewedOver<2>(sections, 2 * pair, HeldFrames{x}, Count<kChunkFrames>{});
    });
    if constexpr (K % 2 != 0) runSkewedOver<1>(sections, K - 1, HeldFrames{x}, Count<kChunkFrames>{});
}

// Fewer frames than a chunk: one section at a time through memory.
template <int K, typename Sections>
VELTRA_KERNEL_INLINE void runPassOverFrames(const Sections& sections, const double* in, double* out, int frames,
                                            double* copy) noexcept {
    forRange(Count<0>{}, Count<K>{}, [&](int k) VELTRA_KERNEL_BODY {
        runSkewedOver<1>(sections, k, FramesInMemory{k == 0 ? in : out, out, k == 0 ? copy : nullptr}, frames);
    });
}

template <int K, typename Sections>
VELTRA_KERNEL_INLINE void runGroupOver(Sections sections, const double* in, double* out, int frames) noexcept {
    double* const copy = sections.inputCopy();
    int n = 0;
    for (; n + kChunkFrames <= frames; n += kChunkFrames) {
        float64x2_t x[kChunkFrames];
        forRange(Count<0>{}, Count<kChunkFrames>{}, [&](int i) VELTRA_KERNEL_BODY { x[i] = vld1q_f64(in + 2 * (n + i)); });
        if (copy != nullptr)
            forRange(Count<0>{}, Count<kChunkFrames>{},
                     [&](int i) VELTRA_KERNEL_BODY { vst1q_f64(copy + 2 * (n + i), x[i]); });
        runPassOverChunk<K>(sections, x);
        forRange(Count<0>{}, Count<kChunkFrames>{}, [&](int i) VELTRA_KERNEL_BODY { vst1q_f64(out + 2 * (n + i), x[i]); });
    }
    if (n < frames)
        runPassOverFrames<K>(sections, in + 2 * n, out + 2 * n, frames - n, copy != nullptr ? copy + 2 * n : nullptr);
}

// The kernels below are VELTRA_KERNEL_FUNCTIONs, compiled without the first
// scheduling pass: with it, Digital six bands at 512-frame blocks measured
// 130.1 against 127.0 instructions per frame, Analog every band in 292.9
// against 287.6.
template <int K, typename Sections>
VELTRA_KERNEL_FUNCTION void runGroup(Sections sections, const double* in, double* out, int frames) noexcept {
    runGroupOver<K>(sections, in, out, frames);
}

// A ramp's section packed for the steps.
VELTRA_KERNEL_INLINE PackedSection loadRamp(const RampingSlot& ramp) noexcept {
    const BiquadCoefficients& from = *ramp.interpolated;
    return {vld1q_f64(&from.b0), vld1q_f64(&from.b2), vld1_f64(&from.a2), vld1q_f64(ramp.section.s1),
            vld1q_f64(ramp.section.s2)};
}

// A ramp's state, coefficients and counter written back.
VELTRA_KERNEL_INLINE void storeRamp(const RampingSlot& ramp, const PackedSection& s, std::int32_t framesLeft) noexcept {
    vst1q_f64(ramp.section.s1, s.s1);
    vst1q_f64(ramp.section.s2, s.s2);
    BiquadCoefficients& to = *ramp.interpolated;
    vst1q_f64(&to.b0, s.b0b1);
    vst1q_f64(&to.b2, s.b2a1);
    vst1_f64(&to.a2, s.a2);
    *ramp.framesLeft = framesLeft;
}

// A ramp over `length` frames as `plan` (a RampPlan or WholeRampPlan) says.
// The coefficients stay packed by lane, so a frame of the ramp adds three
// registers of steps.
template <typename Plan, typename Frames, typename Length>
VELTRA_KERNEL_INLINE void rampOver(const RampingSlot& ramp, PackedSection& s, const Plan& plan, Frames frames,
                                   Length length) noexcept {
    const BiquadCoefficients& d = *ramp.steps;
    const float64x2_t d01 = vld1q_f64(&d.b0), d23 = vld1q_f64(&d.b2);
    const float64x1_t d4 = vld1_f64(&d.a2);
    forRange(Count<0>{}, plan.adding, [&](int n) VELTRA_KERNEL_BODY {
        s.b0b1 = vaddq_f64(s.b0b1, d01);
        s.b2a1 = vaddq_f64(s.b2a1, d23);
        s.a2 = vadd_f64(s.a2, d4);
        frames.set(n, step(s, frames.get(n)));
    });
    if (plan.lands) {
        const BiquadCoefficients& t = *ramp.target;
        s.b0b1 = vld1q_f64(&t.b0);
        s.b2a1 = vld1q_f64(&t.b2);
        s.a2 = vld1_f64(&t.a2);
    }
    forRange(plan.adding, length, [&](int n) VELTRA_KERNEL_BODY { frames.set(n, step(s, frames.get(n))); });
}

// A whole ramp over the frames of one chunk in registers (kWholeRamp):
// fifteen steps added before their frames, then the exact target for the
// last; its coefficients and state written back as runRamp writes them.
static_assert(kWholeRampFrames == kChunkFrames && kWholeRamp.adding == kChunkFrames - 1);
VELTRA_KERNEL_INLINE void runRampOverChunk(float64x2_t (&x)[kChunkFrames], const RampingSlot& ramp) noexcept {
    PackedSection s = loadRamp(ramp);
    rampOver(ramp, s, WholeRampPlan{}, HeldFrames{x}, Count<kChunkFrames>{});
    storeRamp(ramp, s, 0);
}

VELTRA_KERNEL_INLINE void runRampOverFrames(const RampingSlot& ramp, double* frames, int count) noexcept {
    if (*ramp.framesLeft == kChunkFrames && count >= kChunkFrames) {
        // A whole ramp over one control interval, the case of every band
        // that glides: its frames in registers.
        float64x2_t x[kChunkFrames];
        forRange(Count<0>{}, Count<kChunkFrames>{}, [&](int i) VELTRA_KERNEL_BODY { x[i] = vld1q_f64(frames + 2 * i); });
        runRampOverChunk(x, ramp);
        forRange(Count<0>{}, Count<kChunkFrames>{}, [&](int i) VELTRA_KERNEL_BODY { vst1q_f64(frames + 2 * i, x[i]); });
        frames += 2 * kChunkFrames;
        count -= kChunkFrames;
        if (count < 1) return;
    }
    PackedSection s = loadRamp(ramp);
    const RampPlan plan = rampPlan(*ramp.framesLeft, count);
    rampOver(ramp, s, plan, FramesInMemory{frames, frames, nullptr}, count);
    storeRamp(ramp, s, plan.leftAfter);
}

VELTRA_KERNEL_FUNCTION inline void runRamp(const RampingSlot& ramp, double* frames, int count) noexcept {
    runRampOverFrames(ramp, frames, count);
}

// FLT_MAX in every lane, hidden from the compiler: with the constant in
// view it turns |x| <= |FLT_MAX| (one facge) into fabs and fcmge.
VELTRA_KERNEL_INLINE float32x4_t largestFloats() noexcept {
    float32x4_t largest = vdupq_n_f32(3.40282347e+38f);
    __asm__("" : "+w"(largest));
    return largest;
}

// |x| <= FLT_MAX is false for NaN and infinity: those lanes become +0.
VELTRA_KERNEL_INLINE float32x4_t finiteOrZero(float32x4_t v, float32x4_t largest) noexcept {
    return vreinterpretq_f32_u32(vandq_u32(vreinterpretq_u32_f32(v), vcaleq_f32(v, largest)));
}

inline void loadFinite(const float* left, const float* right, int frames, double* out) noexcept {
    const float32x4_t largest = largestFloats();
    int n = 0;
    for (; n + 4 <= frames; n += 4) {
        const float32x4_t l = finiteOrZero(vld1q_f32(left + n), largest);
        const float32x4_t r = finiteOrZero(vld1q_f32(right + n), largest);
        const float64x2x2_t low = {{vcvt_f64_f32(vget_low_f32(l)), vcvt_f64_f32(vget_low_f32(r))}};
        const float64x2x2_t high = {{vcvt_high_f64_f32(l), vcvt_high_f64_f32(r)}};
        vst2q_f64(out + 2 * n, low);
        vst2q_f64(out + 2 * n + 4, high);
    }
    loadFiniteTail(left, right, n, frames, out);
}

inline void storeRounded(const double* in, int frames, float* left, float* right) noexcept {
    int n = 0;
    for (; n + 4 <= frames; n += 4) {
        const float64x2x2_t a = vld2q_f64(in + 2 * n), b = vld2q_f64(in + 2 * n + 4);
        vst1q_f32(left + n, vcvt_high_f32_f64(vcvt_f32_f64(a.val[0]), b.val[0]));
        vst1q_f32(right + n, vcvt_high_f32_f64(vcvt_f32_f64(a.val[1]), b.val[1]));
    }
    storeRoundedTail(in, n, frames, left, right);
}

// A chunk's frames from the two float channels, as loadFinite takes them.
VELTRA_KERNEL_INLINE void loadFiniteChunk(const float* left, const float* right, float32x4_t largest,
                                          float64x2_t (&x)[kChunkFrames]) noexcept {
    forRange(Count<0>{}, Count<kChunkFrames / 4>{}, [&](int quad) VELTRA_KERNEL_BODY {
        const int i = 4 * quad;
        const float32x4_t l = finiteOrZero(vld1q_f32(left + i), largest);
        const float32x4_t r = finiteOrZero(vld1q_f32(right + i), largest);
        const float32x4_t first = vzip1q_f32(l, r), second = vzip2q_f32(l, r);
        x[i] = vcvt_f64_f32(vget_low_f32(first));
        x[i + 1] = vcvt_high_f64_f32(first);
        x[i + 2] = vcvt_f64_f32(vget_low_f32(second));
        x[i + 3] = vcvt_high_f64_f32(second);
    });
}

// And back, each value rounded to the nearest float (as storeRounded does).
VELTRA_KERNEL_INLINE void storeRoundedChunk(const float64x2_t (&x)[kChunkFrames], float* left, float* right) noexcept {
    forRange(Count<0>{}, Count<kChunkFrames / 4>{}, [&](int quad) VELTRA_KERNEL_BODY {
        const int i = 4 * quad;
        const float32x4_t first = vcvt_high_f32_f64(vcvt_f32_f64(x[i]), x[i + 1]);
        const float32x4_t second = vcvt_high_f32_f64(vcvt_f32_f64(x[i + 2]), x[i + 3]);
        vst1q_f32(left + i, vuzp1q_f32(first, second));
        vst1q_f32(right + i, vuzp2q_f32(first, second));
    });
}

// Where a chain's frames come from: the float channels it writes (in place,
// each sample taken as loadFinite takes it), or interleaved doubles (the
// buffer a crossfading cut leaves).
struct SameChannels {
    VELTRA_KERNEL_INLINE void chunk(const float* left, const float* right, int n,
                                    float64x2_t (&x)[kChunkFrames]) const noexcept {
        loadFiniteChunk(left + n, right + n, largestFloats(), x);
    }
    void rest(const float* left, const float* right, int n, int frames, double* work) const noexcept {
        loadFinite(left + n, right + n, frames, work);
    }
};

struct DoubleFrames {
    const double* in;
    VELTRA_KERNEL_INLINE void chunk(const float*, const float*, int n, float64x2_t (&x)[kChunkFrames]) const noexcept {
        forRange(Count<0>{}, Count<kChunkFrames>{}, [&](int i) VELTRA_KERNEL_BODY { x[i] = vld1q_f64(in + 2 * (n + i)); });
    }
    void rest(const float*, const float*, int n, int frames, double* work) const noexcept {
        for (int i = 0; i < 2 * frames; ++i) work[i] = in[2 * n + i];
    }
};

// K sections from `source` to the two float channels: each chunk's frames go
// into registers, through every section, two at a time, and out as rounded
// floats, so no pass stores or reloads them. The frames after the last whole
// chunk go through memory.
template <int K, typename Source>
VELTRA_KERNEL_INLINE void runChainToChannelsOver(const SectionSlot* slots, Source source, float* left, float* right,
                                                 int frames) noexcept {
    // The slots copied, so that their pointers can stay in registers: the
    // vector stores might otherwise have changed them.
    SectionSlot copied[K > 0 ? static_cast<std::size_t>(K) : 1];
    forRange(Count<0>{}, Count<K>{}, [&](int k) VELTRA_KERNEL_BODY { copied[k] = slots[k]; });
    const SlotList sections{copied};
    int n = 0;
    for (; n + kChunkFrames <= frames; n += kChunkFrames) {
        float64x2_t x[kChunkFrames];
        source.chunk(left, right, n, x);
        runPassOverChunk<K>(sections, x);
        storeRoundedChunk(x, left + n, right + n);
    }
    if (n < frames) {
        alignas(16) double work[2 * kChunkFrames];
        const int rest = frames - n;
        source.rest(left, right, n, rest, work);
        for (int k = 0; k < K; ++k) runSkewedOver<1>(sections, k, FramesInMemory{work, work, nullptr}, rest);
        storeRounded(work, rest, left + n, right + n);
    }
}

template <int K, typename Source>
VELTRA_KERNEL_FUNCTION void runChainToChannels(const SectionSlot* slots, Source source, float* left, float* right,
                                               int frames) noexcept {
    runChainToChannelsOver<K>(slots, source, left, right, frames);
}

// run(std::integral_constant<int, K>) with K = count (0 to kMaxChannelChain):
// the kernels below are compiled for each chain length.
template <int K = 0, typename Run>
VELTRA_KERNEL_INLINE void withChainLength(int count, Run&& run) noexcept {
    if constexpr (K < kMaxChannelChain) {
        if (count > K) {
            withChainLength<K + 1>(count, run);
            return;
        }
    }
    run(std::integral_constant<int, K>{});
}

// Up to kMaxChannelChain sections.
template <typename Source>
inline void runChainToChannels(const SectionSlot* slots, int count, Source source, float* left, float* right,
                               int frames) noexcept {
    withChainLength(count, [&](auto k) { runChainToChannels<decltype(k)::value>(slots, source, left, right, frames); });
}

// The chain over two float channels in place.
inline void runChainOnChannels(const SectionSlot* slots, int count, float* left, float* right, int frames) noexcept {
    runChainToChannels(slots, count, SameChannels{}, left, right, frames);
}

// One chunk of the two float channels in place through K sections in order,
// where a section with a ramp (ramps[k] not null) ramps over exactly this
// chunk: the case of every gliding band at a control step. The frames stay
// in registers from the floats through every section and back; the sections
// are unrolled, so no frame register moves between them.
template <int K>
VELTRA_KERNEL_INLINE void runChunkWithRampsOver(const SectionSlot* slots, const RampingSlot* const* ramps, float* left,
                                                float* right) noexcept {
    float64x2_t x[kChunkFrames];
    loadFiniteChunk(left, right, largestFloats(), x);
    const SlotList sections{slots};
    forRange(Count<0>{}, Count<K>{}, [&](int k) VELTRA_KERNEL_BODY {
        if (ramps[k] != nullptr)
            runRampOverChunk(x, *ramps[k]);
        else
            runSkewedOver<1>(sections, k, HeldFrames{x}, Count<kChunkFrames>{});
    });
    storeRoundedChunk(x, left, right);
}

template <int K>
VELTRA_KERNEL_FUNCTION void runChunkWithRamps(const SectionSlot* slots, const RampingSlot* const* ramps, float* left,
                                              float* right) noexcept {
    runChunkWithRampsOver<K>(slots, ramps, left, right);
}

inline void runChunkWithRamps(const SectionSlot* slots, const RampingSlot* const* ramps, int count, float* left,
                              float* right) noexcept {
    withChainLength(count, [&](auto k) { runChunkWithRamps<decltype(k)::value>(slots, ramps, left, right); });
}

}  // namespace biquadkernel

}  // namespace veltra
