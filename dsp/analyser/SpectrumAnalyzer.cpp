#include "dsp/analyser/SpectrumAnalyzer.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>

#include "dsp/analyser/SpectrumKernels.h"

namespace veltra {

namespace {

constexpr double kTwoPi = 2.0 * std::numbers::pi;
// 2^(1/6) and 2^(-1/6): the centres of the neighbouring bands.
constexpr double kUpperNeighbour = 1.122462048309373;
constexpr double kLowerNeighbour = 0.8908987181403393;
constexpr double kSixth = 1.0 / 6.0;
// Either hop at or below -80 dB makes the frame silent.
constexpr double kSilenceMeanSquare = 1e-8;
constexpr double kDecibelsPerNeper = 4.342944819032518;  // 10 / ln 10
constexpr int kRingMask = SpectrumAnalyzer::kRingLength - 1;
constexpr int kQuarter = SpectrumAnalyzer::kFrameLength / 4;
constexpr int kSumMask = SpectrumAnalyzer::kEnergySums - 1;
constexpr int kStride = SpectrumAnalyzer::kRingStride;
static_assert(SpectrumAnalyzer::kEnergySums == spectrumkernels::kEnergySums);

// Thirteen units per 1024 frames, rounded up: a transform started at a hop
// boundary is done within about 1024 frames whatever the block length.
int unitQuota(int frameCount) noexcept {
    return static_cast<int>((13LL * frameCount + 1023) / 1024);
}

}  // namespace

SpectrumAnalyzer::SpectrumAnalyzer() noexcept {
    std::fill(bandLevels, bandLevels + kBandCount, kFloorDb);
    const auto address = reinterpret_cast<std::uintptr_t>(storage);
    double* aligned = storage + ((64 - (address & 63)) & 63) / sizeof(double);
    window = aligned;
    ringLeft = window + kFrameLength;
    ringRight = kStride == 2 ? ringLeft + 1 : ringLeft + kRingStorageLength;
    transform = stagedfft::carve(ringLeft + 2 * kRingStorageLength);
}

bool SpectrumAnalyzer::prepare(double rate) noexcept {
    sampleRate = rate > 1000.0 ? rate : 44100.0;

    double windowSum = 0.0;
    for (int n = 0; n < kFrameLength; ++n) {
        const double v = 0.5 - 0.5 * std::cos(kTwoPi * static_cast<double>(n) * 0x1p-12);
        window[n] = static_cast<double>(static_cast<float>(v));
        windowSum += window[n];
    }
    const double halfSum = 0.5 * windowSum;
    powerScale = 1.0 / (halfSum * halfSum);

    for (int k = 0; k < kHopLength; ++k) {
        const double angle = kTwoPi * static_cast<double>(k) * 0x1p-12;
        cosTable[k] = std::cos(angle);
        negSinTable[k] = -std::sin(angle);
    }
    std::fill(transform.real, transform.real + stagedfft::kWorkspaceLength, 0.0);
    stagedfft::prepare(cosTable, negSinTable, window, transform);
    std::fill(binPower, binPower + kBinCount, 0.0);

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
            // Raised-cosine response in sixth-octaves, sampled at evenly
            // spaced points across the bin (a power of two, so each point's
            // place is exact).
            constexpr int kPointsPerBin = 16;
            constexpr double kPointSpacing = 1.0 / kPointsPerBin;
            double weight = 0.0;
            for (int s = 0; s < kPointsPerBin; ++s) {
                const double g =
                    binWidth * (static_cast<double>(j) - 0.5 + (static_cast<double>(s) + 0.5) * kPointSpacing);
                if (g > 0.0) {
                    const double x = std::log2(g / c) / kSixth;
                    if (std::fabs(x) < 1.0) weight += 0.5 * std::cos(std::numbers::pi * x) + 0.5;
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
    std::fill(ringLeft, ringLeft + 2 * kRingStorageLength, 0.0);  // both rings
    std::fill(fastBandPower, fastBandPower + kBandCount, 0.0);
    std::fill(cumulativeBandPower, cumulativeBandPower + kBandCount, 0.0);
    std::fill(bandLevels, bandLevels + kBandCount, kFloorDb);
    overallLevel = kFloorDb;
    writePosition = 0;
    filledSamples = 0;
    hopFill = 0;
    fftStage = -1;
    std::fill(hopEnergySums, hopEnergySums + kEnergySums, 0.0);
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

    // Most calls end before the hop and the ring's run do.
    if (frameCount < std::min(kHopLength - hopFill, kRingRun - (writePosition & (kRingRun - 1))))
        intake(left, right, frameCount);
    else
        takeInChunks(left, right, frameCount);
    if (fftStage >= 0) runFftSteps(unitQuota(frameCount));
}

// What process() does to the schedule, without the samples: every hop that
// ends finishes a pending transform and starts the next once a frame is full.
int SpectrumAnalyzer::transformUnitsDue(int frameCount) const noexcept {
    if (frameCount <= 0) return 0;
    int stage = fftStage;
    int fill = hopFill;
    int filled = filledSamples;
    int units = 0;
    for (int left = frameCount; left >= kHopLength - fill;) {
        left -= kHopLength - fill;
        filled = std::min(filled + (kHopLength - fill), kFrameLength);
        fill = 0;
        if (stage >= 0) units += kUnitsPerTransform - stage;
        stage = filled >= kFrameLength ? 0 : -1;
    }
    if (stage >= 0) units += std::min(unitQuota(frameCount), kUnitsPerTransform - stage);
    return units;
}

// Chunks that end at hop boundaries and at the ends of the rings' runs.
[[gnu::noinline]] void SpectrumAnalyzer::takeInChunks(const float* left, const float* right,
                                                     int frameCount) noexcept {
    for (int done = 0; done < frameCount;) {
        const int count = std::min(std::min(kHopLength - hopFill, frameCount - done),
                                   kRingRun - (writePosition & (kRingRun - 1)));
        intake(left + done, right + done, count);
        done += count;
        if (hopFill == kHopLength) endHop();
    }
}

void SpectrumAnalyzer::intake(const float* left, const float* right, int count) noexcept {
    const int at = kStride * ringSlot(writePosition);
    spectrumkernels::takeSamples(left, right, count, ringLeft + at, ringRight + at, hopEnergySums, hopFill);
    writePosition = (writePosition + count) & kRingMask;
    hopFill += count;
    filledSamples = std::min(filledSamples + count, kFrameLength);
}

void SpectrumAnalyzer::endHop() noexcept {
    hopFill = 0;
    const double hopMeanSquare = takeHopEnergy() * 0x1p-11;
    // A pending transform shares the work arrays with the next one: finish
    // it first.
    if (fftStage >= 0) runFftSteps(kUnitsPerTransform);
    if (filledSamples >= kFrameLength) startTransform(hopMeanSquare);
    previousHopMeanSquare = hopMeanSquare;
}

double SpectrumAnalyzer::takeHopEnergy() noexcept {
    double* e = hopEnergySums;
    double sum = ((e[0] + e[1]) + (e[2] + e[3])) + ((e[4] + e[5]) + (e[6] + e[7]));
    // A non-finite sample (a host NaN passed straight through, say) would
    // poison every average until the next clear, and it makes the sum
    // non-finite (finite squares cannot overflow a double): only then is the
    // hop looked at sample by sample, its non-finite samples set to 0 and
    // its sums redone, in the same order, from what remains.
    if (!std::isfinite(sum)) {
        const int first = (writePosition - kHopLength) & kRingMask;
        std::fill(e, e + kEnergySums, 0.0);
        for (int n = 0; n < kHopLength; ++n) {
            double& l = ringLeft[kStride * ringSlot(first + n)];
            double& r = ringRight[kStride * ringSlot(first + n)];
            if (!std::isfinite(l)) l = 0.0;
            if (!std::isfinite(r)) r = 0.0;
            e[n & kSumMask] += l * l + r * r;
        }
        sum = ((e[0] + e[1]) + (e[2] + e[3])) + ((e[4] + e[5]) + (e[6] + e[7]));
    }
    std::fill(e, e + kEnergySums, 0.0);
    return 0.5 * sum;
}

void SpectrumAnalyzer::startTransform(double hopMeanSquare) noexcept {
    silent = !(previousHopMeanSquare > kSilenceMeanSquare && hopMeanSquare > kSilenceMeanSquare);
    frameMeanSquare = (hopMeanSquare + previousHopMeanSquare) * 0.5;
    // The last 4096 samples, left where they are: the next hop goes to the
    // other half of the rings. The frame starts at a multiple of the hop, so
    // each quarter of it is one run of the rings.
    frameStart = (writePosition - kFrameLength) & kRingMask;
    for (int q = 0; q < 4; ++q) {
        const int from = kStride * ringSlot((frameStart + q * kQuarter) & kRingMask);
        frame.quarter[q] = ringLeft + from;
        frame.rightQuarter[q] = ringRight + from;
    }
    fftStage = 0;
}

[[gnu::noinline]] void SpectrumAnalyzer::runFftSteps(int units) noexcept {
    while (units > 0 && fftStage >= 0) {
        if (fftStage < stagedfft::kUnitCount) {
            stagedfft::runUnit(fftStage, frame, transform);
            if (fftStage >= stagedfft::kUnitCount - 2) takeBinPowers(fftStage == stagedfft::kUnitCount - 2);
            ++fftStage;
        } else {
            updateSpectrum();
            fftStage = -1;
        }
        --units;
    }
}

// The bins each half of the last pass completes with their mirrors
// (StagedFft.h), so the powers are taken with the last two units, the
// lightest of the thirteen, rather than all in the spectrum update.
void SpectrumAnalyzer::takeBinPowers(bool outerHalf) noexcept {
    constexpr int outer = stagedfft::kLastPassOuter;
    constexpr int quarter = stagedfft::kQuarter;
    if (outerHalf) {
        spectrumkernels::binPowers(transform, binPower, 0, outer);
        spectrumkernels::binPowers(transform, binPower, quarter - outer + 1, quarter + outer);
        spectrumkernels::binPowers(transform, binPower, 2 * quarter - outer + 1, kBinCount);
    } else {
        spectrumkernels::binPowers(transform, binPower, outer, quarter - outer + 1);
        spectrumkernels::binPowers(transform, binPower, quarter + outer, 2 * quarter - outer + 1);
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
    const double scale = powerScale * 0.25;
    // The band value is a weighted sum of bins and the averages are linear,
    // so averaging the frame's band values is averaging the bins' powers and
    // then summing: 61 values to average instead of 2049.
    for (int i = 0; i < kBandCount; ++i) {
        const double value = scale * bandValue(binPower, i);
        fastBandPower[i] += a * (value - fastBandPower[i]);
        if (!silent) cumulativeBandPower[i] += d * (value - cumulativeBandPower[i]);
    }
    fastMeanSquare += a * (frameMeanSquare - fastMeanSquare);
    if (!silent) cumulativeMeanSquare += d * (frameMeanSquare - cumulativeMeanSquare);

    if (acquisitionTime <= 0.0) {
        if (nonSilentFrames >= 1) setLevelsFromCumulative();
        return;
    }
    // "1 s": the power average is smoothed again in dB; the first update
    // after a mode change jumps straight to it.
    const double amount = smoothingPrimed ? 1.0 - std::exp(-hopSeconds / acquisitionTime) : 1.0;
    smoothingPrimed = true;
    for (int i = 0; i < kBandCount; ++i)
        bandLevels[i] += amount * (decibels(fastBandPower[i]) - bandLevels[i]);
    overallLevel += amount * (decibels(fastMeanSquare) - overallLevel);
}

void SpectrumAnalyzer::setLevelsFromCumulative() noexcept {
    for (int i = 0; i < kBandCount; ++i) bandLevels[i] = decibels(cumulativeBandPower[i]);
    overallLevel = decibels(cumulativeMeanSquare);
}

void SpectrumAnalyzer::restartInfiniteAverage() noexcept {
    if (framesSinceClear == 0) return;
    std::copy(fastBandPower, fastBandPower + kBandCount, cumulativeBandPower);
    nonSilentFrames = 1;
    cumulativeMeanSquare = fastMeanSquare;
    if (acquisitionTime > 0.0) return;
    setLevelsFromCumulative();
}

// A band's bins are consecutive (its weight is positive on one interval of
// frequencies), so its entries are a dot product with a run of the spectrum.
double SpectrumAnalyzer::bandValue(const double* power, int band) const noexcept {
    const std::int32_t begin = bandStart[band];
    const int count = bandStart[band + 1] - begin;
    if (count <= 0) return 0.0;
    return spectrumkernels::weightedSum(bandWeights.data() + begin, power + bandBins[static_cast<std::size_t>(begin)],
                                        count);
}

// 10 log10(x) as (10 / ln 10) ln x: the same to the last bit or two, and the
// C library's natural logarithm is about twice as fast.
double SpectrumAnalyzer::decibels(double x) noexcept {
    return x > 1e-14 ? kDecibelsPerNeper * std::log(x) : kFloorDb;
}

}  // namespace veltra
