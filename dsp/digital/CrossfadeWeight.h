// The raised-cosine weight of the old cascade during a cut crossfade,
// 0.5 - 0.5 cos(pi counter / length), without a call to the math library:
// it is computed once per frame while a fade runs. It equals
// sin^2(theta) with theta = (pi / 2) counter / length; for the first half of
// the counters that is taken directly, for the second half as
// 1 - sin^2(pi / 2 - theta), so the sine is only needed up to pi / 4, where
// its Taylor series up to theta^15 is exact to 5e-17. The weights stay
// within 1e-15 of the formula, are exactly 1 at counter = length and 0 at 0,
// and depend on counter and length alone, so they do not depend on how the
// frames are split into runs.
#pragma once

#include <cstdint>

inline double cutCrossfadeWeight(std::int32_t counter, std::int32_t length) noexcept {
    constexpr double kHalfPi = 1.5707963267948966;
    const bool upperHalf = 2 * counter > length;
    const std::int32_t distance = upperHalf ? length - counter : counter;
    const double theta = static_cast<double>(distance) * (kHalfPi / static_cast<double>(length));
    const double z = theta * theta;
    // 1/1! - z/3! + z^2/5! - ... - z^7/15!, by Horner.
    double sum = -1.0 / 1307674368000.0;
    sum = sum * z + 1.0 / 6227020800.0;
    sum = sum * z - 1.0 / 39916800.0;
    sum = sum * z + 1.0 / 362880.0;
    sum = sum * z - 1.0 / 5040.0;
    sum = sum * z + 1.0 / 120.0;
    sum = sum * z - 1.0 / 6.0;
    sum = sum * z + 1.0;
    const double sine = theta * sum;
    const double squared = sine * sine;
    return upperHalf ? 1.0 - squared : squared;
}
