// The raised-cosine weight of the old cascade during a cut crossfade,
// 0.5 - 0.5 cos(pi counter / length), without a call to the math library:
// it is computed once per frame while a fade runs. It equals
// sin^2(theta) with theta = (pi / 2) counter / length; for the first half of
// the counters that is taken directly, for the second half as
// 1 - sin^2(pi / 2 - theta), so the sine is only needed up to pi / 4, where
// its Taylor series up to theta^15 is exact to 5e-17. The weights stay
// within 1e-15 of the formula, are exactly 1 at counter = length and 0 at 0,
// and depend on counter and length alone, so they do not depend on how the
// frames are split into runs. Where the biquad kernel fuses its steps
// (aarch64), so does the polynomial.
#pragma once

#include <cmath>
#include <cstdint>

#include "dsp/digital/StereoBiquadKernel.h"

// a b + c: fused where the kernel fuses.
inline double weightMultiplyAdd(double a, double b, double c) noexcept {
#if VELTRA_BIQUAD_FUSED
    return std::fma(a, b, c);
#else
    return a * b + c;
#endif
}

inline double cutCrossfadeWeight(std::int32_t counter, std::int32_t length) noexcept {
    constexpr double kHalfPi = 1.5707963267948966;
    const bool upperHalf = 2 * counter > length;
    const std::int32_t distance = upperHalf ? length - counter : counter;
    const double theta = static_cast<double>(distance) * (kHalfPi / static_cast<double>(length));
    const double z = theta * theta;
    // 1/1! - z/3! + z^2/5! - ... - z^7/15!, by Horner.
    double sum = -1.0 / 1307674368000.0;
    sum = weightMultiplyAdd(sum, z, 1.0 / 6227020800.0);
    sum = weightMultiplyAdd(sum, z, -1.0 / 39916800.0);
    sum = weightMultiplyAdd(sum, z, 1.0 / 362880.0);
    sum = weightMultiplyAdd(sum, z, -1.0 / 5040.0);
    sum = weightMultiplyAdd(sum, z, 1.0 / 120.0);
    sum = weightMultiplyAdd(sum, z, -1.0 / 6.0);
    sum = weightMultiplyAdd(sum, z, 1.0);
    const double sine = theta * sum;
    const double squared = sine * sine;
    return upperHalf ? 1.0 - squared : squared;
}

// weights[n] = cutCrossfadeWeight(counter - n, length) for n < count, the
// same bits, two frames at a time where there are two-double vectors.
inline void cutCrossfadeWeights(std::int32_t counter, std::int32_t length, int count, double* weights) noexcept {
    int n = 0;
#if VELTRA_BIQUAD_FUSED
    const float64x2_t step = vdupq_n_f64(1.5707963267948966 / static_cast<double>(length));
    const int32x2_t lengths = vdup_n_s32(length);
    for (; n + 2 <= count; n += 2) {
        const int32x2_t counters = {counter - n, counter - n - 1};
        const uint32x2_t upper = vcgt_s32(vadd_s32(counters, counters), lengths);
        const int32x2_t distance = vbsl_s32(upper, vsub_s32(lengths, counters), counters);
        const float64x2_t theta = vmulq_f64(vcvtq_f64_s64(vmovl_s32(distance)), step);
        const float64x2_t z = vmulq_f64(theta, theta);
        float64x2_t sum = vdupq_n_f64(-1.0 / 1307674368000.0);
        sum = vfmaq_f64(vdupq_n_f64(1.0 / 6227020800.0), sum, z);
        sum = vfmaq_f64(vdupq_n_f64(-1.0 / 39916800.0), sum, z);
        sum = vfmaq_f64(vdupq_n_f64(1.0 / 362880.0), sum, z);
        sum = vfmaq_f64(vdupq_n_f64(-1.0 / 5040.0), sum, z);
        sum = vfmaq_f64(vdupq_n_f64(1.0 / 120.0), sum, z);
        sum = vfmaq_f64(vdupq_n_f64(-1.0 / 6.0), sum, z);
        sum = vfmaq_f64(vdupq_n_f64(1.0), sum, z);
        const float64x2_t sine = vmulq_f64(theta, sum);
        const float64x2_t squared = vmulq_f64(sine, sine);
        const uint64x2_t upperWide = vmovl_u32(upper);
        const uint64x2_t mask = vorrq_u64(upperWide, vshlq_n_u64(upperWide, 32));
        vst1q_f64(weights + n, vbslq_f64(mask, vsubq_f64(vdupq_n_f64(1.0), squared), squared));
    }
#endif
    for (; n < count; ++n) weights[n] = cutCrossfadeWeight(counter - n, length);
}
