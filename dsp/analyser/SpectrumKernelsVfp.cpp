// The analyser's loops on 32-bit ARM, the transform's complex values and the
// rings' samples as pairs.
#include "dsp/analyser/SpectrumKernels.h"

#if defined(__arm__)

namespace spectrumkernels {
namespace {

using stagedfft::kLength;
using stagedfft::slot;

constexpr int kPartMask = kEnergyParts - 1;

}  // namespace

void takeSamples(const float* left, const float* right, int count, double* ring, double*, double* energy,
                 int position) noexcept {
    for (int i = 0; i < count; ++i) {
        const double l = static_cast<double>(left[i]);
        const double r = static_cast<double>(right[i]);
        ring[2 * i] = l;
        ring[2 * i + 1] = r;
        energy[(position + i) & kPartMask] += l * l + r * r;
    }
}

void binPowers(const stagedfft::Workspace& work, double scale, double* power) noexcept {
    const double* z = work.real;
    for (int k = 0; k <= kLength / 2; ++k) {
        const double* a = z + 2 * slot(k);
        const double* b = z + 2 * slot((kLength - k) & (kLength - 1));
        power[k] = scale * ((a[0] * a[0] + a[1] * a[1]) + (b[0] * b[0] + b[1] * b[1]));
    }
}

double weightedSum(const double* weights, const double* values, int count) noexcept {
    double sum = 0.0;
    for (int e = 0; e < count; ++e) sum += weights[e] * values[e];
    return sum;
}

}  // namespace spectrumkernels

#endif
