// The analyser's loops on two-double vectors (DoublePair), the transform's
// arrays split into real and imaginary parts.
#include "dsp/analyser/SpectrumKernels.h"

#if !defined(__aarch64__) && !defined(__arm__)

#include <algorithm>

#include "dsp/DoublePair.h"

namespace spectrumkernels {
namespace {

using stagedfft::kLength;
using stagedfft::kQuarter;
using stagedfft::slot;

constexpr int kPartMask = kEnergyParts - 1;

double binPower(const stagedfft::Workspace& work, int k) noexcept {
    const int z = slot(k);
    const int m = slot((kLength - k) & (kLength - 1));
    const double* re = work.real;
    const double* im = work.imag;
    return (re[z] * re[z] + im[z] * im[z]) + (re[m] * re[m] + im[m] * im[m]);
}

// Bins k, k + 1 against their mirrors 4096 - k, 4095 - k, for bins [first,
// end) within 1 .. 1023 (mirrors in the last quarter) or 1025 .. 2047 (the
// third): two at a time, an odd count ending with an overlapping pair (the
// same values once more).
void powerRun(const stagedfft::Workspace& work, double* power, int first, int end) noexcept {
    const int count = end - first;
    if (count <= 1) {
        if (count == 1) power[first] = binPower(work, first);
        return;
    }
    // Mirrors from mRe[-t], mIm[-t], the pair the other way round.
    const int z = slot(first);
    const int m = slot(kLength - 1 - first);
    const double* zRe = work.real + z;
    const double* zIm = work.imag + z;
    const double* mRe = work.real + m;
    const double* mIm = work.imag + m;
    double* out = power + first;
    auto pair = [&](int t) {
        const DoublePair zr = DoublePair::load(zRe + t);
        const DoublePair zi = DoublePair::load(zIm + t);
        const DoublePair mr = DoublePair::load(mRe - t);
        const DoublePair mi = DoublePair::load(mIm - t);
        (mulAdd(zi, zi, zr * zr) + swapped(mulAdd(mi, mi, mr * mr))).store(out + t);
    };
    for (int t = 0; t + 2 <= count; t += 2) pair(t);
    if (count % 2 != 0) pair(count - 2);
}

}  // namespace

void takeSamples(const float* left, const float* right, int count, double* outLeft, double* outRight,
                 double* energy, int position) noexcept {
    // Frame n adds L^2 + R^2 to part (position + n) mod 8: eight independent
    // sums, two per vector, instead of one long chain of dependent additions.
    // Both squares are exact (floats widened), so the fused form where the
    // target has it gives the same sum.
    auto single = [&](int i) {
        const double l = static_cast<double>(left[i]);
        const double r = static_cast<double>(right[i]);
        outLeft[i] = l;
        outRight[i] = r;
        energy[(position + i) & kPartMask] += l * l + r * r;
    };
    int i = 0;
    for (; i < count && ((position + i) & kPartMask) != 0; ++i) single(i);
    // Frames i + v, i + v + 1 of each eight into the vector of parts v, v + 1.
    auto add = [&](DoublePair& parts, int v) {
        const DoublePair l = DoublePair::fromFloats(left + i + v);
        const DoublePair r = DoublePair::fromFloats(right + i + v);
        l.store(outLeft + i + v);
        r.store(outRight + i + v);
        parts = parts + mulAdd(l, l, r * r);
    };
    DoublePair parts01 = DoublePair::load(energy), parts23 = DoublePair::load(energy + 2);
    DoublePair parts45 = DoublePair::load(energy + 4), parts67 = DoublePair::load(energy + 6);
    for (; i + 8 <= count; i += 8) {
        add(parts01, 0);
        add(parts23, 2);
        add(parts45, 4);
        add(parts67, 6);
    }
    parts01.store(energy);
    parts23.store(energy + 2);
    parts45.store(energy + 4);
    parts67.store(energy + 6);
    for (; i < count; ++i) single(i);
}

// Z = L + jR, so L[k] = (Z[k] + conj Z[-k]) / 2 and R[k] = (Z[k] - conj Z[-k]) / 2j,
// and the mean of the two channels' power is (|Z[k]|^2 + |Z[-k]|^2) / 4:
// the cross terms cancel.
void binPowers(const stagedfft::Workspace& work, double* power, int first, int end) noexcept {
    for (int k : {0, kQuarter, kLength / 2})
        if (first <= k && k < end) power[k] = binPower(work, k);
    powerRun(work, power, std::max(first, 1), std::min(end, kQuarter));
    powerRun(work, power, std::max(first, kQuarter + 1), std::min(end, kLength / 2));
}

// Entry e in sum e mod 8 while eight remain, then pairs in the first two, so
// the additions do not wait on each other.
double weightedSum(const double* weights, const double* values, int count) noexcept {
    DoublePair sums[4] = {DoublePair::splat(0.0), DoublePair::splat(0.0), DoublePair::splat(0.0),
                          DoublePair::splat(0.0)};
    int e = 0;
    for (; e + 8 <= count; e += 8)
        for (int v = 0; v < 4; ++v)
            sums[v] = mulAdd(DoublePair::load(weights + e + 2 * v), DoublePair::load(values + e + 2 * v), sums[v]);
    for (; e + 2 <= count; e += 2)
        sums[0] = mulAdd(DoublePair::load(weights + e), DoublePair::load(values + e), sums[0]);
    const DoublePair total = (sums[0] + sums[1]) + (sums[2] + sums[3]);
    double sum = total.low() + total.high();
    if (e < count) sum += weights[e] * values[e];
    return sum;
}

}  // namespace spectrumkernels

#endif
