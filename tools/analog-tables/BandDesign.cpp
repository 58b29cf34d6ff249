/*
 * Turns analog equaliser prototypes into digital second-order stages for one sample rate. Most
 * designs map the analog poles to a denominator, then fit a numerator so that the digital power
 * follows the analog power; the high-pass instead has its zeros placed by hand and only its gain
 * fitted. Work stays in Real until the last step rounds to double. The gain bands return a family
 * whose design function builds a set for a requested gain: it designs the boost, inverts it for a
 * cut, then applies polarity and flat gain.
 */
#include "BandDesign.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace gen {

namespace {

// One second-order section with its leading denominator coefficient fixed at 1. The defaults pass
// the signal through unchanged.
struct RealStage {
    Real b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
};

using AnalogPower = std::function<Real(Real omega)>;

// Ends the whole process, so callers need no error path after it.
[[noreturn]] void fail(const char* what, Real detail) {
    std::fprintf(stderr, "analog-tables: %s (%.6Lg)\n", what, detail);
    std::exit(1);
}

Real omegaOf(Real hz) { return 2 * det::kPi * hz; }

RealStage fromDenominator(const Stage& s) { return {1, 0, 0, s.a1, s.a2}; }

// Squared magnitude of the cascade's denominator, as a product over stages; phi is the grid's
// frequency variable, not hertz.
Real denominatorPower(const std::vector<RealStage>& stages, Real phi) {
    Real power = 1;
    for (const RealStage& s : stages) power *= quadraticPower(1, s.a1, s.a2, phi);
    return power;
}

Real numeratorPower(const std::vector<RealStage>& stages, Real phi) {
    Real power = 1;
    for (const RealStage& s : stages) power *= quadraticPower(s.b0, s.b1, s.b2, phi);
    return power;
}

// Fits the numerators of `stages` (denominators set) so the cascade follows
// the analog power, exact at `exactHz` (0 is DC). Zeros go to the stages in
// the factorisation's order, two per stage; the gain goes to stage 0.
void fitNumerators(const RateContext& rate, std::vector<RealStage>& stages, const AnalogPower& analogPower,
                   int degree, const std::vector<Real>& exactHz, FitMode mode, bool lowPass = false) {
    const FitGrid& grid = lowPass ? rate.lowPassGrid : rate.grid;
    std::vector<Real> target(grid.phi.size());
    // The wanted power is |B|^2 / |A|^2 with A already fixed, so multiplying the analog power by
    // |A|^2 leaves the target for |B|^2 alone.
    for (size_t i = 0; i < grid.phi.size(); ++i)
        target[i] = analogPower(omegaOf(grid.frequency[i])) * denominatorPower(stages, grid.phi[i]);
    std::vector<Constraint> constraints;
    for (Real hz : exactHz) {
        const Real phi = hz == 0 ? 0 : phiOf(hz, rate.sampleRate);
        // A constraint is scaled by the denominator just as the grid targets are, otherwise the
        // exact points would disagree with the curve around them.
        constraints.push_back({phi, analogPower(omegaOf(hz)) * denominatorPower(stages, phi)});
    }
    const std::vector<Real> p = fitPowerPolynomial(grid, target, degree, constraints, mode);
    if (p.empty()) fail("no positive numerator fit", degree);
    const Factorisation f = minimumPhaseFactor(p);
    if (!f.ok) fail("numerator has zeros on the unit circle", degree);
    for (size_t j = 0; j < stages.size(); ++j) {
        RealStage& s = stages[j];
        s.b0 = 1;
        s.b1 = 0;
        s.b2 = 0;
        // With four zeros and two stages, stage 0 takes zeros 0 and 1, and stage 1 takes 2 and 3.
        // A single zero left over is used as a real one, and stages beyond the zeros keep a
        // numerator of 1.
        const size_t first = 2 * j;
        if (first + 1 < f.zeros.size()) {
            monicFromZeros(f.zeros[first], f.zeros[first + 1], s.b1, s.b2);
        } else if (first < f.zeros.size()) {
            s.b1 = -f.zeros[first].re;
        }
    }
    // The factors above are monic, so the overall gain has to be put back once, on one stage.
    stages[0].b0 *= f.gain;
    stages[0].b1 *= f.gain;
    stages[0].b2 *= f.gain;
}

// Swaps numerator and denominator, then divides by b0 so that the leading denominator coefficient
// is 1 again. b0 must not be zero, and the old zeros become poles, so they must lie inside the
// unit circle; the minimum-phase factorisation provides that for fitted stages.
RealStage reciprocal(const RealStage& s) { return {1 / s.b0, s.a1 / s.b0, s.a2 / s.b0, s.b1 / s.b0, s.b2 / s.b0}; }

void scaleNumerator(RealStage& s, Real factor) {
    s.b0 *= factor;
    s.b1 *= factor;
    s.b2 *= factor;
}

// stageCount must be at least the number of designed stages. Entries past those keep their default
// value.
CoefficientSet rounded(const std::vector<RealStage>& stages, int stageCount) {
    CoefficientSet set(static_cast<size_t>(stageCount));
    for (size_t j = 0; j < stages.size(); ++j) {
        const RealStage& s = stages[j];
        set[j] = {static_cast<double>(s.b0), static_cast<double>(s.b1), static_cast<double>(s.b2),
                  static_cast<double>(s.a1), static_cast<double>(s.a2)};
    }
    return set;
}

// Returns only the upper pole of a conjugate pair. q must be at least 0.5, or the square root gets
// a negative argument. For q = 1 the pole is at (-0.5 + 0.866j) times omega0.
Complex pairPole(Real omega0, Real q) {
    const Real damping = 1 / (2 * q);
    return {-omega0 * damping, omega0 * std::sqrt(1 - damping * damping)};
}

// |H(j omega)|^2 of a high-pass with all zeros at the origin.
Real highPassPower(const std::vector<Complex>& poles, Real omega) {
    Real power = 1;
    // Each pole brings one zero at the origin, so its factor is 0 at DC and tends to 1 far above
    // the pole. Both members of a conjugate pair must be in the list.
    for (Complex p : poles) power *= omega * omega / norm(Complex{0, omega} - p);
    return power;
}

// |H(j omega)|^2 of an all-pole low-pass with unity DC gain.
Real lowPassPower(const std::vector<Complex>& poles, Real omega) {
    Real power = 1;
    for (Complex p : poles) power *= norm(p) / norm(Complex{0, omega} - p);
    return power;
}

// Poles of the fixed sub-sonic roll-off, read from the 44.1 kHz band-out set
// (z = exp(s / fs), so s = fs log z).
constexpr double kHpOut44100[3][5] = {
    {0.9986517282970424, -1.9973034565940848, 0.9986517282970424, -1.9986201905900822, 0.9986218597805383},
    {1, -2, 1, -1.999779514411585, 0.9997795262826924},
    {1, -1, 0, -0.9989018475690595, 0},
};

struct HpFixedPoles {
    Complex pair;             // upper pole of the 9 Hz pair
    Real subsonic[2];         // the two real poles below 1 Hz
    Real first;               // the 7.7 Hz pole
};

// Recovers analog poles from the rounded 44.1 kHz coefficients, so that other rates can be
// designed from the same prototype.
HpFixedPoles hpFixedPoles() {
    constexpr Real fs = 44100;
    HpFixedPoles poles{};
    {
        const Real a1 = kHpOut44100[0][3], a2 = kHpOut44100[0][4];
        // For a conjugate pair a1 = -2 re and a2 = |z|^2. The log of the radius is therefore
        // log(a2) / 2, and the angle gives the imaginary part.
        const Real re = -a1 / 2;
        const Real im = std::sqrt(a2 - re * re);
        poles.pair = {fs * det::log(a2) / 2, fs * det::atan2(im, re)};
    }
    {
        const Real a1 = kHpOut44100[1][3], a2 = kHpOut44100[1][4];
        // Here the discriminant is positive, so the quadratic splits into two real roots.
        const Real root = std::sqrt(a1 * a1 - 4 * a2);
        poles.subsonic[0] = fs * det::log((-a1 + root) / 2);
        poles.subsonic[1] = fs * det::log((-a1 - root) / 2);
    }
    // The third row has a2 = 0, which leaves one pole at z = -a1.
    poles.first = fs * det::log(static_cast<Real>(-kHpOut44100[2][3]));
    return poles;
}

constexpr Real kHpTargetsHz[5] = {29, 49, 82, 153, 278};

// Entry 0 gives the five fixed poles and ignores cornerOmega. Other entries give six: a pair with
// Q 1 and a real pole at the corner, together a third-order Butterworth, replace the two sub-sonic
// poles.
std::vector<Complex> hpPoles(int entry, Real cornerOmega) {
    const HpFixedPoles fixed = hpFixedPoles();
    const Complex conj{fixed.pair.re, -fixed.pair.im};
    if (entry == 0)
        return {fixed.pair, conj, {fixed.subsonic[0], 0}, {fixed.subsonic[1], 0}, {fixed.first, 0}};
    const Complex b = pairPole(cornerOmega, 1);
    return {b, {b.re, -b.im}, {-cornerOmega, 0}, fixed.pair, conj, {fixed.first, 0}};
}

// K that centres the dB error against the analog prototype over 20 Hz - 20 kHz.
Real minimaxGain(const RateContext& rate, const std::vector<RealStage>& stages, const std::vector<Complex>& poles) {
    // These start values are replaced by the first grid point between 20 Hz and 20 kHz, so the
    // grid must hold at least one.
    Real lowest = 1e30L, highest = -1e30L;
    for (size_t i = 0; i < rate.grid.frequency.size(); ++i) {
        const Real f = rate.grid.frequency[i];
        if (f < 20 || f > 20000) continue;
        const Real phi = rate.grid.phi[i];
        const Real e = det::dbFromPower(numeratorPower(stages, phi) / denominatorPower(stages, phi)) -
                       det::dbFromPower(highPassPower(poles, omegaOf(f)));
        lowest = std::min(lowest, e);
        highest = std::max(highest, e);
    }
    // If the error runs from -0.1 to +0.3 dB, the correction is -0.1 dB and leaves -0.2 to +0.2.
    // Division by 20 makes it an amplitude factor, as the numerator needs.
    return det::pow10(-(lowest + highest) / 2 / 20);
}

// LP: third-order low-pass (real pole and pair at f0) times a fixed pole.
constexpr Real kLpMinus3Hz[5] = {4000, 5900, 8900, 13200, 21500};
constexpr Real kLpAt20kDb[5] = {-38.7L, -29.2L, -19.0L, -10.2L, -2.5L};
// Starting f0 in hertz and Q for each entry's Newton search.
constexpr Real kLpStart[5][2] = {{4654.8L, 0.8287L}, {6727.7L, 0.8507L}, {10061.9L, 0.8662L},
                                 {14448.2L, 0.9151L}, {28330.7L, 0.7983L}};

// The order matters: designLp takes the pair from element 0 and the two real poles from elements 2
// and 3.
std::vector<Complex> lpPoles(Real f0, Real q) {
    const Real w0 = omegaOf(f0);
    const Complex p = pairPole(w0, q);
    return {p, {p.re, -p.im}, {-w0, 0}, {-omegaOf(lpFixedPoleHz()), 0}};
}

// Boost bell (s^2 + (A/Q) w0 s + w0^2) / (s^2 + w0 s / (A Q) + w0^2), A >= 1.
std::vector<RealStage> boostBell(const RateContext& rate, Real centreHz, Real gainDb, Real q) {
    // Division by 40 gives the square root of the amplitude gain, because the bell's peak is A^2.
    // For 12 dB, A is about 1.995 and the gain at the centre about 3.98.
    const Real a = det::pow10(gainDb / 40);
    const Real w0 = omegaOf(centreHz);
    // The denominator's own Q is A times q, as the prototype's w0 / (A Q) term requires.
    std::vector<RealStage> stages{fromDenominator(denominatorForPair(pairPole(w0, a * q), rate.sampleRate))};
    const AnalogPower power = [=](Real w) {
        const Real d = w0 * w0 - w * w;
        const Real num = d * d + (a * w0 * w / q) * (a * w0 * w / q);
        const Real den = d * d + (w0 * w / (a * q)) * (w0 * w / (a * q));
        return num / den;
    };
    fitNumerators(rate, stages, power, 2, {0, centreHz}, FitMode::Minimax);
    return stages;
}

// Boost high shelf (1 + s/wz) / (1 + s/wp) with its gain at `referenceHz`.
std::vector<RealStage> boostHighShelf(const RateContext& rate, Real zeroHz, Real gainDb, Real referenceHz) {
    const Real wz = omegaOf(zeroHz);
    const Real w = omegaOf(referenceHz);
    const Real g2 = det::powerFromDb(gainDb);
    // Solves g2 = (1 + (w/wz)^2) / (1 + (w/wp)^2) for the pole. The gain must stay below what the
    // zero alone reaches at the reference: with a zero at 994.6 Hz and a 20 kHz reference that is
    // about 26 dB. At 0 dB the pole sits exactly on the zero, giving a flat response.
    const Real wp = gainDb == 0 ? wz : w / std::sqrt((1 + (w / wz) * (w / wz)) / g2 - 1);
    std::vector<RealStage> stages{fromDenominator(denominatorForReals({-wp}, rate.sampleRate))};
    const AnalogPower power = [=](Real x) { return (1 + (x / wz) * (x / wz)) / (1 + (x / wp) * (x / wp)); };
    fitNumerators(rate, stages, power, 2, {0, referenceHz}, FitMode::Minimax);
    return stages;
}

// Boost low shelf (s + wz) / (s + wp) with its gain at `referenceHz`.
std::vector<RealStage> boostLowShelf(const RateContext& rate, Real zeroHz, Real gainDb, Real referenceHz) {
    const Real wz = omegaOf(zeroHz);
    const Real w = omegaOf(referenceHz);
    const Real g2 = det::powerFromDb(gainDb);
    // The same solution for the low shelf. A real, nonzero pole needs g2 below 1 + (wz/w)^2, about
    // 22.6 dB for a zero at 268.3 Hz and a 20 Hz reference.
    const Real wp = gainDb == 0 ? wz : std::sqrt((w * w + wz * wz) / g2 - w * w);
    std::vector<RealStage> stages{fromDenominator(denominatorForReals({-wp}, rate.sampleRate))};
    const AnalogPower power = [=](Real x) { return (x * x + wz * wz) / (x * x + wp * wp); };
    fitNumerators(rate, stages, power, 2, {0, referenceHz}, FitMode::Minimax);
    return stages;
}

// Boost design at |gain|, its exact reciprocal for a cut, then the band's
// inverted polarity and flat gain on stage 0.
CoefficientSet finish(std::vector<RealStage> stages, bool cut, Real flatDb, int stageCount) {
    // Inversion must come before the scaling below, or a cut would get the flat gain with its sign
    // in dB reversed.
    if (cut)
        for (RealStage& s : stages) s = reciprocal(s);
    scaleNumerator(stages[0], -det::pow10(flatDb / 20));
    return rounded(stages, stageCount);
}

constexpr Real kHfZeroHz[5] = {343.4L, 499.0L, 721.1L, 994.6L, 1654.9L};
constexpr Real kHfItemHz[5] = {3300, 4700, 6800, 10000, 15000};
constexpr Real kLfZeroHz[5] = {268.3L, 471.7L, 954.1L, 1710.1L, 3143.8L};
constexpr Real kLfItemHz[5] = {33, 56, 100, 180, 330};
constexpr Real kHmfCentreHz[10] = {1479, 1810, 2216, 2712, 3272, 3891, 4695, 5665, 6834, 8246};
constexpr Real kLmfCentreHz[10] = {223, 273, 325, 392, 466, 570, 678, 830, 987, 1208};
constexpr Real kPeakingQ = 0.7L;

}  // namespace

// Solves 1 + (20000/f)^2 = 10^0.06 for a single pole, which puts it near 52 kHz.
Real lpFixedPoleHz() {
    // -0.6 dB at 20 kHz
    return 20000 / std::sqrt(det::powerFromDb(0.6L) - 1);
}

// Finds the corner by bisection for entries 1 to 5; entry 0 has no target. The corner is not
// simply the target frequency, because the fixed poles also act there.
Real hpCornerHz(int entry) {
    const Real target = det::powerFromDb(-3);
    const Real f = kHpTargetsHz[entry - 1];
    Real low = f / 4, high = f * 4;  // power at f falls as the corner rises
    for (int i = 0; i < 200; ++i) {
        const Real mid = (low + high) / 2;
        // Power still above the target means the corner can go higher. The 200 halvings narrow the
        // bracket down to rounding.
        if (highPassPower(hpPoles(entry, omegaOf(mid)), omegaOf(f)) > target) low = mid;
        else high = mid;
    }
    return (low + high) / 2;
}

// Valid for entries 0 to 4, the rows of the target tables. It runs a fixed 30 iterations without a
// convergence test, so it relies on close starting values.
void lpPrototype(int entry, Real& f0, Real& q) {
    // Newton on (f0, Q) for the -3 dB point and the 20 kHz gain.
    Real x[2] = {kLpStart[entry][0], kLpStart[entry][1]};
    // Both residuals are in dB and are zero when the prototype meets its two targets.
    auto residual = [&](const Real v[2], Real r[2]) {
        const std::vector<Complex> poles = lpPoles(v[0], v[1]);
        r[0] = det::dbFromPower(lowPassPower(poles, omegaOf(kLpMinus3Hz[entry]))) + 3;
        r[1] = det::dbFromPower(lowPassPower(poles, omegaOf(20000))) - kLpAt20kDb[entry];
    };
    for (int iteration = 0; iteration < 30; ++iteration) {
        Real r[2];
        residual(x, r);
        Real j[2][2];
        for (int k = 0; k < 2; ++k) {
            Real probe[2] = {x[0], x[1]};
            // The step is relative, since f0 is in thousands and Q near 1. Each pass fills one
            // column of the Jacobian by a forward difference.
            const Real step = x[k] * 1e-7L;
            probe[k] += step;
            Real rp[2];
            residual(probe, rp);
            j[0][k] = (rp[0] - r[0]) / step;
            j[1][k] = (rp[1] - r[1]) / step;
        }
        const Real det = j[0][0] * j[1][1] - j[0][1] * j[1][0];
        // Applies the inverse of the 2x2 Jacobian to the residuals. Both updates use the r and j
        // taken before either value changed.
        x[0] -= (j[1][1] * r[0] - j[0][1] * r[1]) / det;
        x[1] -= (-j[1][0] * r[0] + j[0][0] * r[1]) / det;
    }
    f0 = x[0];
    q = x[1];
}

CoefficientSet designHp(const RateContext& rate, int entry) {
    // At this rate the stored set is the answer, so it is returned exactly instead of being
    // rebuilt from its own rounded poles.
    if (entry == 0 && rate.sampleRate == 44100) {
        CoefficientSet set(kHpStages);
        for (int j = 0; j < kHpStages; ++j)
            set[static_cast<size_t>(j)] = {kHpOut44100[j][0], kHpOut44100[j][1], kHpOut44100[j][2],
                                           kHpOut44100[j][3], kHpOut44100[j][4]};
        return set;
    }
    const Real fs = rate.sampleRate;
    const HpFixedPoles fixed = hpFixedPoles();
    std::vector<RealStage> stages;
    std::vector<Complex> poles;
    if (entry == 0) {
        poles = hpPoles(0, 0);
        stages = {fromDenominator(denominatorForPair(fixed.pair, fs)),
                  fromDenominator(denominatorForReals({fixed.subsonic[0], fixed.subsonic[1]}, fs)),
                  fromDenominator(denominatorForReals({fixed.first}, fs))};
        // Each analog zero at the origin becomes a zero at z = 1. Five poles need five zeros: two
        // in each of the first stages and one in the last, first-order stage.
        stages[0].b0 = 1, stages[0].b1 = -2, stages[0].b2 = 1;
        stages[1].b0 = 1, stages[1].b1 = -2, stages[1].b2 = 1;
        stages[2].b0 = 1, stages[2].b1 = -1, stages[2].b2 = 0;
    } else {
        const Real wc = omegaOf(hpCornerHz(entry));
        poles = hpPoles(entry, wc);
        stages = {fromDenominator(denominatorForPair(pairPole(wc, 1), fs)),
                  fromDenominator(denominatorForPair(fixed.pair, fs)),
                  fromDenominator(denominatorForReals({-wc, fixed.first}, fs))};
        // Six poles here, so every stage has a double zero at z = 1.
        for (RealStage& s : stages) s.b0 = 1, s.b1 = -2, s.b2 = 1;
    }
    // Zeros stay at DC, so the gain is the one quantity left to fit.
    scaleNumerator(stages[0], minimaxGain(rate, stages, poles));
    return rounded(stages, kHpStages);
}

CoefficientSet designLp(const RateContext& rate, int entry) {
    const Real fs = rate.sampleRate;
    const Real wl = omegaOf(lpFixedPoleHz());
    // Entry 5 has no third-order section, only the fixed pole, and so fills a single stage.
    if (entry == 5) {
        std::vector<RealStage> stages{fromDenominator(denominatorForReals({-wl}, fs))};
        const AnalogPower power = [=](Real w) { return 1 / (1 + (w / wl) * (w / wl)); };
        fitNumerators(rate, stages, power, 2, {0, 20000}, FitMode::Minimax);
        return rounded(stages, kLpStages);
    }
    Real f0 = 0, q = 0;
    lpPrototype(entry, f0, q);
    const std::vector<Complex> poles = lpPoles(f0, q);
    std::vector<RealStage> stages{fromDenominator(denominatorForPair(poles[0], fs)),
                                  fromDenominator(denominatorForReals({poles[2].re, poles[3].re}, fs))};
    const AnalogPower power = [=](Real w) { return lowPassPower(poles, w); };
    // DC is exact. The top item also holds its 20 kHz gain exactly, and its
    // -3 dB point (above 20 kHz) keeps the normal hold on the band above, so
    // it moves only slightly (above Nyquist at 44.1 kHz). The others keep the
    // freedom for a closer fit and land within a few hundredths of a dB.
    const bool top = entry == 4;
    std::vector<Real> exact{0};
    if (top) exact.push_back(20000);
    // Degree 4 gives two zeros to each of the two stages. The last argument selects the low-pass
    // grid for every entry but the top one.
    fitNumerators(rate, stages, power, 4, exact, FitMode::Minimax, !top);
    return rounded(stages, kLpStages);
}

GainFamily hfFamily(const RateContext& rate, int entry) {
    // Entries count from 1 in pairs, highest frequency first: 1 and 2 use item 4 (15 kHz), 9 and
    // 10 use item 0 (3.3 kHz). The odd entry of a pair is the shelf, the even one the bell.
    const int item = 4 - (entry - 1) / 2;
    GainFamily family;
    family.stageCount = kHfStages;
    if (entry % 2 == 1) {
        const Real zeroHz = kHfZeroHz[item];
        family.referenceHz = 20000;
        // The context is captured by reference and must outlive the returned family. The boost is
        // designed at |gamma|, and the sign only decides whether it is inverted.
        family.design = [&rate, zeroHz](Real gamma) {
            return finish(boostHighShelf(rate, zeroHz, std::fabs(gamma), 20000), gamma < 0, 0, kHfStages);
        };
    } else {
        const Real centre = kHfItemHz[item];
        family.referenceHz = centre;
        family.design = [&rate, centre](Real gamma) {
            return finish(boostBell(rate, centre, std::fabs(gamma), kPeakingQ), gamma < 0, 0, kHfStages);
        };
    }
    return family;
}

GainFamily lfFamily(const RateContext& rate, int entry) {
    // Unlike the high band, items count upwards and the odd entry is the bell: entry 1 is the 33
    // Hz bell, entry 2 its shelf.
    const int item = (entry - 1) / 2;
    GainFamily family;
    family.stageCount = kLfStages;
    if (entry % 2 == 0) {
        const Real zeroHz = kLfZeroHz[item];
        family.referenceHz = 20;
        family.design = [&rate, zeroHz](Real gamma) {
            return finish(boostLowShelf(rate, zeroHz, std::fabs(gamma), 20), gamma < 0, 0, kLfStages);
        };
    } else {
        const Real centre = kLfItemHz[item];
        family.referenceHz = centre;
        family.design = [&rate, centre](Real gamma) {
            return finish(boostBell(rate, centre, std::fabs(gamma), kPeakingQ), gamma < 0, 0, kLfStages);
        };
    }
    return family;
}

GainFamily midFamily(const RateContext& rate, bool high, int entry) {
    const int item = (entry - 1) / 2;
    const bool cutEntry = entry % 2 == 0;
    const Real centre = high ? kHmfCentreHz[item] : kLmfCentreHz[item];
    // Bandwidth law: the cut narrows faster with depth than the boost.
    const Real slope = cutEntry ? 0.065L : 0.025L;
    GainFamily family;
    family.stageCount = kMidStages;
    family.referenceHz = centre;
    family.design = [&rate, centre, slope](Real gamma) {
        // gamma is the total gain at the centre, flat part included. The bell supplies the
        // difference, and finish adds the flat gain back.
        const Real g = gamma - kMidFlatDb;
        const Real q = 0.6L + slope * std::fabs(g);
        return finish(boostBell(rate, centre, std::fabs(g), q), g < 0, kMidFlatDb, kMidStages);
    };
    return family;
}

// A plain inverted gain on stage 0: 0 dB gives b0 = -1. stageCount must be at least 1, and the
// remaining coefficients keep their defaults.
CoefficientSet bandOutSet(int stageCount, Real gainDb) {
    CoefficientSet set(static_cast<size_t>(stageCount));
    set[0].b0 = static_cast<double>(-det::pow10(gainDb / 20));
    return set;
}

}  // namespace gen
