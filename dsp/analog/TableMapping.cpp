/*
 * Turns a knob position into a place in a coefficient table and blends the two stored sets around
 * it. tableCoordinate does the mapping, and both tablePosition and loadCoefficientSet build on it,
 * so they agree on where a knob position lies.
 */
#include "dsp/analog/TableMapping.h"

#include <cmath>
#include <numbers>

namespace veltra {

namespace {

// Tests the low bound first, so low wins if high is below it.
int clampIndex(int value, int low, int high) noexcept {
    return value < low ? low : (value > high ? high : value);
}

}  // namespace

double tableCoordinate(const AnalogTableDescriptor& descriptor, double position) noexcept {
    const int n = descriptor.positionCount;
    if (n < 2) return 0.0;
    // Written so that NaN falls to 0: every comparison with NaN is false.
    double p = position > 0.0 ? (position < 1.0 ? position : 1.0) : 0.0;
    // Spaces stored positions closely near both knob ends and widely in the middle. For example, p
    // = 0.25 gives acos(0.5) / pi = 1/3, which is u = 21.33 with 65 positions.
    if (descriptor.positionMapping == PositionMapping::ArcCosine) p = std::acos(1.0 - 2.0 * p) * std::numbers::inv_pi;
    const double last = static_cast<double>(n - 1);
    const double u = p * last;
    return u < last ? u : last;
}

TablePosition tablePosition(const AnalogTableDescriptor& descriptor, double position) noexcept {
    const int n = descriptor.positionCount;
    if (n < 2) return {};
    const double u = tableCoordinate(descriptor, position);
    int interval = static_cast<int>(u);  // u is finite and in 0..n-1
    // At position 1, u equals n - 1, which starts no interval; the last one is used with fraction
    // 1.
    if (interval > n - 2) interval = n - 2;
    double fraction = u - interval;
    fraction = fraction < 0.0 ? 0.0 : (fraction > 1.0 ? 1.0 : fraction);
    return {interval, fraction};
}

void loadCoefficientSet(const AnalogTableDescriptor& descriptor, int selector, int interval,
                        double position, BiquadCoefficients* stages) noexcept {
    const int stageCount = descriptor.stageCount;
    const int n = descriptor.positionCount;
    const int entry = clampIndex(selector, 0, descriptor.selectorCount - 1);
    const double* left;
    const double* right;
    double h = 0.0;
    if (n < 2) {
        // A single-position table holds one set of five values per stage for each entry. With left
        // equal to right and h at 0, the loop below copies it.
        left = descriptor.coefficients + static_cast<long>(entry) * stageCount * 5;
        right = left;
    } else {
        const int k = clampIndex(interval, 0, n - 2);
        const double u = tableCoordinate(descriptor, position);
        h = u - k;
        h = h < 0.0 ? 0.0 : (h > 1.0 ? 1.0 : h);
        // Each interval stores both its end sets, left then right, hence 10 values per stage and n
        // - 1 intervals per entry. With 65 positions, 4 stages, entry 2 and k = 3, left starts at
        // (2 * 64 + 3) * 40 = 5240 and right at 5260.
        left = descriptor.coefficients + (static_cast<long>(entry) * (n - 1) + k) * 10 * stageCount;
        right = left + 5 * stageCount;
    }
    for (int stage = 0; stage < stageCount; ++stage) {
        const double* l = left + stage * 5;
        const double* r = right + stage * 5;
        stages[stage].b0 = l[0] + h * (r[0] - l[0]);
        stages[stage].b1 = l[1] + h * (r[1] - l[1]);
        stages[stage].b2 = l[2] + h * (r[2] - l[2]);
        stages[stage].a1 = l[3] + h * (r[3] - l[3]);
        stages[stage].a2 = l[4] + h * (r[4] - l[4]);
    }
}

}  // namespace veltra
