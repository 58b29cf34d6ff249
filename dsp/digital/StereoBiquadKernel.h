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
// On aarch64 each line is fused: y = fma(b0, x, s1),
// s1 = fma(-a1, y, fma(b1, x, s2)), s2 = fma(-a2, y, b2 x), one rounding
// fewer per line than the plain form and one instruction per line less. The
// other targets have no fused multiply-add in their baseline and round every
// product and sum (the build does not contract). biquadStep below is this
// definition for one channel; every layout gives its bits, whatever the run
// length, so run-wise and frame-by-frame processing agree exactly.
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
#include "dsp/digital/Biquad.h"

#if defined(__aarch64__) && defined(__ARM_NEON)
#define VELTRA_BIQUAD_FUSED 1
#else
#define VELTRA_BIQUAD_FUSED 0
#endif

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

inline constexpr bool kBiquadFused = VELTRA_BIQUAD_FUSED != 0;

// One step of one channel: the arithmetic every layout follows bit for bit.
VELTRA_KERNEL_INLINE double biquadStep(const BiquadCoefficients& c, double& s1, double& s2,
                                       double x) noexcept {
#if VELTRA_BIQUAD_FUSED
    const double y = std::fma(c.b0, x, s1);
    s1 = std::fma(-c.a1, y, std::fma(c.b1, x, s2));
    s2 = std::fma(-c.a2, y, c.b2 * x);
#else
    const double y = c.b0 * x + s1;
    s1 = s2 + c.b1 * x - c.a1 * y;
    s2 = c.b2 * x - c.a2 * y;
#endif
    return y;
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

}  // namespace biquadkernel

#if VELTRA_BIQUAD_FUSED
#include "dsp/digital/BiquadKernelNeon.h"
#elif defined(__SSE2__)
#include "dsp/digital/BiquadKernelSse2.h"
#else
#include "dsp/digital/BiquadKernelScalar.h"
#endif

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

// `count` sections in order over `frames` frames of two float channels in
// place: each sample taken as loadStereoFrames takes it, filtered as
// runBiquadChain filters it, and rounded as storeStereoFrames rounds it. On
// aarch64 (chains of up to twelve sections) the frames go from the floats
// straight into the registers of the sections and back; elsewhere they pass
// through a double buffer.
inline void runBiquadChainOnChannels(const SectionSlot* slots, int count, float* left, float* right,
                                     int frames) noexcept {
#if VELTRA_BIQUAD_FUSED
    if (count <= biquadkernel::kMaxChannelChain) {
        if (frames >= 1) biquadkernel::runChainOnChannels(slots, count, left, right, frames);
        return;
    }
#endif
    constexpr int kBufferFrames = framing::kChunkFrames;
    for (int n = 0; n < frames; n += kBufferFrames) {
        const int run = frames - n < kBufferFrames ? frames - n : kBufferFrames;
        alignas(16) double work[2 * kBufferFrames];
        loadStereoFrames(left + n, right + n, run, work);
        runBiquadChain(slots, count, work, work, run);
        storeStereoFrames(work, run, left + n, right + n);
    }
}

// Where the chain runs in registers straight from the float channels
// (aarch64), two transitions go the same way: a control interval in which
// bands ramp, and the rest of the chain after a Low Cut that crossfades.
// Elsewhere the Digital section keeps its double buffer for them.
inline constexpr bool kTransitionsRunOnChannels = VELTRA_BIQUAD_FUSED != 0;
// The frames of such a ramping interval: one coefficient ramp.
inline constexpr int kRampChunkFrames = framing::kRampFrames;

// kRampChunkFrames frames of the two float channels in place through `count`
// sections in order; a section with ramps[k] set ramps over exactly these
// frames (its counter at kRampChunkFrames), as runRampingSection would ramp it.
inline void runBiquadChunkWithRamps(const SectionSlot* slots, const RampingSlot* const* ramps, int count,
                                    float* left, float* right) noexcept {
#if VELTRA_BIQUAD_FUSED
    static_assert(biquadkernel::kChunkFrames == kRampChunkFrames);
    biquadkernel::runChunkWithRamps(slots, ramps, count, left, right);
#else
    (void)slots, (void)ramps, (void)count, (void)left, (void)right;
#endif
}

// `count` sections from interleaved double frames to the two float channels,
// each value rounded as storeStereoFrames rounds it.
inline void runBiquadChainToChannels(const SectionSlot* slots, int count, const double* in, float* left, float* right,
                                     int frames) noexcept {
#if VELTRA_BIQUAD_FUSED
    if (frames >= 1) biquadkernel::runChainToChannels(slots, count, biquadkernel::DoubleFrames{in}, left, right, frames);
#else
    (void)slots, (void)count, (void)in, (void)left, (void)right, (void)frames;
#endif
}

// One ramping section over `count` frames in place.
inline void runRampingSection(const RampingSlot& ramp, double* frames, int count) noexcept {
    if (count < 1) return;
    biquadkernel::runRamp(ramp, frames, count);
}
