// The stereo biquad kernel: chains of second-order sections in transposed
// direct form II, run over interleaved (left, right) frames of doubles. The
// Digital section (cut cascades, bands, coefficient ramps, crossfading cuts)
// and the Analog cascades (runs, crossfades, warm-ups) all filter here, so
// every path does the same arithmetic per sample.
//
// One step of one channel:
//     y  = b0 x + s1
//     s1 = (s2 + b1 x) - a1 y
//     s2 = b2 x - a2 y
// each line a multiplyAdd or multiplySubtract of the target's arithmetic
// (dsp/FusedMultiplyAdd.h: fused on aarch64, one rounding fewer per line and
// one instruction per line less; every product and sum rounded elsewhere).
// biquadStep below is this definition for one channel; every layout gives its
// bits, whatever the run length, so run-wise and frame-by-frame processing
// agree exactly.
//
// How the frames are laid out in registers depends on the target (one header
// each): BiquadKernelNeon.h (aarch64), BiquadKernelSse2.h (x86_64) and
// BiquadKernelScalar.h (32-bit ARM with 16 double registers, and any other
// target).
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "dsp/Framing.h"
#include "dsp/FusedMultiplyAdd.h"
#include "dsp/digital/Biquad.h"

namespace veltra {

// The kernels keep whole runs of frames in registers. The compiler's first
// scheduling pass would hoist the products of every frame to the front and
// run out of registers; on ARM the kernels are compiled without it (the
// second pass, after register allocation, still orders the instructions).
#if defined(__GNUC__) && !defined(__clang__) && (defined(__aarch64__) || defined(__arm__))
#define VELTRA_KERNEL_FUNCTION __attribute__((noinline, optimize("no-schedule-insns")))
#else
#define VELTRA_KERNEL_FUNCTION __attribute__((noinline))
#endif
#define VELTRA_KERNEL_INLINE __attribute__((always_inline)) inline

// One step of one channel: the arithmetic every layout follows bit for bit.
// Where the steps are not fused, the same operations are written in the
// step's own order: the same bits as multiplyAdd's, and on armhf the order
// in which the register allocator does best (the form with the product
// first measured 1.6 % dearer with four bands gliding).
VELTRA_KERNEL_INLINE double biquadStep(const BiquadCoefficients& c, double& s1, double& s2,
                                       double x) noexcept {
    if constexpr (kFusedSteps) {
        const double y = multiplyAdd(c.b0, x, s1);
        s1 = multiplySubtract(c.a1, y, multiplyAdd(c.b1, x, s2));
        s2 = multiplySubtract(c.a2, y, c.b2 * x);
        return y;
    } else {
        const double y = c.b0 * x + s1;
        s1 = s2 + c.b1 * x - c.a1 * y;
        s2 = c.b2 * x - c.a2 * y;
        return y;
    }
}

namespace biquadkernel {

// The most sections of a cascade stored as an array that go in one pass: a
// six-stage Analog band runs over its frames in one pass (on aarch64 as
// three skewed pairs).
inline constexpr int kMaxArrayPass = 6;

// The longest chain the entry points over the float channels take in
// registers (on aarch64, compiled for each length up to it): the Digital
// section's chains, which its own static_assert keeps within it.
inline constexpr int kMaxChannelChain = 12;

// Where a pass finds its sections: a list of slots (the Digital section's
// chain, gathered from its cuts and bands), or an array of sections (a
// cascade), which needs no list built per call and may also leave a copy of
// the input it reads (inputCopy; only the first pass of a chain reads the
// input).
struct SlotList {
    static constexpr int kMaxPass = 4;
    const SectionSlot* slots;
    VELTRA_KERNEL_INLINE const BiquadCoefficients& coefficients(int k) const noexcept { return *slots[k].coefficients; }
    VELTRA_KERNEL_INLINE double* s1(int k) const noexcept { return slots[k].s1; }
    VELTRA_KERNEL_INLINE double* s2(int k) const noexcept { return slots[k].s2; }
    static constexpr double* inputCopy() noexcept { return nullptr; }
    SlotList from(int k) const noexcept { return {slots + k}; }
};

struct SectionArray {
    static constexpr int kMaxPass = kMaxArrayPass;
    BiquadSection* sections;
    double* copy;
    VELTRA_KERNEL_INLINE const BiquadCoefficients& coefficients(int k) const noexcept { return sections[k].coefficients; }
    VELTRA_KERNEL_INLINE double* s1(int k) const noexcept { return sections[k].s1; }
    VELTRA_KERNEL_INLINE double* s2(int k) const noexcept { return sections[k].s2; }
    VELTRA_KERNEL_INLINE double* inputCopy() const noexcept { return copy; }
    SectionArray from(int k) const noexcept { return {sections + k, nullptr}; }
};

// The frames a vector conversion loop leaves over, from `from` on.
inline void loadFiniteTail(const float* left, const float* right, int from, int frames, double* out) noexcept {
    for (int n = from; n < frames; ++n) {
        out[2 * n] = std::fabs(left[n]) <= 3.40282347e+38f ? static_cast<double>(left[n]) : 0.0;
        out[2 * n + 1] = std::fabs(right[n]) <= 3.40282347e+38f ? static_cast<double>(right[n]) : 0.0;
    }
}

inline void storeRoundedTail(const double* in, int from, int frames, float* left, float* right) noexcept {
    for (int n = from; n < frames; ++n) {
        left[n] = static_cast<float>(in[2 * n]);
        right[n] = static_cast<float>(in[2 * n + 1]);
    }
}

// The ramp rule (RampingSlot), for `count` frames of a ramp with `left`
// frames to go: the first `adding` frames each add the steps before they
// run; then, if the ramp ends within these frames (`lands`), the next frame
// takes the exact target instead of a last step, so rounding never
// accumulates; the counter is left at `leftAfter`. Every layout's ramp
// follows this plan.
struct RampPlan {
    int adding;
    bool lands;
    std::int32_t leftAfter;
};

VELTRA_KERNEL_INLINE constexpr RampPlan rampPlan(std::int32_t left, int count) noexcept {
    const int adding = left < 1 ? 0 : (left - 1 < count ? left - 1 : count);
    const bool lands = left - adding > 0 && adding < count;
    return {adding, lands, lands ? 0 : left - adding};
}

// A whole ramp over its frames, the case every gliding band's control
// interval is: all steps but one, then the target.
inline constexpr int kWholeRampFrames = framing::kRampFrames;
inline constexpr RampPlan kWholeRamp = rampPlan(kWholeRampFrames, kWholeRampFrames);
static_assert(kWholeRamp.adding == kWholeRampFrames - 1 && kWholeRamp.lands && kWholeRamp.leftAfter == 0);

}  // namespace biquadkernel

}  // namespace veltra

#if defined(__aarch64__) && defined(__ARM_NEON)
#include "dsp/digital/BiquadKernelNeon.h"
#elif defined(__SSE2__)
#include "dsp/digital/BiquadKernelSse2.h"
#else
#include "dsp/digital/BiquadKernelScalar.h"
#endif

namespace veltra {

// Two float channels to interleaved double frames, with every sample that is
// not finite (NaN, infinity) taken as 0: one bad sample from a host would
// otherwise stay in every filter's state.
inline void loadStereoFrames(const float* left, const float* right, int frames, double* out) noexcept {
    biquadkernel::loadFinite(left, right, frames, out);
}

// Interleaved double frames back to two float channels, each value rounded to
// the nearest float.
inline void storeStereoFrames(const double* in, int frames, float* left, float* right) noexcept {
    biquadkernel::storeRounded(in, frames, left, right);
}

namespace biquadkernel {

template <typename Sections>
VELTRA_KERNEL_INLINE void runChain(Sections sections, int count, const double* in, double* out, int frames) noexcept {
    if (frames < 1) return;
    if (count < 1) {
        double* const copy = sections.inputCopy();
        for (int i = 0; copy != nullptr && i < 2 * frames; ++i) copy[i] = in[i];
        if (in != out) std::memcpy(out, in, sizeof(double) * 2 * static_cast<std::size_t>(frames));
        return;
    }
    const double* source = in;
    while (count > 0) {
        // A cascade of up to kMaxPass sections in one pass; a longer chain
        // four at a time, but never leaving a single section for a pass of
        // its own (five go as three and two).
        const int group = count <= Sections::kMaxPass ? count : (count == 5 ? 3 : 4);
        switch (group) {
            case 1: runGroup<1>(sections, source, out, frames); break;
            case 2: runGroup<2>(sections, source, out, frames); break;
            case 3: runGroup<3>(sections, source, out, frames); break;
            case 4: runGroup<4>(sections, source, out, frames); break;
            case 5:
                if constexpr (Sections::kMaxPass >= 5) runGroup<5>(sections, source, out, frames);
                break;
            default:
                if constexpr (Sections::kMaxPass >= 6) runGroup<6>(sections, source, out, frames);
                break;
        }
        sections = sections.from(group);
        count -= group;
        source = out;
    }
}

}  // namespace biquadkernel

// `count` sections in order over `frames` interleaved stereo frames from `in`
// to `out`, which may be the same buffer (and are otherwise disjoint). Up to
// four sections go per pass over the frames.
inline void runBiquadChain(const SectionSlot* slots, int count, const double* in, double* out,
                           int frames) noexcept {
    biquadkernel::runChain(biquadkernel::SlotList{slots}, count, in, out, frames);
}

// The same for `count` sections stored one after the other. With `inputCopy`,
// the input frames are also written there (disjoint from both buffers) as
// the first pass reads them: a copy that costs a store per value.
inline void runBiquadChain(BiquadSection* sections, int count, const double* in, double* out, int frames,
                           double* inputCopy = nullptr) noexcept {
    biquadkernel::runChain(biquadkernel::SectionArray{sections, inputCopy}, count, in, out, frames);
}

// One ramping section over `count` frames in place.
inline void runRampingSection(const RampingSlot& ramp, double* frames, int count) noexcept {
    if (count < 1) return;
    biquadkernel::runRamp(ramp, frames, count);
}

// The entry points over the float channels below take chains of 0 to
// kMaxChannelChain sections (the Digital section's, which its own
// static_assert keeps within it). Any other count is refused: they return
// false and touch nothing, so a chain that outgrows them cannot lose its last
// sections.
VELTRA_KERNEL_INLINE bool channelChainFits(int count) noexcept {
    return count >= 0 && count <= biquadkernel::kMaxChannelChain;
}

namespace biquadkernel::portable {

// Each entry point over the float channels written once for every target
// from the kernel's passes over doubles (runBiquadChain, runRampingSection)
// and the conversions at the ends, a chunk at a time through a buffer of
// doubles. A layout's own version (registers straight from the floats)
// replaces one only where it is measured faster.
inline constexpr int kBufferFrames = framing::kChunkFrames;

inline void chainOnChannels(const SectionSlot* slots, int count, float* left, float* right, int frames) noexcept {
    for (int n = 0; n < frames; n += kBufferFrames) {
        const int run = frames - n < kBufferFrames ? frames - n : kBufferFrames;
        alignas(16) double work[2 * kBufferFrames];
        loadStereoFrames(left + n, right + n, run, work);
        runBiquadChain(slots, count, work, work, run);
        storeStereoFrames(work, run, left + n, right + n);
    }
}

inline void chainToChannels(const SectionSlot* slots, int count, const double* in, float* left, float* right,
                            int frames) noexcept {
    for (int n = 0; n < frames; n += kBufferFrames) {
        const int run = frames - n < kBufferFrames ? frames - n : kBufferFrames;
        alignas(16) double work[2 * kBufferFrames];
        runBiquadChain(slots, count, in + 2 * n, work, run);
        storeStereoFrames(work, run, left + n, right + n);
    }
}

// The sections without a ramp in runs of neighbours, each ramping section on
// its own at its place.
inline void chunkWithRamps(const SectionSlot* slots, const RampingSlot* const* ramps, int count, float* left,
                           float* right) noexcept {
    alignas(16) double work[2 * kWholeRampFrames];
    loadStereoFrames(left, right, kWholeRampFrames, work);
    for (int k = 0; k < count;) {
        if (ramps[k] != nullptr) {
            runRampingSection(*ramps[k], work, kWholeRampFrames);
            ++k;
            continue;
        }
        int end = k + 1;
        while (end < count && ramps[end] == nullptr) ++end;
        runBiquadChain(slots + k, end - k, work, work, kWholeRampFrames);
        k = end;
    }
    storeStereoFrames(work, kWholeRampFrames, left, right);
}

}  // namespace biquadkernel::portable

// `count` sections in order over `frames` frames of two float channels in
// place: each sample taken as loadStereoFrames takes it, filtered as
// runBiquadChain filters it, and rounded as storeStereoFrames rounds it. On
// aarch64 the frames go from the floats straight into the registers of the
// sections and back; elsewhere they pass through a double buffer.
inline bool runBiquadChainOnChannels(const SectionSlot* slots, int count, float* left, float* right,
                                     int frames) noexcept {
    if (!channelChainFits(count)) return false;
    if (frames < 1) return true;
#if VELTRA_KERNEL_CHANNEL_CHAINS
    biquadkernel::runChainOnChannels(slots, count, left, right, frames);
#else
    biquadkernel::portable::chainOnChannels(slots, count, left, right, frames);
#endif
    return true;
}

// The frames of a ramping interval: one whole coefficient ramp.
inline constexpr int kRampChunkFrames = biquadkernel::kWholeRampFrames;

// kRampChunkFrames frames of the two float channels in place through `count`
// sections in order; a section with ramps[k] set ramps over exactly these
// frames (its counter at kRampChunkFrames), as runRampingSection would ramp
// it, and the others run as runBiquadChain runs them.
inline bool runBiquadChunkWithRamps(const SectionSlot* slots, const RampingSlot* const* ramps, int count,
                                    float* left, float* right) noexcept {
    if (!channelChainFits(count)) return false;
#if VELTRA_KERNEL_CHANNEL_CHAINS
    static_assert(biquadkernel::kChunkFrames == kRampChunkFrames);
    biquadkernel::runChunkWithRamps(slots, ramps, count, left, right);
#else
    biquadkernel::portable::chunkWithRamps(slots, ramps, count, left, right);
#endif
    return true;
}

// `count` sections from interleaved double frames to the two float channels,
// each value rounded as storeStereoFrames rounds it.
inline bool runBiquadChainToChannels(const SectionSlot* slots, int count, const double* in, float* left,
                                     float* right, int frames) noexcept {
    if (!channelChainFits(count)) return false;
    if (frames < 1) return true;
#if VELTRA_KERNEL_CHANNEL_CHAINS
    biquadkernel::runChainToChannels(slots, count, biquadkernel::DoubleFrames{in}, left, right, frames);
#else
    biquadkernel::portable::chainToChannels(slots, count, in, left, right, frames);
#endif
    return true;
}

// Whether the Digital section sends its transitions (a ramping interval, the
// chain after a crossfading Low Cut) through the two entry points above or
// keeps them in its own double buffer: the layout's measured choice.
inline constexpr bool kTransitionsRunOnChannels = biquadkernel::kChannelTransitionsPay;

}  // namespace veltra
