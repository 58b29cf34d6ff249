// Counts of the Digital section's audio paths by chain length, read with gcov.
//
// Only the gcov build of scripts/path-counts.sh uses this header
// (VELTRA_DIGITAL_PATH_COUNTS, tests/dsp/digital/CMakeLists.txt): it is
// force-included ahead of the section's source, includes the kernel, then
// renames the section's calls of the kernel's entry points to the wrappers
// below. Each wrapper calls ran<Path, Length>() once and then the entry point
// with the same arguments, so the section computes exactly what it does in the
// product. gcov counts every instantiation of ran<> on its own: its counts are
// the calls of each path at each chain length. The product itself is not
// touched and the release build never sees this file.
//
// To adjust when the kernel changes: a renamed entry point is one #define at
// the end; a moved length argument is the index given to countAndCall.
#pragma once

#include <algorithm>
#include <cstddef>
#include <tuple>
#include <type_traits>
#include <utility>

#include "dsp/digital/Biquad.h"
#include "dsp/digital/DigitalBands.h"
#include "dsp/digital/DigitalSection.h"
#include "dsp/digital/StereoBiquadKernel.h"

namespace veltra {}  // the product's names, whether or not they live in it

namespace sectionpaths {

using namespace veltra;

// The most sections a cut's cascade takes, from its preset table.
constexpr int mostSections(const DigitalCutRow& cut) noexcept {
    unsigned order = 0;
    for (const CutPreset& preset : cut.presets) order = std::max(order, preset.order);
    return static_cast<int>((order + 1) / 2);
}

inline constexpr int kLowCutMost = mostSections(kDigitalCuts[DigitalCut::Low]);
inline constexpr int kHighCutMost = mostSections(kDigitalCuts[DigitalCut::High]);
inline constexpr int kBands = DigitalSection::kBandCount;
static_assert(kLowCutMost + kBands + kHighCutMost <= DigitalSection::kMaxChainSections);

// Each path: the chain lengths the section can give it (every one must run),
// and whether the layout sends the section's frames there at all.
//  - the gathered chain over the channels: never empty (with nothing in the
//    path the section leaves the channels alone);
struct ChainOnChannels {
    static constexpr int kShortest = 1, kLongest = kLowCutMost + kBands + kHighCutMost;
    static constexpr bool kTaken = true;
};
//  - a control interval with ramping bands in the channels: at least the
//    ramping band;
struct ChunkWithRamps {
    static constexpr int kShortest = 1, kLongest = kLowCutMost + kBands + kHighCutMost;
    static constexpr bool kTaken = kTransitionsRunOnChannels;
};
//  - the chain after a crossfading Low Cut, from its buffer: the bands and the
//    High Cut;
struct ChainToChannels {
    static constexpr int kShortest = 0, kLongest = kBands + kHighCutMost;
    static constexpr bool kTaken = kTransitionsRunOnChannels;
};
//  - a run of fixed sections in the double buffer, between a fading cut or a
//    ramping band and the ends; the whole chain in the chunks of a run after
//    a fade has ended in an earlier one;
struct BufferChain {
    static constexpr int kShortest = 0, kLongest = kLowCutMost + kBands + kHighCutMost;
    static constexpr bool kTaken = true;
};
//  - a crossfading cut's old and new cascades;
struct CascadeChain {
    static constexpr int kShortest = 0, kLongest = std::max(kLowCutMost, kHighCutMost);
    static constexpr bool kTaken = true;
};
//  - one ramping band in the double buffer.
struct RampingSection {
    static constexpr int kShortest = 1, kLongest = 1;
    static constexpr bool kTaken = true;
};

// A length outside the path's range (or any call of a path the layout does
// not take) counts here; the script fails when it is not zero.
inline constexpr int kOutside = -1;

template <typename Path, int Length>
__attribute__((noinline)) void ran() noexcept {
    __asm__ volatile("");
}

template <typename Path, int Length = Path::kShortest>
void count(int length) noexcept {
    if constexpr (!Path::kTaken || Length > Path::kLongest) {
        ran<Path, kOutside>();
    } else if (length == Length) {
        ran<Path, Length>();
    } else {
        count<Path, Length + 1>(length);
    }
}

template <std::size_t LengthArgument, typename... Arguments>
int lengthOf(const Arguments&... arguments) noexcept {
    return static_cast<int>(std::get<LengthArgument>(std::forward_as_tuple(arguments...)));
}

template <typename... A>
decltype(auto) chainOnChannels(A&&... a) noexcept {
    count<ChainOnChannels>(lengthOf<1>(a...));
    return runBiquadChainOnChannels(std::forward<A>(a)...);
}

template <typename... A>
decltype(auto) chunkWithRamps(A&&... a) noexcept {
    count<ChunkWithRamps>(lengthOf<2>(a...));
    return runBiquadChunkWithRamps(std::forward<A>(a)...);
}

template <typename... A>
decltype(auto) chainToChannels(A&&... a) noexcept {
    count<ChainToChannels>(lengthOf<1>(a...));
    return runBiquadChainToChannels(std::forward<A>(a)...);
}

// A crossfading Low Cut and the chain after it: the cut's old and new
// cascades, then the chain after it from the cascades' frames.
template <typename... A>
decltype(auto) cutFadeToChannels(const CrossfadingCascades& fade, A&&... a) noexcept {
    count<CascadeChain>(fade.previousCount);
    count<CascadeChain>(fade.currentCount);
    count<ChainToChannels>(lengthOf<1>(a...));
    return runCutFadeToChannels(fade, std::forward<A>(a)...);
}

// The section runs chains of its gathered slots and of a cut's stored array.
template <typename Sections, typename... A>
decltype(auto) chain(Sections&& sections, A&&... a) noexcept {
    using Path = std::conditional_t<std::is_same_v<std::decay_t<Sections>, BiquadSection*>, CascadeChain, BufferChain>;
    count<Path>(lengthOf<0>(a...));
    return runBiquadChain(std::forward<Sections>(sections), std::forward<A>(a)...);
}

template <typename... A>
decltype(auto) rampingSection(A&&... a) noexcept {
    count<RampingSection>(1);
    return runRampingSection(std::forward<A>(a)...);
}

}  // namespace sectionpaths

#define runBiquadChainOnChannels ::sectionpaths::chainOnChannels
#define runBiquadChunkWithRamps ::sectionpaths::chunkWithRamps
#define runBiquadChainToChannels ::sectionpaths::chainToChannels
#define runCutFadeToChannels ::sectionpaths::cutFadeToChannels
#define runBiquadChain ::sectionpaths::chain
#define runRampingSection ::sectionpaths::rampingSection
