/*
 * Trims the reference gains at which a family's stored sets are designed, so that blending two
 * neighbouring sets lands on the display's gain curve. trimFamily samples the knob travel, starts
 * each stored gain at the display's value and takes three Gauss-Newton steps on the weighted dB
 * errors. It then redesigns the sets from the final gains and measures the worst errors that
 * remain. The result holds only while the coordinate mapping and coefficient blend here match the
 * ones the plug-in uses, because the trim compensates for exactly that interpolation.
 */
#include "GainTrim.h"

#include <Eigen/Dense>

#include <algorithm>
#include <cmath>

namespace gen {

namespace {

// The knob-to-table coordinate of the plug-in, with the generator's own acos.
double coordinate(TableShape shape, Real x) {
    const Real last = shape.positionCount - 1;
    const Real p = std::clamp<Real>(x, 0, 1);
    // The arc cosine packs stored positions towards both ends of the travel. With 5 positions they
    // sit at x = 0, 0.146, 0.5, 0.854 and 1.
    const Real mapped = shape.arcCosine ? det::acos(1 - 2 * p) / det::kPi : p;
    // The min keeps rounding in acos from pushing the coordinate past the last stored position.
    return static_cast<double>(std::min(mapped * last, last));
}

// Inverse of coordinate for u from 0 to positionCount - 1; fractional u is allowed and gives
// points between stored positions.
Real positionOf(TableShape shape, Real u) {
    const Real t = u / (shape.positionCount - 1);
    return shape.arcCosine ? (1 - det::cos(det::kPi * t)) / 2 : t;
}

// The coefficient interpolation of the plug-in's cascade load, in double.
CoefficientSet interpolate(const CoefficientSet& left, const CoefficientSet& right, double h) {
    CoefficientSet out(left.size());
    for (size_t j = 0; j < left.size(); ++j) {
        const Stage& l = left[j];
        const Stage& r = right[j];
        // The denominators are blended as well as the numerators, so the gain in dB is not linear
        // in h. That curvature is what the trim has to absorb.
        out[j] = {l.b0 + h * (r.b0 - l.b0), l.b1 + h * (r.b1 - l.b1), l.b2 + h * (r.b2 - l.b2),
                  l.a1 + h * (r.a1 - l.a1), l.a2 + h * (r.a2 - l.a2)};
    }
    return out;
}

Real gainDb(const CoefficientSet& set, Real phi) {
    Real power = 1;
    for (const Stage& s : set)
        power *= quadraticPower(s.b0, s.b1, s.b2, phi) / quadraticPower(1, s.a1, s.a2, phi);
    return det::dbFromPower(power);
}

struct Sample {
    Real x = 0;
    int interval = 0;
    double fraction = 0;
    // Multiplies the residual, so it enters the normal equations squared: 6 counts as 36.
    Real weight = 1;
    Real display = 0;
};

}  // namespace

Real displayGain(const GainCurve& cut, const GainCurve& boost, Real x) {
    const double knob = static_cast<double>((x - 0.5L) * 20);
    // Both curves are indexed on the full 0..20 scale, so cut serves entries 0 to 10 and boost 10
    // to 20. At x = 0.75 the knob is 5, u is 15 and the result is boost[15].
    const GainCurve& q = knob >= 0 ? boost : cut;
    const double v = knob * 0.5 / 10 + 0.5;
    const float u = static_cast<float>(v) * 20.0f;
    int i = static_cast<int>(u);
    // At x = 1, u is 20; the clamp gives i = 19 with fraction 1, so q[20] is the last entry read.
    i = std::clamp(i, 0, 19);
    const size_t k = static_cast<size_t>(i);
    return std::fmaf(u - static_cast<float>(i), q[k + 1] - q[k], q[k]);
}

TrimmedFamily trimFamily(const RateContext& rate, const GainFamily& family, const GainCurve& cut,
                         const GainCurve& boost, TableShape shape) {
    const int n = shape.positionCount;
    // An odd position count puts this entry exactly at half travel: 21 positions give 10.
    const int centre = (n - 1) / 2;
    const Real phiRef = phiOf(family.referenceHz, rate.sampleRate);

    auto makeSample = [&](Real x, Real weight) {
        Sample s;
        s.x = x;
        const double u = coordinate(shape, x);
        // Full travel falls in the last interval with fraction 1, so interval + 1 stays a valid
        // index.
        s.interval = std::min(n - 2, static_cast<int>(u));
        s.fraction = std::clamp(u - s.interval, 0.0, 1.0);
        s.weight = weight;
        s.display = displayGain(cut, boost, x);
        return s;
    };
    std::vector<Sample> samples;
    for (int k = 0; k < n; ++k) samples.push_back(makeSample(positionOf(shape, k), 1));
    for (int k = 0; k + 1 < n; ++k)
        for (Real t : {0.25L, 0.5L, 0.75L}) samples.push_back(makeSample(positionOf(shape, k + t), 1));
    // Whole knob positions, where the display is held tightest.
    for (int knob = -10; knob <= 10; ++knob) samples.push_back(makeSample(knob * 0.5 / 10 + 0.5, 6));
    std::vector<std::vector<size_t>> byInterval(static_cast<size_t>(n - 1));
    for (size_t i = 0; i < samples.size(); ++i) byInterval[static_cast<size_t>(samples[i].interval)].push_back(i);

    std::vector<Real> gamma(static_cast<size_t>(n));
    // These starting gains are already right at the stored positions; the error to remove lies
    // between them.
    for (int k = 0; k < n; ++k) gamma[static_cast<size_t>(k)] = displayGain(cut, boost, positionOf(shape, k));

    std::vector<CoefficientSet> sets(static_cast<size_t>(n));
    auto residual = [&](const Sample& s, const CoefficientSet& left, const CoefficientSet& right) {
        return gainDb(interpolate(left, right, s.fraction), phiRef) - s.display;
    };

    constexpr Real kStep = 1e-4L;  // dB, for the finite-difference Jacobian
    for (int iteration = 0; iteration < 3; ++iteration) {
        for (int k = 0; k < n; ++k) sets[static_cast<size_t>(k)] = family.design(gamma[static_cast<size_t>(k)]);
        std::vector<Real> r(samples.size());
        for (size_t i = 0; i < samples.size(); ++i) {
            const Sample& s = samples[i];
            r[i] = residual(s, sets[static_cast<size_t>(s.interval)], sets[static_cast<size_t>(s.interval + 1)]);
        }
        // Each residual depends on the two ends of its interval only.
        using Matrix = Eigen::Matrix<Real, Eigen::Dynamic, Eigen::Dynamic>;
        using Vector = Eigen::Matrix<Real, Eigen::Dynamic, 1>;
        Matrix normal = Matrix::Zero(n, n);
        Vector gradient = Vector::Zero(n);
        std::vector<std::vector<std::pair<size_t, Real>>> columns(static_cast<size_t>(n));
        for (int k = 0; k < n; ++k) {
            if (k == centre) continue;  // the middle stays exactly flat
            const CoefficientSet probe = family.design(gamma[static_cast<size_t>(k)] + kStep);
            // Gain k is the right end of interval k - 1 and the left end of interval k, so samples
            // elsewhere have a zero derivative.
            for (int interval : {k - 1, k}) {
                if (interval < 0 || interval > n - 2) continue;
                for (size_t i : byInterval[static_cast<size_t>(interval)]) {
                    const Sample& s = samples[i];
                    const CoefficientSet& left = interval == k ? probe : sets[static_cast<size_t>(interval)];
                    const CoefficientSet& right = interval == k ? sets[static_cast<size_t>(interval + 1)] : probe;
                    columns[static_cast<size_t>(k)].push_back({i, (residual(s, left, right) - r[i]) / kStep});
                }
            }
        }
        for (int a = 0; a < n; ++a) {
            for (const auto& [i, da] : columns[static_cast<size_t>(a)]) {
                const Real w2 = samples[i].weight * samples[i].weight;
                gradient(a) += w2 * da * r[i];
                // Positions further apart than one share no sample, which makes the matrix
                // tridiagonal.
                for (int b : {a - 1, a, a + 1}) {
                    if (b < 0 || b >= n) continue;
                    for (const auto& [j, db] : columns[static_cast<size_t>(b)])
                        if (j == i) normal(a, b) += w2 * da * db;
                }
            }
        }
        // The centre has no derivatives, so its row and column are zero. A unit diagonal keeps the
        // system solvable and makes its delta 0.
        normal(centre, centre) = 1;
        const Vector delta = normal.ldlt().solve(-gradient);
        for (int k = 0; k < n; ++k) gamma[static_cast<size_t>(k)] += delta(k);
    }
    // The last step moved the gains after the sets were built, so they are designed once more.
    for (int k = 0; k < n; ++k) sets[static_cast<size_t>(k)] = family.design(gamma[static_cast<size_t>(k)]);

    TrimmedFamily out;
    for (const Sample& s : samples) {
        const Real e = std::fabs(residual(s, sets[static_cast<size_t>(s.interval)],
                                          sets[static_cast<size_t>(s.interval + 1)]));
        out.worstAnywhere = std::max(out.worstAnywhere, e);
        // A weight above 1 marks the whole-knob samples; the reported errors themselves are
        // unweighted.
        if (s.weight > 1) out.worstAtWholeKnobs = std::max(out.worstAtWholeKnobs, e);
    }
    out.sets = std::move(sets);
    return out;
}

}  // namespace gen
