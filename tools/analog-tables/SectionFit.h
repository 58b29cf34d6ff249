// Discretising one analog section (or a small group of them) into biquads
// that keep the analog magnitude: poles mapped with z = exp(s / fs), the
// numerator fitted so that |B|^2 / |A|^2 follows the analog |H|^2 up to
// 20 kHz. |B|^2 is handled as a polynomial in phi = sin^2(w / 2): a biquad
// numerator gives a quadratic, and that form stays well conditioned at the
// lowest frequencies, where cos(kw) forms cancel.
#pragma once

#include "DetMath.h"

#include <vector>

namespace gen {

using det::Real;

struct Complex {
    Real re = 0;
    Real im = 0;
};

Complex operator+(Complex a, Complex b);
Complex operator-(Complex a, Complex b);
Complex operator*(Complex a, Complex b);
Complex operator/(Complex a, Complex b);
Real norm(Complex a);  // |a|^2
Complex complexSqrt(Complex a);

// One stored biquad stage, in the table's field order.
struct Stage {
    double b0 = 1.0;
    double b1 = 0.0;
    double b2 = 0.0;
    double a1 = 0.0;
    double a2 = 0.0;
};

// phi = sin^2(pi f / fs)
Real phiOf(Real frequency, Real sampleRate);

// |1 + c1 z^-1 + c2 z^-2|^2 on the unit circle, as a function of phi.
Real quadraticPower(Real c0, Real c1, Real c2, Real phi);

// Digital denominator (1, a1, a2) for one analog pole pair or one or two real
// analog poles (rad/s), rounded to the stored doubles.
Stage denominatorForPair(Complex pole, Real sampleRate);
Stage denominatorForReals(const std::vector<Real>& poles, Real sampleRate);

// Frequencies the numerators are fitted on: a log grid 5 Hz - 20 kHz with
// weight 1 and a few points from 20 kHz to just below Nyquist with weight
// 0.05, so the response above the audio band stays tame without being
// dictated.
struct FitGrid {
    Real sampleRate = 0;
    std::vector<Real> frequency;
    std::vector<Real> phi;
    std::vector<Real> weight;
};
FitGrid makeFitGrid(Real sampleRate, Real highWeight = 0.05L);

// P(phi) must equal `power` exactly at `phi`.
struct Constraint {
    Real phi = 0;
    Real power = 0;
};

enum class FitMode { LeastSquares, Minimax };

// Coefficients c[0..degree] of P(phi) = sum c_k phi^k fitted to target[i]
// (the analog power times the digital denominator power at grid point i) in
// relative error, with the constraints met exactly. Minimax refines a least
// squares start when one degree of freedom is left. Returns an empty vector
// if no positive P was found.
std::vector<Real> fitPowerPolynomial(const FitGrid& grid, const std::vector<Real>& target, int degree,
                                     const std::vector<Constraint>& constraints, FitMode mode);

// Numerator B(z^-1) (degree + 1 coefficients, b0 > 0) with |B|^2 = P and all
// zeros inside the unit circle. P must be positive on 0 <= phi <= 1. The
// zeros are grouped for stages: conjugate pairs first, then real zeros in
// ascending order, two per stage.
struct Factorisation {
    Real gain = 0;                  // b0
    std::vector<Complex> zeros;     // in stage order, pairs adjacent
    bool ok = false;
};
Factorisation minimumPhaseFactor(const std::vector<Real>& p);

// Monic quadratic (1, c1, c2) in z^-1 with the two zeros given.
void monicFromZeros(Complex z1, Complex z2, Real& c1, Real& c2);

// Largest zero radius of 1 + c1 z^-1 + c2 z^-2.
Real rootRadius(Real c1, Real c2);

}  // namespace gen
