/*
 * Exercises the test signals end to end. Each spec string is turned into a generator by
 * makeSignal, the local helper drains it into one buffer, and the buffer is measured by level
 * meter, zero crossings or FFT. Expected numbers come from theory, so the tolerances cover only
 * measurement error and the randomness of noise. A generator carries its position between calls,
 * so a test that needs the signal twice makes two generators.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>

#include "Errors.h"
#include "Fft.h"
#include "Levels.h"
#include "Signals.h"

namespace lumora {
namespace {

// The last call is cut to what remains: 48000 frames in blocks of 7 end with a single frame after
// 6857 full calls.
std::vector<float> generate(SignalGenerator& g, std::size_t frames, int block) {
    std::vector<float> x(frames);
    for (std::size_t at = 0; at < frames; at += std::size_t(block)) {
        g.generate(x.data() + at, int(std::min<std::size_t>(std::size_t(block), frames - at)));
    }
    return x;
}

TEST(Signals, SineHasItsLevelAndIgnoresBlockBoundaries) {
    auto whole = makeSignal("sine:1000", 48000.0, -6.0, 48000);
    auto pieces = makeSignal("sine:1000", 48000.0, -6.0, 48000);
    const auto a = generate(*whole, 48000, 48000);
    const auto b = generate(*pieces, 48000, 7);
    EXPECT_EQ(a, b);
    const float* channels[] = {a.data()};
    LevelMeter meter(1);
    meter.add(channels, int(a.size()));
    EXPECT_NEAR(meter.peakDb(0), -6.0, 0.01);
    // A sine's RMS lies 10 log10(2) = 3.0103 dB below its peak.
    EXPECT_NEAR(meter.rmsDb(0), -6.0 - 3.0103, 0.01);
}

TEST(Signals, SweepPassesItsFrequenciesInTime) {
    const double rate = 48000.0;
    auto sweep = makeSignal("sweep:100:10000", rate, 0.0, 96000);
    const auto x = generate(*sweep, 96000, 512);
    // Half way through an exponential sweep it is at the geometric mean.
    for (const auto& [at, expected] : {std::pair{0.25, 316.2}, std::pair{0.5, 1000.0}, std::pair{0.75, 3162.3}}) {
        // The window is 2400 frames, 0.05 s, centred on the checked time. A 1000 Hz tone crosses
        // zero about 100 times in it, and 100 / 2 / 0.05 gives back 1000.
        const auto start = std::size_t(at * 96000) - 1200;
        int crossings = 0;
        for (std::size_t i = start; i < start + 2400; ++i) crossings += (x[i] < 0) != (x[i + 1] < 0);
        EXPECT_NEAR(crossings / 2.0 / 0.05, expected, expected * 0.03) << at;
    }
    EXPECT_EQ(x.front(), 0.0f);  // faded in
}

TEST(Signals, PinkNoiseFallsThreeDecibelsPerOctaveAtItsLevel) {
    const double rate = 48000.0;
    auto pink = makeSignal("pink", rate, -20.0, 1 << 20, 3);
    const auto x = generate(*pink, 1 << 20, 4096);
    const float* channels[] = {x.data()};
    LevelMeter meter(1);
    meter.add(channels, int(x.size()));
    EXPECT_NEAR(meter.rmsDb(0), -20.0, 0.2);

    std::vector<std::complex<double>> bins(x.begin(), x.end());
    fft(bins);
    auto octave = [&](double centre) {
        double sum = 0;
        const double binHz = rate / double(bins.size());
        // The upper edge is excluded, so neighbouring octaves share no bin. FFT scaling needs no
        // correction because it cancels when the reference octave is subtracted.
        for (auto k = std::size_t(centre / std::sqrt(2.0) / binHz); k < std::size_t(centre * std::sqrt(2.0) / binHz); ++k) {
            sum += std::norm(bins[k]);
        }
        return 10 * std::log10(sum);
    };
    const double reference = octave(1000.0);
    for (const double centre : {62.5, 125.0, 250.0, 500.0, 2000.0, 4000.0, 8000.0}) {
        // Octave bands of pink noise all hold the same power.
        EXPECT_NEAR(octave(centre) - reference, 0.0, 0.6) << centre;
    }
}

TEST(Signals, RejectsUnknownOrMalformedSpecs) {
    // The 30 kHz sine is well formed but lies above half the 48 kHz rate.
    for (const char* signal : {"chirp", "sine", "sine:abc", "sine:30000", "sweep:20", "pink:3", "silence:1"}) {
        EXPECT_THROW(makeSignal(signal, 48000.0, -18.0, 100), UsageError) << signal;
    }
}

}  // namespace
}  // namespace lumora
