#include "DetMath.h"

#include <cmath>

namespace det {

namespace {

// pi/2 in two parts: the first has trailing zero bits, so n * kHalfPiHi is
// exact for the small n the generator needs.
constexpr Real kHalfPiHi = 1.5707963267341256141662597656250L;
constexpr Real kHalfPiLo = 1.5707963267948966192313216916397514L - kHalfPiHi;
constexpr Real kLn2Hi = 0.693147180554824322462081909179687500L;
constexpr Real kLn2Lo = kLn2 - kLn2Hi;

Real roundToInteger(Real x) {
    // Round half away from zero; only basic arithmetic and a conversion.
    const long long n = static_cast<long long>(x < 0 ? x - 0.5L : x + 0.5L);
    return static_cast<Real>(n);
}

// Taylor series of sin and cos on |r| <= pi/4.
Real sinSeries(Real r) {
    const Real r2 = r * r;
    Real term = r;
    Real sum = r;
    for (int k = 1; k < 14; ++k) {
        term *= -r2 / static_cast<Real>((2 * k) * (2 * k + 1));
        sum += term;
    }
    return sum;
}

Real cosSeries(Real r) {
    const Real r2 = r * r;
    Real term = 1.0L;
    Real sum = 1.0L;
    for (int k = 1; k < 14; ++k) {
        term *= -r2 / static_cast<Real>((2 * k - 1) * (2 * k));
        sum += term;
    }
    return sum;
}

}  // namespace

Real exp(Real x) {
    const Real n = roundToInteger(x / kLn2);
    const Real r = (x - n * kLn2Hi) - n * kLn2Lo;  // |r| <= ln2 / 2
    Real term = 1.0L;
    Real sum = 1.0L;
    for (int k = 1; k < 24; ++k) {
        term *= r / static_cast<Real>(k);
        sum += term;
    }
    return std::ldexp(sum, static_cast<int>(n));  // exact scaling by 2^n
}

Real log(Real x) {
    int e = 0;
    Real m = std::frexp(x, &e);  // exact: x = m * 2^e, 0.5 <= m < 1
    if (m < 0.70710678118654752440L) {
        m *= 2.0L;
        e -= 1;
    }
    // log m = 2 atanh(t), |t| <= 0.172
    const Real t = (m - 1.0L) / (m + 1.0L);
    const Real t2 = t * t;
    Real power = t;
    Real sum = t;
    for (int k = 3; k < 60; k += 2) {
        power *= t2;
        sum += power / static_cast<Real>(k);
    }
    const Real ex = static_cast<Real>(e);
    return (2.0L * sum + ex * kLn2Lo) + ex * kLn2Hi;
}

Real sin(Real x) {
    const Real n = roundToInteger(x / (kPi / 2.0L));
    const Real r = (x - n * kHalfPiHi) - n * kHalfPiLo;
    const long long quadrant = static_cast<long long>(n) & 3;
    switch (quadrant) {
        case 0: return sinSeries(r);
        case 1: return cosSeries(r);
        case 2: return -sinSeries(r);
        default: return -cosSeries(r);
    }
}

Real cos(Real x) {
    const Real n = roundToInteger(x / (kPi / 2.0L));
    const Real r = (x - n * kHalfPiHi) - n * kHalfPiLo;
    const long long quadrant = static_cast<long long>(n) & 3;
    switch (quadrant) {
        case 0: return cosSeries(r);
        case 1: return -sinSeries(r);
        case 2: return -cosSeries(r);
        default: return sinSeries(r);
    }
}

Real atan(Real x) {
    if (x < 0) return -atan(-x);
    if (x > 1.0L) return kPi / 2.0L - atan(1.0L / x);
    // Two halvings, atan(x) = 2 atan(x / (1 + sqrt(1 + x^2))), bring x below
    // tan(pi/16) ~ 0.2, where the series converges fast.
    Real t = x;
    for (int k = 0; k < 2; ++k) t = t / (1.0L + std::sqrt(1.0L + t * t));
    const Real t2 = t * t;
    Real power = t;
    Real sum = t;
    for (int k = 3; k < 60; k += 2) {
        power *= -t2;
        sum += power / static_cast<Real>(k);
    }
    return 4.0L * sum;
}

Real atan2(Real y, Real x) {
    if (x > 0) return atan(y / x);
    if (x < 0) return y >= 0 ? atan(y / x) + kPi : atan(y / x) - kPi;
    return y > 0 ? kPi / 2.0L : (y < 0 ? -kPi / 2.0L : 0.0L);
}

Real acos(Real x) { return atan2(std::sqrt((1.0L - x) * (1.0L + x)), x); }

}  // namespace det
