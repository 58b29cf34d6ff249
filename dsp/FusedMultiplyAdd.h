// Where the product fuses a multiply with an add (one rounding instead of
// two), and how. The build forbids the compiler to fuse on its own
// (-ffp-contract=off), so every fused operation is written out, through here.
//
// Double-precision steps (the filters' steps, the crossfade weights, the
// curve's smoother): fused on aarch64, where every core has the instruction,
// so a step is one instruction; on x86_64 (the SSE2 baseline has none) and
// armhf (VFPv3 has none) the product and the sum are each rounded. That is a
// decision about each target's output, not a reading of the compiler's
// flags: an x86_64 build with -mfma or an armhf build for VFPv4 still rounds
// twice, so every build of a target gives the same bits. multiplyAdd and
// multiplySubtract are those steps; kFusedSteps (and VELTRA_FUSED_STEPS for
// the preprocessor) says which kind a target has.
//
// Single-precision rules that are defined with one rounding (the Power
// crossfade, the stepped-position rule, a knob's plain value):
// fusedMultiplyAdd, fused on every target. Where the core has the
// instruction (aarch64) the compiler emits it. Elsewhere std::fmaf would be
// a library call per sample (a software routine on 32-bit ARM with VFPv3; on
// baseline x86_64 a call that picks the instruction at load time), so the
// result is worked out exactly in a few double-precision operations instead:
// the product of two floats is exact in a double; the sum is rounded to odd
// (when it is inexact and its last bit is even, it moves to the odd
// neighbour on the side of the exact sum); rounding that to float then gives
// the correctly rounded a * b + c, because a double carries more than two
// bits more than a float.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>

namespace veltra {

#if defined(__aarch64__)
#define VELTRA_FUSED_STEPS 1
#else
#define VELTRA_FUSED_STEPS 0
#endif

inline constexpr bool kFusedSteps = VELTRA_FUSED_STEPS != 0;

// a b + c, one step of the target's arithmetic.
inline double multiplyAdd(double a, double b, double c) noexcept {
#if VELTRA_FUSED_STEPS
    return std::fma(a, b, c);
#else
    return a * b + c;
#endif
}

// c - a b, one step of the target's arithmetic.
inline double multiplySubtract(double a, double b, double c) noexcept {
#if VELTRA_FUSED_STEPS
    return std::fma(-a, b, c);
#else
    return c - a * b;
#endif
}

inline float fusedMultiplyAddByRoundToOdd(float a, float b, float c) noexcept {
    const double p = static_cast<double>(a) * static_cast<double>(b);
    const double q = static_cast<double>(c);
    double s = p + q;
    // The exact error of s (two-sum; NaN when an operand is infinite or NaN,
    // and then s is already the answer).
    const double pInSum = s - q;
    const double qInSum = s - pInSum;
    const double error = (p - pInSum) + (q - qInSum);
    std::uint64_t bits;
    std::memcpy(&bits, &s, sizeof bits);
    if ((error > 0.0 || error < 0.0) && (bits & 1u) == 0) {
        // Away from zero when the exact sum lies beyond s, else towards it.
        bits = (error > 0.0) == (s > 0.0) ? bits + 1u : bits - 1u;
        std::memcpy(&s, &bits, sizeof s);
    }
    return static_cast<float>(s);
}

// a b + c in single precision, rounded once, on every target.
inline float fusedMultiplyAdd(float a, float b, float c) noexcept {
#if VELTRA_FUSED_STEPS
    return std::fmaf(a, b, c);
#else
    return fusedMultiplyAddByRoundToOdd(a, b, c);
#endif
}

}  // namespace veltra
