// a * b + c in single precision with one rounding: the fused multiply-add
// that the Power crossfade and the stepped-position rule are defined with.
// Where the core has the instruction (aarch64) the compiler emits it.
// Elsewhere std::fmaf is a library call per sample (a software routine on
// 32-bit ARM with VFPv3; on baseline x86_64 a call that picks the instruction
// at load time), so the result is worked out exactly in a few double-precision
// operations instead: the product of two floats is exact in a double; the sum is
// rounded to odd (when it is inexact and its last bit is even, it moves to
// the odd neighbour on the side of the exact sum); rounding that to float
// then gives the correctly rounded a * b + c, because a double carries more
// than two bits more than a float.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>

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

inline float fusedMultiplyAdd(float a, float b, float c) noexcept {
#if defined(__FP_FAST_FMAF)
    return std::fmaf(a, b, c);
#else
    return fusedMultiplyAddByRoundToOdd(a, b, c);
#endif
}
