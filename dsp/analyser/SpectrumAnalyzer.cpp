#include "dsp/analyser/SpectrumAnalyzer.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kTwoPi = 6.283185307179586;
constexpr double kPi = 3.141592653589793;
// 2^(1/6) and 2^(-1/6): the centres of the neighbouring bands.
constexpr double kUpperNeighbour = 1.122462048309373;
constexpr double kLowerNeighbour = 0.8908987181403393;
constexpr double kSixth = 1.0 / 6.0;
// Either hop at or below -80 dB makes the frame silent.
constexpr double kSilenceMeanSquare = 1e-8;
constexpr int kRingMask = SpectrumAnalyzer::kFrameLength - 1;
constexpr int kLastStage = 12;

// Thirteen units per 1024 frames, rounded up: a transform started at a hop
// boundary is done within about 1024 frames whatever the block length.
int unitQuota(int frameCount) noexcept {
    return static_cast<int>((13LL * frameCount + 1023) / 1024);
}

}  // namespace

SpectrumAnalyzer::SpectrumAnalyzer() noexcept {
    std::fill(bandLevels, bandLevels + kBandCount, kFloorDb);
}

bool SpectrumAnalyzer::prepare(double rate) noexcept {
    sampleRate = rate > 1000.0 ? rate : 44100.0;

    double windowSum = 0.0;
    for (int n = 0; n < kFrameLength; ++n) {
        const double v = 0.5 - 0.5 * std::cos(kTwoPi * static_cast<double>(n) * 0x1p-12);
        window[n] = static_cast<float>(v);
        windowSum += static_cast<double>(window[n]);
    }
    const double halfSum = 0.5 * windowSum;
    powerScale = 1.0 / (halfSum * halfSum);

    for (int k = 0; k < kHopLength; ++k) {
        const double angle = kTwoPi * static_cast<double>(k) * 0x1p-12;
        cosTable[k] = std::cos(angle);
        negSinTable[k] = -std::sin(angle);
    }

    for (int n = 0; n < kFrameLength; ++n) {
        int reversed = 0;
        for (int bit = 0; bit < 12; ++bit)
            if ((n >> bit) & 1) reversed |= 1 << (11 - bit);
        bitReversal[n] = reversed;
    }

    std::fill(ringLeft, ringLeft + kFrameLength, 0.0f);
    std::fill(ringRight, ringRight + kFrameLength, 0.0f);
    std::fill(fftReal, fftReal + kFrameLength, 0.0);
    std::fill(fftImag, fftImag + kFrameLength, 0.0);
    std::fill(fastPower, fastPower + kBinCount, 0.0);
    std::fill(cumulativePower, cumulativePower + kBinCount, 0.0);

    const bool mapped = buildBandMap();

    hopSeconds = static_cast<double>(kHopLength) / sampleRate;
    averagingCoefficient = 1.0 - std::exp(-4.0 * hopSeconds);
    clear();
    return mapped;
}

bool SpectrumAnalyzer::buildBandMap() noexcept {
    bandWeights.clear();
    bandBins.clear();
    std::fill(bandStart, bandStart + kBandCount + 1, 0);

    const double binWidth = sampleRate * 0x1p-12;
    double centre[kBandCount];
    double firstBin[kBandCount];
    double lastBin[kBandCount];
    std::size_t bound = 0;
    for (int i = 0; i < kBandCount; ++i) {
        centre[i] = 20.0 * std::exp2(static_cast<double>(i) * kSixth);
        lastBin[i] = std::min(std::ceil(centre[i] * kUpperNeighbour / binWidth + 0.5), 2048.0);
        firstBin[i] = std::max(std::floor(centre[i] * kLowerNeighbour / binWidth - 0.5), 1.0);
        if (firstBin[i] <= lastBin[i]) bound += static_cast<std::size_t>(lastBin[i] - firstBin[i]) + 1;
    }
    // Reserved up front so the appends below cannot fail half-way.
    if (!bandWeights.reserve(bound) || !bandBins.reserve(bound)) return false;

    for (int i = 0; i < kBandCount; ++i) {
        const std::size_t start = bandWeights.size();
        bandStart[i] = static_cast<std::int32_t>(start);
        if (firstBin[i] > lastBin[i]) continue;
        const int jLow = static_cast<int>(firstBin[i]);
        const int jHigh = static_cast<int>(lastBin[i]);
        const double c = centre[i];
        for (int j = jLow; j <= jHigh; ++j) {
            // Raised-cosine response in sixth-octaves, sampled at sixteen
            // points across the bin.
            double weight = 0.0;
            for (int s = 0; s < 16; ++s) {
                const double g = binWidth * (static_cast<double>(j) - 0.5 + (static_cast<double>(s) + 0.5) * 0.0625);
                if (g > 0.0) {
                    const double x = std::log2(g / c) / kSixth;
                    if (std::fabs(x) < 1.0) weight += 0.5 * std::cos(kPi * x) + 0.5;
                }
            }
            if (weight > 0.0) {
                bandWeights.pushBack(weight);
                bandBins.pushBack(static_cast<std::int32_t>(j));
            }
        }
        double sum = 0.0;
        for (std::size_t e = start; e < bandWeights.size(); ++e) sum += bandWeights[e];
        for (std::size_t e = start; e < bandWeights.size(); ++e) bandWeights[e] /= sum;
    }
    bandStart[kBandCount] = static_cast<std::int32_t>(bandWeights.size());
    return true;
}

void SpectrumAnalyzer::clear() noexcept {
    std::fill(ringLeft, ringLeft + kFrameLength, 0.0f);
    std::fill(ringRight, ringRight + kFrameLength, 0.0f);
    std::fill(fastPower, fastPower + kBinCount, 0.0);
    std::fill(cumulativePower, cumulativePower + kBinCount, 0.0);
    std::fill(bandLevels, bandLevels + kBandCount, kFloorDb);
    overallLevel = kFloorDb;
    writePosition = 0;
    filledSamples = 0;
    hopFill = 0;
    fftStage = -1;
    hopEnergy = 0.0;
    previousHopMeanSquare = 0.0;
    frameMeanSquare = 0.0;
    fastMeanSquare = 0.0;
    cumulativeMeanSquare = 0.0;
    smoothingPrimed = false;
    framesSinceClear = 0;
    nonSilentFrames = 0;
}

void SpectrumAnalyzer::process(const float* left, const float* right, int frameCount) noexcept {
    if (frameCount <= 0 || left == nullptr || right == nullptr) return;

    int done = 0;
    while (done < frameCount) {
        // Chunks end at hop boundaries. writePosition and hopFill advance
        // together from 0, so a chunk never wraps the rings either.
        const int count = std::min({kHopLength - hopFill, frameCount - done, kFrameLength - writePosition});
        intake(left + done, right + done, count);
        done += count;
        hopFill += count;
        filledSamples = std::min(filledSamples + count, kFrameLength);
        if (hopFill < kHopLength) continue;

        hopFill = 0;
        const double hopMeanSquare = hopEnergy * 0x1p-11;
        hopEnergy = 0.0;
        // The ring is about to be read into the work arrays: finish the
        // pending transform first.
        if (fftStage >= 0) runFftSteps(kUnitsPerTransform);
        if (filledSamples >= kFrameLength) startTransform(hopMeanSquare);
        previousHopMeanSquare = hopMeanSquare;
    }
    if (fftStage >= 0) runFftSteps(unitQuota(frameCount));
}

void SpectrumAnalyzer::intake(const float* left, const float* right, int count) noexcept {
    float* outLeft = ringLeft + writePosition;
    float* outRight = ringRight + writePosition;
    double energy = hopEnergy;
    for (int i = 0; i < count; ++i) {
        // A non-finite sample (a host NaN passed straight through, say) would
        // poison every average until the next clear: count it as silence.
        float l = left[i];
        float r = right[i];
        l = std::isfinite(l) ? l : 0.0f;
        r = std::isfinite(r) ? r : 0.0f;
        outLeft[i] = l;
        outRight[i] = r;
        const double dl = static_cast<double>(l);
        const double dr = static_cast<double>(r);
        energy += 0.5 * (dl * dl + dr * dr);
    }
    hopEnergy = energy;
    writePosition = (writePosition + count) & kRingMask;
}

void SpectrumAnalyzer::startTransform(double hopMeanSquare) noexcept {
    silent = !(previousHopMeanSquare > kSilenceMeanSquare && hopMeanSquare > kSilenceMeanSquare);
    frameMeanSquare = (hopMeanSquare + previousHopMeanSquare) * 0.5;
    // Oldest sample first; the products are formed in float, as the window is.
    for (int p = 0; p < kFrameLength; ++p) {
        const int q = (writePosition + p) & kRingMask;
        const int slot = bitReversal[p];
        fftReal[slot] = static_cast<double>(ringLeft[q] * window[p]);
        fftImag[slot] = static_cast<double>(ringRight[q] * window[p]);
    }
    fftStage = 0;
}

void SpectrumAnalyzer::runFftSteps(int units) noexcept {
    while (units > 0 && fftStage >= 0) {
        if (fftStage < kLastStage) {
            butterflyPass(fftStage);
            ++fftStage;
        } else {
            updateSpectrum();
            fftStage = -1;
        }
        --units;
    }
}

// One radix-2 decimation-in-time pass over the bit-reversed data: each pair
// (a, b) at distance `half` becomes (a + w b, a - w b) with w = e^(-j 2 pi k / (2 half)).
void SpectrumAnalyzer::butterflyPass(int stage) noexcept {
    const int half = 1 << stage;
    const int stride = kHopLength >> stage;
    double* re = fftReal;
    double* im = fftImag;
    auto butterfly = [re, im](int top, double cr, double ci, int half_) {
        const int bottom = top + half_;
        const double xr = re[bottom];
        const double xi = im[bottom];
        const double vr = xr * cr - ci * xi;
        const double vi = xr * ci + cr * xi;
        re[bottom] = re[top] - vr;
        im[bottom] = im[top] - vi;
        re[top] += vr;
        im[top] += vi;
    };
    // Same arithmetic either way round; the loop order only keeps the inner
    // loop long.
    if (half * half < kHopLength) {
        for (int k = 0; k < half; ++k) {
            const double cr = cosTable[stride * k];
            const double ci = negSinTable[stride * k];
            for (int g = 0; g < kFrameLength; g += 2 * half) butterfly(g + k, cr, ci, half);
        }
    } else {
        for (int g = 0; g < kFrameLength; g += 2 * half)
            for (int k = 0; k < half; ++k) butterfly(g + k, cosTable[stride * k], negSinTable[stride * k], half);
    }
}

void SpectrumAnalyzer::updateSpectrum() noexcept {
    ++framesSinceClear;
    // A plain mean over the first frames after a clear, until 1/frames drops
    // below the 0.25 s exponential weight.
    const double a = std::max(averagingCoefficient, 1.0 / static_cast<double>(framesSinceClear));
    double d = 0.0;
    if (!silent) {
        ++nonSilentFrames;
        d = 1.0 / static_cast<double>(nonSilentFrames);
    }

    const double scale = powerScale * 0.5;
    for (int k = 0; k < kBinCount; ++k) {
        // Z = L + jR, so L[k] = (Z[k] + conj Z[-k]) / 2 and R[k] = (Z[k] - conj Z[-k]) / 2j.
        const int r = (kFrameLength - k) & kRingMask;
        const double lr = (fftReal[k] + fftReal[r]) * 0.5;
        const double li = (fftImag[k] - fftImag[r]) * 0.5;
        const double rr = (fftImag[k] + fftImag[r]) * 0.5;
        const double ri = (fftReal[r] - fftReal[k]) * 0.5;
        const double power = scale * (lr * lr + li * li + rr * rr + ri * ri);
        fastPower[k] += a * (power - fastPower[k]);
        if (!silent) cumulativePower[k] += d * (power - cumulativePower[k]);
    }
    fastMeanSquare += a * (frameMeanSquare - fastMeanSquare);
    if (!silent) cumulativeMeanSquare += d * (frameMeanSquare - cumulativeMeanSquare);

    if (acquisitionTime <= 0.0) {
        if (nonSilentFrames >= 1) setLevelsFrom(cumulativePower, cumulativeMeanSquare);
        return;
    }
    // "1 s": the power average is smoothed again in dB; the first update
    // after a mode change jumps straight to it.
    const double amount = smoothingPrimed ? 1.0 - std::exp(-hopSeconds / acquisitionTime) : 1.0;
    smoothingPrimed = true;
    for (int i = 0; i < kBandCount; ++i)
        bandLevels[i] += amount * (decibels(bandValue(fastPower, i)) - bandLevels[i]);
    overallLevel += amount * (decibels(fastMeanSquare) - overallLevel);
}

void SpectrumAnalyzer::setLevelsFrom(const double* average, double meanSquare) noexcept {
    for (int i = 0; i < kBandCount; ++i) bandLevels[i] = decibels(bandValue(average, i));
    overallLevel = decibels(meanSquare);
}

void SpectrumAnalyzer::restartInfiniteAverage() noexcept {
    if (framesSinceClear == 0) return;
    std::copy(fastPower, fastPower + kBinCount, cumulativePower);
    nonSilentFrames = 1;
    cumulativeMeanSquare = fastMeanSquare;
    if (acquisitionTime > 0.0) return;
    setLevelsFrom(cumulativePower, cumulativeMeanSquare);
}

double SpectrumAnalyzer::bandValue(const double* average, int band) const noexcept {
    double sum = 0.0;
    for (std::int32_t e = bandStart[band]; e < bandStart[band + 1]; ++e) {
        const std::size_t entry = static_cast<std::size_t>(e);
        sum += bandWeights[entry] * average[bandBins[entry]];
    }
    return sum;
}

double SpectrumAnalyzer::decibels(double x) noexcept {
    return x > 1e-14 ? 10.0 * std::log10(x) : kFloorDb;
}
