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
// Every entry point below has a generic form (BiquadKernelGeneric.h),
// written plainly from biquadStep and compiled on every target, and the
// target's layout of the frames in registers (one header each):
// BiquadKernelNeon.h (aarch64), BiquadKernelSse2.h (x86_64) and
// BiquadKernelScalar.h (32-bit ARM with 16 or 32 double registers, chosen at
// load, and any other target). The entry points over the float channels also
// have a composed form, the layout's passes over doubles through a buffer.
// Each entry point takes, on each target, the form measured cheapest
// (kForms); the kernel test compares every form with the generic one.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "dsp/DoublePair.h"
#include "dsp/Framing.h"
#include "dsp/FusedMultiplyAdd.h"
#include "dsp/digital/Biquad.h"
#include "dsp/digital/CrossfadeWeight.h"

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

// A cut crossfading from its previous cascade to its current one: the
// current cascade's output y and the previous one's, old, blend as
// y + (old - y) w, with w the raised-cosine weight at `counter` of a fade
// shaped as `shape` says (CrossfadeWeight.h), one counter less each frame;
// after `counter` frames the current cascade runs alone and the previous one
// no longer runs.
struct CrossfadingCascades {
    BiquadSection* previous;
    int previousCount;
    BiquadSection* current;
    int currentCount;
    std::int32_t counter;
    const CutCrossfadeShape* shape;
};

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

#include "dsp/digital/BiquadKernelGeneric.h"

namespace veltra {

namespace biquadkernel {

// The frames a vector conversion loop leaves over, from `from` on: the
// generic conversions.
inline void loadFiniteTail(const float* left, const float* right, int from, int frames, double* out) noexcept {
    generic::loadFinite(left + from, right + from, frames - from, out + 2 * from);
}

inline void storeRoundedTail(const double* in, int from, int frames, float* left, float* right) noexcept {
    generic::storeRounded(in + 2 * from, frames - from, left + from, right + from);
}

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

namespace biquadkernel {

// The target's layout under the entry points' own names: the passes over
// doubles (a chain as passes of up to kMaxPass sections), the ramp and the
// conversions on every target, and where the layout has them its own
// versions over the float channels.
namespace layout {

template <typename Sections>
VELTRA_KERNEL_INLINE void chain(Sections sections, int count, const double* in, double* out, int frames) noexcept {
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

inline void ramp(const RampingSlot& ramp, double* frames, int count) noexcept {
    if (count > 0) runRamp(ramp, frames, count);
}

inline void loadFinite(const float* left, const float* right, int frames, double* out) noexcept {
    biquadkernel::loadFinite(left, right, frames, out);
}

inline void storeRounded(const double* in, int frames, float* left, float* right) noexcept {
    biquadkernel::storeRounded(in, frames, left, right);
}

#if VELTRA_KERNEL_CUT_FADE
// Frames all within the fade (frames <= fade.counter).
inline void cutFadeToChannels(const CrossfadingCascades& fade, const SectionSlot* slots, int count, float* left,
                              float* right, int frames) noexcept {
    runCutFade(fade, slots, count, left, right, frames);
}
#endif

#if VELTRA_KERNEL_CHANNEL_CHAINS
inline void chainOnChannels(const SectionSlot* slots, int count, float* left, float* right, int frames) noexcept {
    runChainOnChannels(slots, count, left, right, frames);
}

inline void chainToChannels(const SectionSlot* slots, int count, const double* in, float* left, float* right,
                            int frames) noexcept {
    runChainToChannels(slots, count, DoubleFrames{in}, left, right, frames);
}

inline void chunkWithRamps(const SectionSlot* slots, const RampingSlot* const* ramps, int count, float* left,
                           float* right) noexcept {
    static_assert(kChunkFrames == kWholeRampFrames);
    runChunkWithRamps(slots, ramps, count, left, right);
}
#endif

}  // namespace layout

// The forms an entry point can take: the generic one (BiquadKernelGeneric.h,
// every target), the composed one (the entry points over the float channels
// built from the passes over doubles and the conversions, through a double
// buffer) or the layout's own.
enum class Form { generic, composed, layout };

struct Forms {
    Form chain;       // runBiquadChain over slots
    Form arrayChain;  // runBiquadChain over an array, with its input copy
    Form ramp;        // runRampingSection
    Form load;        // loadStereoFrames
    Form store;       // storeStereoFrames
    Form onChannels;  // runBiquadChainOnChannels
    Form toChannels;  // runBiquadChainToChannels
    Form withRamps;   // runBiquadChunkWithRamps
    Form cutFade;     // runCutFadeToChannels
};

// Each target's choice, made at build time (on armhf the layout then picks
// its 16- or 32-register code at load). A layout's form, or the composed
// one, is chosen only where it counts fewer instructions than the generic
// form: tools/instruction-count/kernel_counts.py counts every form under
// qemu (armhf on a 32- and a 16-register core) and fails when the one chosen
// counts more than another by over 1 %; its table is in docs/performance.md,
// "The biquad kernel's entry points".
#if defined(__aarch64__) && defined(__ARM_NEON)
inline constexpr Forms kForms = {
    .chain = Form::layout,
    .arrayChain = Form::layout,
    .ramp = Form::layout,
    .load = Form::layout,
    // The compiler's vector loop of the generic store equals the layout's
    // at 64 frames and is cheaper at the lengths of a control interval.
    .store = Form::generic,
    .onChannels = Form::layout,
    .toChannels = Form::layout,
    .withRamps = Form::layout,
    .cutFade = Form::composed,
};
#elif defined(__SSE2__)
inline constexpr Forms kForms = {
    .chain = Form::layout,
    .arrayChain = Form::layout,
    .ramp = Form::layout,
    .load = Form::layout,
    .store = Form::layout,
    .onChannels = Form::composed,
    .toChannels = Form::composed,
    .withRamps = Form::composed,
    .cutFade = Form::composed,
};
#else
// armhf, and any other target.
inline constexpr Forms kForms = {
    .chain = Form::layout,
    .arrayChain = Form::layout,
    .ramp = Form::layout,
    // The layout's load first looks for a bad sample, which costs more than
    // the generic load's test per sample here.
    .load = Form::generic,
    .store = Form::layout,
    .onChannels = Form::layout,
    .toChannels = Form::layout,
    .withRamps = Form::layout,
    .cutFade = Form::layout,
};
#endif

// Only the entry points over the channels have a composed form, and only a
// layout with its own versions of them can be chosen for them.
static_assert(kForms.chain != Form::composed && kForms.arrayChain != Form::composed &&
              kForms.ramp != Form::composed && kForms.load != Form::composed && kForms.store != Form::composed);
static_assert(VELTRA_KERNEL_CHANNEL_CHAINS || (kForms.onChannels != Form::layout &&
                                               kForms.toChannels != Form::layout &&
                                               kForms.withRamps != Form::layout));
static_assert(VELTRA_KERNEL_CUT_FADE || kForms.cutFade != Form::layout);

}  // namespace biquadkernel

// Two float channels to interleaved double frames, with every sample that is
// not finite (NaN, infinity) taken as 0: one bad sample from a host would
// otherwise stay in every filter's state.
inline void loadStereoFrames(const float* left, const float* right, int frames, double* out) noexcept {
    using namespace biquadkernel;
    if constexpr (kForms.load == Form::generic)
        generic::loadFinite(left, right, frames, out);
    else
        layout::loadFinite(left, right, frames, out);
}

// Interleaved double frames back to two float channels, each value rounded to
// the nearest float.
inline void storeStereoFrames(const double* in, int frames, float* left, float* right) noexcept {
    using namespace biquadkernel;
    if constexpr (kForms.store == Form::generic)
        generic::storeRounded(in, frames, left, right);
    else
        layout::storeRounded(in, frames, left, right);
}

// `count` sections in order over `frames` interleaved stereo frames from `in`
// to `out`, which may be the same buffer (and are otherwise disjoint).
inline void runBiquadChain(const SectionSlot* slots, int count, const double* in, double* out,
                           int frames) noexcept {
    using namespace biquadkernel;
    if constexpr (kForms.chain == Form::generic)
        generic::chain(SlotList{slots}, count, in, out, frames);
    else
        layout::chain(SlotList{slots}, count, in, out, frames);
}

// The same for `count` sections stored one after the other. With `inputCopy`,
// the input frames are also written there (disjoint from both buffers) as
// the first pass reads them: a copy that costs a store per value.
inline void runBiquadChain(BiquadSection* sections, int count, const double* in, double* out, int frames,
                           double* inputCopy = nullptr) noexcept {
    using namespace biquadkernel;
    if constexpr (kForms.arrayChain == Form::generic)
        generic::chain(SectionArray{sections, inputCopy}, count, in, out, frames);
    else
        layout::chain(SectionArray{sections, inputCopy}, count, in, out, frames);
}

// One ramping section over `count` frames in place.
inline void runRampingSection(const RampingSlot& ramp, double* frames, int count) noexcept {
    using namespace biquadkernel;
    if constexpr (kForms.ramp == Form::generic)
        generic::ramp(ramp, frames, count);
    else
        layout::ramp(ramp, frames, count);
}

// The entry points over the float channels below take chains of 0 to
// kMaxChannelChain sections (the Digital section's, which its own
// static_assert keeps within it). Any other count is refused: they return
// false and touch nothing, so a chain that outgrows them cannot lose its last
// sections.
VELTRA_KERNEL_INLINE bool channelChainFits(int count) noexcept {
    return count >= 0 && count <= biquadkernel::kMaxChannelChain;
}

// The frames of a ramping interval: one whole coefficient ramp.
inline constexpr int kRampChunkFrames = biquadkernel::kWholeRampFrames;

namespace biquadkernel::composed {

// Each entry point over the float channels from the target's passes over
// doubles (runBiquadChain, runRampingSection) and the conversions at the
// ends, a chunk at a time through a buffer of doubles.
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
    alignas(16) double work[2 * kRampChunkFrames];
    loadStereoFrames(left, right, kRampChunkFrames, work);
    for (int k = 0; k < count;) {
        if (ramps[k] != nullptr) {
            runRampingSection(*ramps[k], work, kRampChunkFrames);
            ++k;
            continue;
        }
        int end = k + 1;
        while (end < count && ramps[end] == nullptr) ++end;
        runBiquadChain(slots + k, end - k, work, work, kRampChunkFrames);
        k = end;
    }
    storeStereoFrames(work, kRampChunkFrames, left, right);
}

}  // namespace biquadkernel::composed

// `count` sections in order over `frames` frames of two float channels in
// place: each sample taken as loadStereoFrames takes it, filtered as
// runBiquadChain filters it, and rounded as storeStereoFrames rounds it.
inline bool runBiquadChainOnChannels(const SectionSlot* slots, int count, float* left, float* right,
                                     int frames) noexcept {
    using namespace biquadkernel;
    if (!channelChainFits(count)) return false;
    if (frames < 1) return true;
    if constexpr (kForms.onChannels == Form::generic)
        generic::chainOnChannels(slots, count, left, right, frames);
    else if constexpr (kForms.onChannels == Form::composed)
        composed::chainOnChannels(slots, count, left, right, frames);
#if VELTRA_KERNEL_CHANNEL_CHAINS
    else
        layout::chainOnChannels(slots, count, left, right, frames);
#endif
    return true;
}

// kRampChunkFrames frames of the two float channels in place through `count`
// sections in order; a section with ramps[k] set ramps over exactly these
// frames (its counter at kRampChunkFrames), as runRampingSection would ramp
// it, and the others run as runBiquadChain runs them.
inline bool runBiquadChunkWithRamps(const SectionSlot* slots, const RampingSlot* const* ramps, int count,
                                    float* left, float* right) noexcept {
    using namespace biquadkernel;
    if (!channelChainFits(count)) return false;
    if constexpr (kForms.withRamps == Form::generic)
        generic::chunkWithRamps(slots, ramps, count, left, right);
    else if constexpr (kForms.withRamps == Form::composed)
        composed::chunkWithRamps(slots, ramps, count, left, right);
#if VELTRA_KERNEL_CHANNEL_CHAINS
    else
        layout::chunkWithRamps(slots, ramps, count, left, right);
#endif
    return true;
}

// `count` sections from interleaved double frames to the two float channels,
// each value rounded as storeStereoFrames rounds it.
inline bool runBiquadChainToChannels(const SectionSlot* slots, int count, const double* in, float* left,
                                     float* right, int frames) noexcept {
    using namespace biquadkernel;
    if (!channelChainFits(count)) return false;
    if (frames < 1) return true;
    if constexpr (kForms.toChannels == Form::generic)
        generic::chainToChannels(slots, count, in, left, right, frames);
    else if constexpr (kForms.toChannels == Form::composed)
        composed::chainToChannels(slots, count, in, left, right, frames);
#if VELTRA_KERNEL_CHANNEL_CHAINS
    else
        layout::chainToChannels(slots, count, in, left, right, frames);
#endif
    return true;
}

namespace biquadkernel::composed {

// A crossfading cut's cascades in the buffer of doubles, the previous one
// into a buffer of its own, blended frame by frame as the weights come, then
// the rest of the chain from the buffer to the channels. Always inlined: as
// a call of its own it measured 0.5 instructions per frame dearer in a Low
// Cut crossfade with 16 registers.
VELTRA_KERNEL_INLINE void cutFadeToChannels(const CrossfadingCascades& fade, const SectionSlot* slots, int count,
                                             float* left, float* right, int frames) noexcept {
    for (int n = 0; n < frames; n += kBufferFrames) {
        const int run = frames - n < kBufferFrames ? frames - n : kBufferFrames;
        alignas(16) double work[2 * kBufferFrames];
        loadStereoFrames(left + n, right + n, run, work);
        const std::int32_t counter = fade.counter - n;
        const int fadeFrames = counter < 1 ? 0 : (counter < run ? static_cast<int>(counter) : run);
        alignas(16) double old[2 * kBufferFrames];
        runBiquadChain(fade.previous, fade.previousCount, work, old, fadeFrames);
        runBiquadChain(fade.current, fade.currentCount, work, work, run);
        // Each frame as the weight comes: y + (old - y) w on both channels.
        if (fadeFrames > 0)
            forEachCutCrossfadeWeight(counter, *fade.shape, fadeFrames, [&work, &old](int i, double weight) noexcept {
                const DoublePair y = DoublePair::load(work + 2 * i);
                (y + (DoublePair::load(old + 2 * i) - y) * DoublePair::splat(weight)).store(work + 2 * i);
            });
        runBiquadChainToChannels(slots, count, work, left + n, right + n, run);
    }
}

}  // namespace biquadkernel::composed

// A crossfading cut (CrossfadingCascades) and then `count` sections in
// order over `frames` frames of the two float channels in place: each sample
// taken as loadStereoFrames takes it, through both cascades as
// runBiquadChain runs them, blended, through the sections as
// runBiquadChainToChannels runs them, and rounded. The fade's counter is
// left to the caller.
inline bool runCutFadeToChannels(const CrossfadingCascades& fade, const SectionSlot* slots, int count, float* left,
                                 float* right, int frames) noexcept {
    using namespace biquadkernel;
    if (!channelChainFits(count)) return false;
    if (frames < 1) return true;
    if constexpr (kForms.cutFade == Form::generic) {
        generic::cutFadeToChannels(fade, slots, count, left, right, frames);
    } else if constexpr (kForms.cutFade == Form::composed) {
        composed::cutFadeToChannels(fade, slots, count, left, right, frames);
    } else {
#if VELTRA_KERNEL_CUT_FADE
        // The layout takes frames within the fade; a fade that ends among
        // them goes through the buffer.
        if (fade.counter >= frames)
            layout::cutFadeToChannels(fade, slots, count, left, right, frames);
        else
            composed::cutFadeToChannels(fade, slots, count, left, right, frames);
#endif
    }
    return true;
}

// Whether the Digital section sends its transitions (a ramping interval, the
// chain after a crossfading Low Cut) through the two entry points above or
// keeps them in its own double buffer: the layout's measured choice.
inline constexpr bool kTransitionsRunOnChannels = biquadkernel::kChannelTransitionsPay;

}  // namespace veltra
