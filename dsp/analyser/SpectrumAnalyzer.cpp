#include "dsp/analyser/SpectrumAnalyzer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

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

    for (int stage = 0; stage < kLastStage; ++stage) {
        const int half = 1 << stage;
        const int stride = kHopLength >> stage;
        for (int k = 0; k < half; ++k) {
            passCos[half + k] = cosTable[stride * k];
            passNegSin[half + k] = negSinTable[stride * k];
        }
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
    // Oldest sample first; the products are formed in float, as the window
    // is. Walked in slot order (the reversal is its own inverse): stores
    // scattered 16 KB apart would keep evicting each other from the cache.
    // Slots 2m and 2m + 1 hold positions p and p + 2048.
    for (int slot = 0; slot < kFrameLength; slot += 2) {
        const int p = bitReversal[slot];
        const int q = (writePosition + p) & kRingMask;
        const int q2 = q ^ kHopLength;
        fftReal[slot] = static_cast<double>(ringLeft[q] * window[p]);
        fftImag[slot] = static_cast<double>(ringRight[q] * window[p]);
        fftReal[slot + 1] = static_cast<double>(ringLeft[q2] * window[p + kHopLength]);
        fftImag[slot + 1] = static_cast<double>(ringRight[q2] * window[p + kHopLength]);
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
// (a, b) at distance `half` becomes (a + w b, a - w b) with
// w = e^(-j 2 pi k / (2 half)), v = w b formed as (br cr - ci bi, br ci + cr bi).
void SpectrumAnalyzer::butterflyPass(int stage) noexcept {
    const int half = 1 << stage;
    double* __restrict re = fftReal;
    double* __restrict im = fftImag;
    const double* wr = passCos + half;
    const double* wi = passNegSin + half;
#if defined(__SSE2__) || defined(__aarch64__)
    if (half >= 2) {
        // Two neighbouring k at a time in one vector register; lane for lane
        // the same arithmetic as the scalar loop below.
        typedef double Pair __attribute__((vector_size(16)));
        auto load = [](const double* p) {
            Pair v;
            std::memcpy(&v, p, sizeof v);
            return v;
        };
        auto store = [](double* p, Pair v) { std::memcpy(p, &v, sizeof v); };
        for (int g = 0; g < kFrameLength; g += 2 * half) {
            double* topR = re + g;
            double* topI = im + g;
            double* bottomR = topR + half;
            double* bottomI = topI + half;
            for (int k = 0; k < half; k += 2) {
                const Pair cr = load(wr + k);
                const Pair ci = load(wi + k);
                const Pair xr = load(bottomR + k);
                const Pair xi = load(bottomI + k);
                const Pair ar = load(topR + k);
                const Pair ai = load(topI + k);
                const Pair vr = xr * cr - ci * xi;
                const Pair vi = xr * ci + cr * xi;
                store(bottomR + k, ar - vr);
                store(bottomI + k, ai - vi);
                store(topR + k, ar + vr);
                store(topI + k, ai + vi);
            }
        }
        return;
    }
#endif
    if (half == 1) {
        // w = 1 - j0 exactly (the first table entries), so w b = b: the same
        // values as the general loop, up to the sign of zero results.
        for (int g = 0; g < kFrameLength; g += 2) {
            const double ar = re[g];
            const double ai = im[g];
            const double xr = re[g + 1];
            const double xi = im[g + 1];
            re[g] = ar + xr;
            im[g] = ai + xi;
            re[g + 1] = ar - xr;
            im[g + 1] = ai - xi;
        }
        return;
    }
    for (int g = 0; g < kFrameLength; g += 2 * half) {
        for (int k = 0; k < half; ++k) {
            const int top = g + k;
            const int bottom = top + half;
            const double cr = wr[k];
            const double ci = wi[k];
            const double xr = re[bottom];
            const double xi = im[bottom];
            const double vr = xr * cr - ci * xi;
            const double vi = xr * ci + cr * xi;
            re[bottom] = re[top] - vr;
            im[bottom] = im[top] - vi;
            re[top] += vr;
            im[top] += vi;
        }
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
    accumulatePower(a, d);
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
    double values[kBandCount];
    bandValues(fastPower, values);
    for (int i = 0; i < kBandCount; ++i) bandLevels[i] += amount * (decibels(values[i]) - bandLevels[i]);
    overallLevel += amount * (decibels(fastMeanSquare) - overallLevel);
}

namespace {

// Z = L + jR, so L[k] = (Z[k] + conj Z[-k]) / 2 and R[k] = (Z[k] - conj Z[-k]) / 2j;
// the mean of the two channels' power, scaled.
double separatedPower(const double* re, const double* im, int k, double scale) noexcept {
    const int r = (SpectrumAnalyzer::kFrameLength - k) & kRingMask;
    const double lr = (re[k] + re[r]) * 0.5;
    const double li = (im[k] - im[r]) * 0.5;
    const double rr = (im[k] + im[r]) * 0.5;
    const double ri = (re[r] - re[k]) * 0.5;
    return scale * (lr * lr + li * li + rr * rr + ri * ri);
}

}  // namespace

void SpectrumAnalyzer::accumulatePower(double a, double d) noexcept {
    const double scale = powerScale * 0.5;
    const bool counted = !silent;
    auto accumulate = [&](int k) {
        const double power = separatedPower(fftReal, fftImag, k, scale);
        fastPower[k] += a * (power - fastPower[k]);
        if (counted) cumulativePower[k] += d * (power - cumulativePower[k]);
    };
    int k = 0;
#if defined(__SSE2__) || defined(__aarch64__)
    // Bins k, k + 1 against their mirrors 4096 - k, 4095 - k, two lanes at a
    // time; lane for lane the arithmetic of separatedPower.
    typedef double Pair __attribute__((vector_size(16)));
    auto load = [](const double* p) {
        Pair v;
        std::memcpy(&v, p, sizeof v);
        return v;
    };
    auto store = [](double* p, Pair v) { std::memcpy(p, &v, sizeof v); };
    accumulate(0);
    const Pair half = {0.5, 0.5};
    const Pair scales = {scale, scale};
    const Pair fastWeight = {a, a};
    const Pair countWeight = {d, d};
    for (k = 1; k + 1 < kHopLength; k += 2) {
        const int r = kFrameLength - k;
        const Pair zr = load(fftReal + k);
        const Pair zi = load(fftImag + k);
        const Pair mr = {fftReal[r], fftReal[r - 1]};
        const Pair mi = {fftImag[r], fftImag[r - 1]};
        const Pair lr = (zr + mr) * half;
        const Pair li = (zi - mi) * half;
        const Pair rr = (zi + mi) * half;
        const Pair ri = (mr - zr) * half;
        const Pair power = scales * (lr * lr + li * li + rr * rr + ri * ri);
        Pair fast = load(fastPower + k);
        fast += fastWeight * (power - fast);
        store(fastPower + k, fast);
        if (counted) {
            Pair mean = load(cumulativePower + k);
            mean += countWeight * (power - mean);
            store(cumulativePower + k, mean);
        }
    }
#endif
    for (; k < kBinCount; ++k) accumulate(k);
}

// Four bands side by side: each band still sums its own entries in stored
// order, but four independent sums hide the latency of the additions.
void SpectrumAnalyzer::bandValues(const double* average, double* values) const noexcept {
    const double* weights = bandWeights.data();
    const std::int32_t* bins = bandBins.data();
    int i = 0;
    for (; i + 4 <= kBandCount; i += 4) {
        const int b0 = bandStart[i];
        const int b1 = bandStart[i + 1];
        const int b2 = bandStart[i + 2];
        const int b3 = bandStart[i + 3];
        const int end = bandStart[i + 4];
        const int common = std::min({b1 - b0, b2 - b1, b3 - b2, end - b3});
        double s0 = 0.0, s1 = 0.0, s2 = 0.0, s3 = 0.0;
        for (int t = 0; t < common; ++t) {
            s0 += weights[b0 + t] * average[bins[b0 + t]];
            s1 += weights[b1 + t] * average[bins[b1 + t]];
            s2 += weights[b2 + t] * average[bins[b2 + t]];
            s3 += weights[b3 + t] * average[bins[b3 + t]];
        }
        for (int e = b0 + common; e < b1; ++e) s0 += weights[e] * average[bins[e]];
        for (int e = b1 + common; e < b2; ++e) s1 += weights[e] * average[bins[e]];
        for (int e = b2 + common; e < b3; ++e) s2 += weights[e] * average[bins[e]];
        for (int e = b3 + common; e < end; ++e) s3 += weights[e] * average[bins[e]];
        values[i] = s0;
        values[i + 1] = s1;
        values[i + 2] = s2;
        values[i + 3] = s3;
    }
    for (; i < kBandCount; ++i) values[i] = bandValue(average, i);
}

void SpectrumAnalyzer::setLevelsFrom(const double* average, double meanSquare) noexcept {
    double values[kBandCount];
    bandValues(average, values);
    for (int i = 0; i < kBandCount; ++i) bandLevels[i] = decibels(values[i]);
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
