/*
 * Turns analog poles and a target power curve into the parts of digital biquads. Denominators
 * follow directly from the mapped poles, while the numerator is first fitted as a power polynomial
 * in phi by fitPowerPolynomial. minimumPhaseFactor then solves that polynomial for zeros inside
 * the unit circle and a gain, and monicFromZeros turns each pair of zeros into stage coefficients.
 * Targets must be sampled on the same grid that is passed to the fit. An empty fit must not go on
 * to the factorisation, whose result counts only when ok is set.
 */
#include "SectionFit.h"

#include <Eigen/Dense>

#include <algorithm>
#include <cmath>

namespace gen {

Complex operator+(Complex a, Complex b) { return {a.re + b.re, a.im + b.im}; }
Complex operator-(Complex a, Complex b) { return {a.re - b.re, a.im - b.im}; }
Complex operator*(Complex a, Complex b) { return {a.re * b.re - a.im * b.im, a.re * b.im + a.im * b.re}; }
Complex operator/(Complex a, Complex b) {
    // Multiplying by the conjugate of b makes the divisor real; b must not be zero.
    const Real d = b.re * b.re + b.im * b.im;
    return {(a.re * b.re + a.im * b.im) / d, (a.im * b.re - a.re * b.im) / d};
}
Real norm(Complex a) { return a.re * a.re + a.im * a.im; }

Complex complexSqrt(Complex a) {
    const Real modulus = std::sqrt(norm(a));
    // Half-angle form of the principal root, with real part >= 0. For 3 + 4i the modulus is 5,
    // giving 2 + 1i. The max stops rounding from putting a tiny negative number under the square
    // root.
    const Real re = std::sqrt(std::max<Real>(0, (modulus + a.re) / 2));
    Real im = std::sqrt(std::max<Real>(0, (modulus - a.re) / 2));
    if (a.im < 0) im = -im;
    return {re, im};
}

Real phiOf(Real frequency, Real sampleRate) {
    // Runs from 0 at DC to 1 at Nyquist; a quarter of the sample rate gives 0.5.
    const Real s = det::sin(det::kPi * frequency / sampleRate);
    return s * s;
}

Real quadraticPower(Real c0, Real c1, Real c2, Real phi) {
    // At phi = 0 this is the squared coefficient sum, and at phi = 1 it reduces to (c0 - c1 +
    // c2)^2. For 1, 1, 0 it is 4 - 4 phi, which reaches zero at Nyquist.
    const Real dc = c0 + c1 + c2;
    return dc * dc - 4 * phi * (c0 * c1 + 4 * c0 * c2 + c1 * c2) + 16 * c0 * c2 * phi * phi;
}

Stage denominatorForPair(Complex pole, Real sampleRate) {
    // A pole in the left half plane has a negative real part, so the radius is below 1 and the
    // section is stable. The conjugate pole is implied, and the sign of pole.im does not matter.
    const Real radius = det::exp(pole.re / sampleRate);
    const Real angle = pole.im / sampleRate;
    Stage s;
    s.a1 = static_cast<double>(-2 * radius * det::cos(angle));
    s.a2 = static_cast<double>(radius * radius);
    return s;
}

Stage denominatorForReals(const std::vector<Real>& poles, Real sampleRate) {
    // A single pole leaves a2 at its default 0, which makes a first-order section.
    Stage s;
    if (poles.size() == 1) {
        s.a1 = static_cast<double>(-det::exp(poles[0] / sampleRate));
    } else if (poles.size() == 2) {
        const Real p1 = det::exp(poles[0] / sampleRate);
        const Real p2 = det::exp(poles[1] / sampleRate);
        s.a1 = static_cast<double>(-(p1 + p2));
        s.a2 = static_cast<double>(p1 * p2);
    }
    return s;
}

FitGrid makeFitGrid(Real sampleRate, Real highWeight) {
    FitGrid grid;
    grid.sampleRate = sampleRate;
    constexpr int kAudioPoints = 400;
    constexpr int kHighPoints = 24;
    const Real low = det::log(5.0L);
    const Real high = det::log(20000.0L);
    for (int i = 0; i < kAudioPoints; ++i) {
        // Equal steps in log frequency: 400 points over a ratio of 4000 put neighbours about 2.1
        // percent apart.
        const Real f = det::exp(low + (high - low) * i / (kAudioPoints - 1));
        grid.frequency.push_back(f);
        grid.weight.push_back(1.0L);
    }
    const Real top = 0.999L * sampleRate / 2;
    // Starting at 1 avoids repeating 20 kHz. At 48 kHz the top is 23976 Hz and the step about 166
    // Hz.
    for (int i = 1; i <= kHighPoints; ++i) {
        grid.frequency.push_back(20000.0L + (top - 20000.0L) * i / kHighPoints);
        grid.weight.push_back(highWeight);
    }
    for (Real f : grid.frequency) grid.phi.push_back(phiOf(f, sampleRate));
    return grid;
}

namespace {

using Poly = std::vector<Real>;

Poly multiply(const Poly& a, const Poly& b) {
    Poly out(a.size() + b.size() - 1, 0);
    for (size_t i = 0; i < a.size(); ++i)
        for (size_t j = 0; j < b.size(); ++j) out[i + j] += a[i] * b[j];
    return out;
}

Poly add(Poly a, const Poly& b) {
    // a is a private copy, so it can grow to the longer length.
    if (a.size() < b.size()) a.resize(b.size(), 0);
    for (size_t i = 0; i < b.size(); ++i) a[i] += b[i];
    return a;
}

Real evaluate(const Poly& p, Real x) {
    Real sum = 0;
    // Horner's scheme, from the highest power down.
    for (size_t k = p.size(); k-- > 0;) sum = sum * x + p[k];
    return sum;
}

// P = L + Pi * R: L interpolates the constraints, Pi vanishes on them.
struct ConstrainedForm {
    Poly interpolant;  // L
    Poly vanishing;    // Pi
};

ConstrainedForm constrainedForm(const std::vector<Constraint>& constraints) {
    ConstrainedForm form;
    form.interpolant = {0};
    form.vanishing = {1};
    // Lagrange interpolation: each basis polynomial is 1 at its own constraint and 0 at the
    // others, so the phis must differ. Powers 4 at phi 0 and 1 at phi 0.5 give L = 4 - 6 phi and
    // Pi = phi^2 - 0.5 phi. Without constraints L is 0 and Pi is 1.
    for (size_t j = 0; j < constraints.size(); ++j) {
        Poly basis = {1};
        for (size_t k = 0; k < constraints.size(); ++k) {
            if (k == j) continue;
            const Real d = constraints[j].phi - constraints[k].phi;
            basis = multiply(basis, {-constraints[k].phi / d, 1 / d});
        }
        for (Real& c : basis) c *= constraints[j].power;
        form.interpolant = add(form.interpolant, basis);
        form.vanishing = multiply(form.vanishing, {-constraints[j].phi, 1});
    }
    return form;
}

Poly assemble(const ConstrainedForm& form, const std::vector<Real>& y, int degree) {
    // Whatever y holds, the constraints stay met, because Pi is zero at each of them.
    Poly p = add(form.interpolant, multiply(form.vanishing, y.empty() ? Poly{0} : Poly(y)));
    p.resize(static_cast<size_t>(degree) + 1, 0);
    return p;
}

// Largest weighted |dB error| of P against the target; huge if P <= 0. The
// grid has two weights (the audio band and above it), and within each the
// worst dB error is at the largest or smallest power ratio.
Real worstError(const FitGrid& grid, const std::vector<Real>& target, const Poly& p) {
    // Starting at 1 keeps the reported error at or above zero. Tracking ratios needs four
    // logarithms at the end instead of one per grid point.
    Real maxRatio[2] = {1, 1};
    Real minRatio[2] = {1, 1};
    for (size_t i = 0; i < grid.phi.size(); ++i) {
        const Real value = evaluate(p, grid.phi[i]);
        // Written as a negation so that NaN is rejected too.
        if (!(value > 0)) return 1e30L;
        const Real ratio = value / target[i];
        const int group = grid.weight[i] == 1.0L ? 0 : 1;
        maxRatio[group] = std::max(maxRatio[group], ratio);
        minRatio[group] = std::min(minRatio[group], ratio);
    }
    // Relies on makeFitGrid appending the points above the audio band last.
    const Real high = grid.weight.back();
    return std::max({det::dbFromPower(maxRatio[0]), -det::dbFromPower(minRatio[0]),
                     high * det::dbFromPower(maxRatio[1]), -high * det::dbFromPower(minRatio[1])});
}

}  // namespace

std::vector<Real> fitPowerPolynomial(const FitGrid& grid, const std::vector<Real>& target, int degree,
                                     const std::vector<Constraint>& constraints, FitMode mode) {
    const ConstrainedForm form = constrainedForm(constraints);
    const int freeCount = degree + 1 - static_cast<int>(constraints.size());
    // The constraints use up all coefficients, as with degree 2 and three constraints, so L alone
    // is the answer.
    if (freeCount <= 0) return assemble(form, {}, degree);

    using Matrix = Eigen::Matrix<Real, Eigen::Dynamic, Eigen::Dynamic>;
    using Vector = Eigen::Matrix<Real, Eigen::Dynamic, 1>;
    const size_t rows = grid.phi.size();
    Matrix basis(static_cast<Eigen::Index>(rows), freeCount);
    Vector residualBase(static_cast<Eigen::Index>(rows));
    for (size_t i = 0; i < rows; ++i) {
        const Real phi = grid.phi[i];
        const Real pi = evaluate(form.vanishing, phi);
        Real power = 1;
        for (int k = 0; k < freeCount; ++k) {
            // Dividing by the target turns P = target into basis * y = 1 - L / target, so the
            // residual is a relative error. The target must not be zero.
            basis(static_cast<Eigen::Index>(i), k) = pi * power / target[i];
            power *= phi;
        }
        residualBase(static_cast<Eigen::Index>(i)) = 1 - evaluate(form.interpolant, phi) / target[i];
    }
    // Weighted least squares of the relative error; rows scaled by `rowWeight`.
    auto solve = [&](const std::vector<Real>& rowWeight) {
        Matrix m(static_cast<Eigen::Index>(rows), freeCount);
        Vector rhs(static_cast<Eigen::Index>(rows));
        for (size_t i = 0; i < rows; ++i) {
            const Eigen::Index r = static_cast<Eigen::Index>(i);
            m.row(r) = basis.row(r) * rowWeight[i];
            rhs(r) = residualBase(r) * rowWeight[i];
        }
        // Columns scaled to unit norm: the powers of phi span many decades.
        Vector scale(freeCount);
        for (int k = 0; k < freeCount; ++k) {
            scale(k) = m.col(k).norm();
            m.col(k) /= scale(k);
        }
        // QR works on the matrix itself; forming normal equations would square its condition
        // number. The column scaling is undone when y is read out.
        const Vector solution = m.householderQr().solve(rhs);
        std::vector<Real> y(static_cast<size_t>(freeCount));
        for (int k = 0; k < freeCount; ++k) y[static_cast<size_t>(k)] = solution(k) / scale(k);
        return y;
    };
    std::vector<Real> rowWeight(rows);
    // Least squares squares each row, so the root makes the grid weight multiply the squared
    // error.
    for (size_t i = 0; i < rows; ++i) rowWeight[i] = std::sqrt(grid.weight[i]);
    std::vector<Real> y = solve(rowWeight);

    if (mode == FitMode::Minimax && freeCount > 1) {
        // Lawson's iteration: reweight towards the points with the largest
        // weighted error; keep the best solution seen.
        std::vector<Real> lawson(rows, 1.0L / static_cast<Real>(rows));
        std::vector<Real> best = y;
        Real bestError = worstError(grid, target, assemble(form, y, degree));
        for (int iteration = 0; iteration < 60; ++iteration) {
            const Poly p = assemble(form, y, degree);
            Real sum = 0;
            for (size_t i = 0; i < rows; ++i) {
                const Real e = grid.weight[i] * std::fabs(evaluate(p, grid.phi[i]) / target[i] - 1);
                lawson[i] *= e;
                sum += lawson[i];
            }
            // Every weighted error is zero, or the sum is NaN, so there is nothing to reweight by.
            if (!(sum > 0)) break;
            for (size_t i = 0; i < rows; ++i) {
                lawson[i] /= sum;
                // Here the grid weight scales the error itself, as worstError measures it, and
                // only the Lawson weight is applied to the square.
                rowWeight[i] = grid.weight[i] * std::sqrt(lawson[i]);
            }
            y = solve(rowWeight);
            const Real error = worstError(grid, target, assemble(form, y, degree));
            // The worst error can rise from one iteration to the next, so the last solution is not
            // necessarily the best.
            if (error < bestError) {
                bestError = error;
                best = y;
            }
        }
        y = best;
    }

    if (mode == FitMode::Minimax && freeCount == 1) {
        // The error at each grid point is monotonic in y, so the worst error
        // is quasi-convex: bracket the minimum, then golden-section search.
        auto error = [&](Real value) { return worstError(grid, target, assemble(form, {value}, degree)); };
        Real centre = y[0];
        // The tiny addend keeps the step nonzero when the starting coefficient is 0.
        Real step = std::fabs(centre) * 0.05L + 1e-30L;
        Real fc = error(centre);
        for (int i = 0; i < 200; ++i) {
            const Real fl = error(centre - step);
            const Real fr = error(centre + step);
            // Walks downhill with a doubling step until neither neighbour is better; centre - step
            // and centre + step then enclose the minimum.
            if (fl < fc && fl <= fr) {
                centre -= step;
                fc = fl;
                step *= 2;
            } else if (fr < fc) {
                centre += step;
                fc = fr;
                step *= 2;
            } else {
                break;
            }
        }
        // This ratio squared equals 1 minus itself, so after each cut one inner point is already
        // in place and a single new evaluation is enough.
        constexpr Real kRatio = 0.61803398874989484820L;
        Real a = centre - step;
        Real b = centre + step;
        Real x1 = b - kRatio * (b - a);
        Real x2 = a + kRatio * (b - a);
        Real f1 = error(x1);
        Real f2 = error(x2);
        // 64 cuts shrink the bracket to about 4e-14 of its starting width.
        for (int i = 0; i < 64; ++i) {
            if (f1 <= f2) {
                b = x2;
                x2 = x1;
                f2 = f1;
                x1 = b - kRatio * (b - a);
                f1 = error(x1);
            } else {
                a = x1;
                x1 = x2;
                f1 = f2;
                x2 = a + kRatio * (b - a);
                f2 = error(x2);
            }
        }
        y[0] = f1 <= f2 ? x1 : x2;
    }
    const Poly p = assemble(form, y, degree);
    // 1e30 is the marker worstError returns for a P that is not positive, turned here into the
    // empty result.
    if (worstError(grid, target, p) >= 1e30L) return {};
    return p;
}

namespace {

// Roots of a polynomial with complex coefficients c[0..n] (c[n] != 0),
// Durand-Kerner iteration with a fixed number of steps.
std::vector<Complex> polynomialRoots(const std::vector<Real>& c) {
    const size_t n = c.size() - 1;
    std::vector<Real> monic(c.size());
    for (size_t k = 0; k <= n; ++k) monic[k] = c[k] / c[n];
    Real bound = 1;
    // Cauchy's bound: every root has a modulus no larger than one plus the largest monic
    // coefficient.
    for (size_t k = 0; k < n; ++k) bound = std::max(bound, 1 + std::fabs(monic[k]));
    std::vector<Complex> roots(n);
    // The starting points must be distinct and off the real axis; with real coefficients, real
    // starts would stay real and never reach a complex pair.
    Complex seed{0.4L, 0.9L};
    Complex power{bound, 0};
    for (size_t k = 0; k < n; ++k) {
        power = power * seed;
        roots[k] = power;
    }
    auto value = [&](Complex x) {
        Complex sum{1, 0};
        for (size_t k = n; k-- > 0;) sum = sum * x + Complex{monic[k], 0};
        return sum;
    };
    // The step count is fixed, with no convergence test. Each updated root is used at once for the
    // ones after it.
    for (int iteration = 0; iteration < 500; ++iteration) {
        for (size_t i = 0; i < n; ++i) {
            Complex denominator{1, 0};
            for (size_t j = 0; j < n; ++j)
                if (j != i) denominator = denominator * (roots[i] - roots[j]);
            // Two estimates that coincide would divide by zero, so this one waits for the others
            // to move.
            if (norm(denominator) == 0) continue;
            roots[i] = roots[i] - value(roots[i]) / denominator;
        }
    }
    return roots;
}

// The zero inside the unit circle of z^2 + (4 phi - 2) z + 1 = 0, from
// psi = 1 / phi (finite also where P's top coefficient nearly vanishes).
Complex insideZero(Complex psi) {
    // Multiplying the equation by psi gives z = (-(2 - psi) +- 2 sqrt(1 - psi)) / psi. The two
    // roots multiply to 1, so the inner one is also psi over the larger bracket, which avoids
    // cancellation. For psi = -8, s is 3, the brackets are -16 and -4, and z is 0.5.
    const Complex s = complexSqrt(Complex{1, 0} - psi);
    const Complex base = Complex{-2, 0} + psi;  // -(2 - psi)
    const Complex two{2, 0};
    const Complex d1 = base - two * s;
    const Complex d2 = base + two * s;
    return psi / (norm(d1) >= norm(d2) ? d1 : d2);
}

}  // namespace

void monicFromZeros(Complex z1, Complex z2, Real& c1, Real& c2) {
    // Dropping the imaginary parts is exact only for a conjugate pair or two real zeros, which is
    // how minimumPhaseFactor orders them.
    const Complex sum = z1 + z2;
    const Complex product = z1 * z2;
    c1 = -sum.re;
    c2 = product.re;
}

Real rootRadius(Real c1, Real c2) {
    const Real disc = c1 * c1 - 4 * c2;
    // A conjugate pair has product c2, the squared radius.
    if (disc < 0) return std::sqrt(c2);
    // Adding terms of equal sign avoids cancellation; the other root is c2 / q. For -0.75 and
    // 0.125, q is 0.5 and the other root 0.25. q is 0 when both roots are.
    const Real q = -(c1 + (c1 >= 0 ? std::sqrt(disc) : -std::sqrt(disc))) / 2;
    Real r1 = std::fabs(q);
    Real r2 = q != 0 ? std::fabs(c2 / q) : 0;
    return std::max(r1, r2);
}

Factorisation minimumPhaseFactor(const std::vector<Real>& pIn) {
    Factorisation out;
    std::vector<Real> p = pIn;
    size_t zerosAtOrigin = 0;
    // A vanished top coefficient is a root at infinite phi, which is a zero at z = 0. Removing it
    // keeps the last coefficient nonzero for the solvers below.
    while (p.size() > 1 && p.back() == 0) {
        p.pop_back();
        ++zerosAtOrigin;
    }
    const size_t degree = p.size() - 1;
    if (!(p[0] > 0)) return out;  // zero at DC: not a fitted numerator

    // Roots in psi = 1 / phi: the reversed polynomial has leading c0 > 0.
    std::vector<Complex> psi;
    if (degree == 1) {
        psi.push_back({-p[1] / p[0], 0});
    } else if (degree == 2) {
        const Real c0 = p[0], c1 = p[1], c2 = p[2];
        const Real disc = c1 * c1 - 4 * c2 * c0;
        if (disc >= 0) {
            // q cannot be zero here, since c2 is nonzero after the trimming above and p[0] is
            // positive.
            const Real q = -(c1 + (c1 >= 0 ? std::sqrt(disc) : -std::sqrt(disc))) / 2;
            psi.push_back({c2 / q, 0});
            psi.push_back({q / c0, 0});
        } else {
            const Complex root = Complex{2 * c2, 0} / Complex{-c1, std::sqrt(-disc)};
            psi.push_back(root);
            psi.push_back({root.re, -root.im});
        }
    } else if (degree > 2) {
        std::vector<Real> reversed(p.rbegin(), p.rend());
        psi = polynomialRoots(reversed);
    }

    std::vector<Complex> zeros;
    for (Complex r : psi) {
        // psi real in (1, inf) is phi in (0, 1): a zero on the unit circle.
        const Complex z = insideZero(r);
        // Such a zero means P touches or crosses zero in the band; returning with ok false reports
        // it.
        if (norm(z) >= 1 - 1e-12L) return out;
        zeros.push_back(z);
    }
    for (size_t k = 0; k < zerosAtOrigin; ++k) zeros.push_back({0, 0});

    // Group: conjugate pairs (rebuilt exactly), then the real zeros.
    std::vector<Complex> upper;
    std::vector<Real> reals;
    for (Complex z : zeros) {
        // Computed real zeros can carry a tiny imaginary part, so anything this close to the axis
        // is taken as real.
        const Real tolerance = 1e-9L * (1 + std::sqrt(norm(z)));
        if (z.im > tolerance) upper.push_back(z);
        else if (z.im >= -tolerance) reals.push_back(z.re);
    }
    // Zeros in the lower half plane were skipped, so each upper one must account for two. One pair
    // and two reals match four zeros; a mismatch means a conjugate was lost.
    if (upper.size() * 2 + reals.size() != zeros.size()) return out;
    // Sorting makes the stage order independent of the order in which the roots were found.
    std::sort(upper.begin(), upper.end(), [](Complex a, Complex b) { return a.re < b.re; });
    std::sort(reals.begin(), reals.end());
    for (Complex z : upper) {
        out.zeros.push_back(z);
        out.zeros.push_back({z.re, -z.im});
    }
    for (Real r : reals) out.zeros.push_back({r, 0});

    // Gain from the largest of a few samples of P.
    Real bestPhi = 0;
    Real bestValue = -1;
    for (int k = 0; k <= 4; ++k) {
        const Real phi = k / 4.0L;
        const Real value = evaluate(pIn, phi);
        // Using the largest sample keeps the division below away from points where P is close to
        // zero.
        if (value > bestValue) {
            bestValue = value;
            bestPhi = phi;
        }
    }
    Real monicPower = 1;
    for (size_t k = 0; k + 1 < out.zeros.size(); k += 2) {
        Real c1 = 0, c2 = 0;
        monicFromZeros(out.zeros[k], out.zeros[k + 1], c1, c2);
        monicPower *= quadraticPower(1, c1, c2, bestPhi);
    }
    // Conjugates come in twos, so a leftover zero is real and forms a first-order factor.
    if (out.zeros.size() % 2 == 1) {
        const Real c1 = -out.zeros.back().re;
        monicPower *= quadraticPower(1, c1, 0, bestPhi);
    }
    // P equals gain squared times the monic power. For P = 1 + 8 phi the zero is 0.5; at phi = 1
    // the powers are 9 and 2.25, so the gain is 2.
    out.gain = std::sqrt(bestValue / monicPower);
    out.ok = true;
    return out;
}

}  // namespace gen
