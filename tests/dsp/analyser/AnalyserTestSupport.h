// Signals and feeding helpers shared by the analyser tests.
#pragma once

#include "dsp/analyser/SpectrumAnalyzer.h"
#include "hostkit/Noise.h"

#if defined(__arm__)
#include "dsp/analyser/VfpRegisters.h"
#endif

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

using namespace veltra;

namespace veltra {  // the class names it as its friend
// The analyser's own state, for checks of the transform's schedule, its
// tables and the averages behind the levels (the levels themselves are read
// through levels()).
struct SpectrumAnalyzerInspection {
    explicit SpectrumAnalyzerInspection(const SpectrumAnalyzer& analyzer)
        : a(const_cast<SpectrumAnalyzer&>(analyzer)) {}
    SpectrumAnalyzer& a;
    double& sampleRate = a.sampleRate;
    double& hopSeconds = a.hopSeconds;
    double& powerScale = a.powerScale;
    double& averagingCoefficient = a.averagingCoefficient;
    double* const& window = a.window;
    double (&cosTable)[SpectrumAnalyzer::kHopLength] = a.cosTable;
    double (&negSinTable)[SpectrumAnalyzer::kHopLength] = a.negSinTable;
    double (&binPower)[SpectrumAnalyzer::kBinCount] = a.binPower;
    double (&fastBandPower)[SpectrumAnalyzer::kBandCount] = a.fastBandPower;
    double (&cumulativeBandPower)[SpectrumAnalyzer::kBandCount] = a.cumulativeBandPower;
    Vector<double>& bandWeights = a.bandWeights;
    Vector<std::int32_t>& bandBins = a.bandBins;
    std::int32_t (&bandStart)[SpectrumAnalyzer::kBandCount + 1] = a.bandStart;
    std::int32_t& writePosition = a.writePosition;
    std::int32_t& filledSamples = a.filledSamples;
    std::int32_t& hopFill = a.hopFill;
    std::int32_t& fftStage = a.fftStage;
    double (&hopEnergySums)[SpectrumAnalyzer::kEnergySums] = a.hopEnergySums;
    double& frameMeanSquare = a.frameMeanSquare;
    double& fastMeanSquare = a.fastMeanSquare;
    double& cumulativeMeanSquare = a.cumulativeMeanSquare;
    bool& silent = a.silent;
    bool& smoothingPrimed = a.smoothingPrimed;
    std::int64_t& framesSinceClear = a.framesSinceClear;
    std::int64_t& nonSilentFrames = a.nonSilentFrames;
};
}  // namespace veltra

namespace analyser_test {

inline SpectrumAnalyzerInspection inside(const SpectrumAnalyzer& a) { return SpectrumAnalyzerInspection(a); }

// The band levels the analyser shows, copied.
inline std::vector<double> bandLevelsOf(const SpectrumAnalyzer& a) {
    const double* levels = a.levels().bandLevels;
    return std::vector<double>(levels, levels + SpectrumAnalyzer::kBandCount);
}

constexpr double kTwoPi = 6.283185307179586;
constexpr int N = SpectrumAnalyzer::kFrameLength;
constexpr int H = SpectrumAnalyzer::kHopLength;

// The analyser is a few hundred kilobytes of fixed arrays: keep it off the stack.
inline std::unique_ptr<SpectrumAnalyzer> makeAnalyzer(double rate, double acquisitionTime = 1.0) {
    auto a = std::make_unique<SpectrumAnalyzer>();
    a->setAcquisitionTime(acquisitionTime);
    a->prepare(rate);
    return a;
}

// Runs check once for each kind of loops this processor can run: on 32-bit
// ARM those for sixteen double registers and, where the processor has them,
// those for thirty-two (the library picks the latter when it can); elsewhere
// the one kind. The library's own choice is restored afterwards.
template <typename Check>
void forEachKindOfLoops(Check check) {
#if defined(__arm__)
    const bool chosen = vfpregisters::wide();
    for (bool wide : {false, true}) {
        if (wide && !vfpregisters::available()) continue;
        SCOPED_TRACE(wide ? "loops for thirty-two double registers" : "loops for sixteen double registers");
        vfpregisters::useWide(wide);
        check();
    }
    vfpregisters::useWide(chosen);
#else
    check();
#endif
}

// The mean power of the two channels in bin k of the last frame transformed.
inline double framePower(const SpectrumAnalyzer& a, int k) { return inside(a).powerScale * 0.25 * inside(a).binPower[k]; }

inline std::vector<double> framePowers(const SpectrumAnalyzer& a) {
    std::vector<double> power(SpectrumAnalyzer::kBinCount);
    for (int k = 0; k < SpectrumAnalyzer::kBinCount; ++k) power[static_cast<std::size_t>(k)] = framePower(a, k);
    return power;
}

// Amplitude * sin of a whole number of cycles per 4096 samples: exactly at a bin centre.
inline std::vector<float> binSine(int bin, int length, double amplitude = 1.0, double phase = 0.3) {
    std::vector<float> s(static_cast<std::size_t>(length));
    for (int n = 0; n < length; ++n)
        s[static_cast<std::size_t>(n)] = static_cast<float>(
            amplitude * std::sin(kTwoPi * static_cast<double>((static_cast<long long>(bin) * n) % N) / N + phase));
    return s;
}

// Feeds [from, to) of the two signals in calls of `block` frames.
inline void feed(SpectrumAnalyzer& a, const std::vector<float>& left, const std::vector<float>& right,
                 int block, int from = 0, int to = -1) {
    if (to < 0) to = static_cast<int>(left.size());
    for (int pos = from; pos < to; pos += block) {
        const int n = std::min(block, to - pos);
        a.process(left.data() + pos, right.data() + pos, n);
    }
}

inline void feedSilence(SpectrumAnalyzer& a, int frames, int block = 64) {
    std::vector<float> zeros(static_cast<std::size_t>(block), 0.0f);
    for (int pos = 0; pos < frames; pos += block) a.process(zeros.data(), zeros.data(), std::min(block, frames - pos));
}

// Endless noise in 64-frame blocks, for tests that step from one spectrum
// update to the next.
class NoiseFeeder {
public:
    NoiseFeeder(double sigma, std::uint32_t seed) : rng(seed), dist(0.0, sigma) {}
    void setSigma(double sigma) { dist = std::normal_distribution<double>(0.0, sigma); }
    void block(SpectrumAnalyzer& a) {
        for (int i = 0; i < 64; ++i) {
            left[i] = static_cast<float>(dist(rng));
            right[i] = static_cast<float>(dist(rng));
        }
        a.process(left, right, 64);
    }
    // Runs until the analyser has done `updates` more spectrum updates.
    void untilUpdates(SpectrumAnalyzer& a, std::int64_t updates) {
        const std::int64_t target = inside(a).framesSinceClear + updates;
        while (inside(a).framesSinceClear < target) block(a);
    }

private:
    std::mt19937 rng;
    std::normal_distribution<double> dist;
    float left[64];
    float right[64];
};

}  // namespace analyser_test
