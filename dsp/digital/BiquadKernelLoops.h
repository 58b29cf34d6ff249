// The loops of the biquad kernel's layouts: over the frames of a run or the
// sections of a pass, from `from` to `to`. Where both ends are compile-time
// constants (a chunk of frames held in registers, a pass of K sections) the
// loop is unrolled, as a run of frames in registers needs: each frame has to
// be a register of its own; where either end is known only at run time (the
// frames after the last chunk, a ramp's remaining steps) it is a plain loop,
// which an unrolling pragma on a shared body would have unrolled as well.
//
// Included by the layouts, after StereoBiquadKernel.h's ramp rule.
#pragma once

#include <type_traits>

namespace veltra {

// A loop body, always inlined (sixteen calls of one body would otherwise
// be calls).
#define VELTRA_KERNEL_BODY __attribute__((always_inline))

namespace biquadkernel {

// A count the compiler knows.
template <int N>
using Count = std::integral_constant<int, N>;

// The most iterations a range of compile-time ends unrolls: a chunk of
// frames in registers (16 at most, one more for a pair of sections one frame
// apart) or the sections of a chain (12 at most).
inline constexpr int kMaxUnrolled = 32;

// body(i) for i = from .. to - 1, in order. Without the pragma the loops
// over a chunk stay loops and its frames go to memory: Digital six bands at
// 512-frame blocks measured 193.2 against 127.0 instructions per frame on
// aarch64, 311.6 against 286.1 on armhf with 16 double registers.
template <int From, int To, typename Body>
__attribute__((always_inline)) inline void forRange(Count<From>, Count<To>, Body&& body) noexcept {
    static_assert(From <= To && To - From <= kMaxUnrolled);
#pragma GCC unroll kMaxUnrolled
    for (int i = From; i < To; ++i) body(i);
}

template <typename Body>
__attribute__((always_inline)) inline void forRange(int from, int to, Body&& body) noexcept {
    for (int i = from; i < to; ++i) body(i);
}

// A whole ramp's plan (kWholeRamp, StereoBiquadKernel.h) as compile-time
// counts, so that the ramp's frames can stay in registers; a ramp body takes
// it or a RampPlan.
struct WholeRampPlan {
    static constexpr Count<kWholeRamp.adding> adding{};
    static constexpr bool lands = kWholeRamp.lands;
};

}  // namespace biquadkernel

}  // namespace veltra
