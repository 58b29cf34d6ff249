// The staged stereo FFT, the channel separation and the level scale,
// measured against a direct DFT and the window's design values.
#include "AnalyserTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace analyser_test;

namespace {

struct Dft {
    std::vector<double> re;
    std::vector<double> im;
};

// X[k] = sum x[n] e^(-j 2 pi k n / N), straight from the definition.
Dft directDft(const std::vector<double>& xr, const std::vector<double>& xi, int bins) {
    std::vector<double> c(N), s(N);
    for (int m = 0; m < N; ++m) {
        c[m] = std::cos(kTwoPi * m / N);
        s[m] = std::sin(kTwoPi * m / N);
    }
    Dft out{std::vector<double>(bins), std::vector<double>(bins)};
    for (int k = 0; k < bins; ++k) {
        double re = 0.0, im = 0.0;
        for (int n = 0; n < N; ++n) {
            const int m = (k * n) & (N - 1);
            re += xr[n] * c[m] + xi[n] * s[m];
            im += xi[n] * c[m] - xr[n] * s[m];
        }
        out.re[k] = re;
        out.im[k] = im;
    }
    return out;
}

// Feeds the signals to a fresh analyser and stops once the twelve transform
// units of the frame formed by their last 4096 samples have run, before its
// spectrum update.
void runUnitsOfLastFrame(SpectrumAnalyzer& a, const std::vector<float>& l, const std::vector<float>& r) {
    const int last = static_cast<int>(l.size()) - 1;
    a.process(l.data(), r.data(), last);
    ASSERT_EQ(inside(a).fftStage, -1);
    a.process(l.data() + last, r.data() + last, 1);
    ASSERT_EQ(inside(a).fftStage, 1);
    const float zero = 0.0f;
    for (int i = 0; i < 11; ++i) a.process(&zero, &zero, 1);
    ASSERT_EQ(inside(a).fftStage, 12);
}

// Frames taken from each of the four places a frame can start in the rings.
void expectTransformEqualsDirectDft() {
    for (int hopsBefore : {0, 1, 2, 3}) {
        SCOPED_TRACE(hopsBefore);
        auto a = makeAnalyzer(48000.0);
        const int length = N + hopsBefore * H;
        const auto l = hostkit::uniformNoise<double>(length, 1u + static_cast<std::uint32_t>(hopsBefore), 1.0);
        const auto r = hostkit::uniformNoise<double>(length, 100u + static_cast<std::uint32_t>(hopsBefore), 1.0);
        runUnitsOfLastFrame(*a, l, r);

        // The windowed frame, each product exact in double.
        std::vector<double> wl(N), wr(N), zero(N, 0.0);
        for (int n = 0; n < N; ++n) {
            wl[n] = static_cast<double>(l[hopsBefore * H + n]) * inside(*a).window[n];
            wr[n] = static_cast<double>(r[hopsBefore * H + n]) * inside(*a).window[n];
        }
        const Dft z = directDft(wl, wr, N);
        for (int k = 0; k < N; ++k) {
            ASSERT_NEAR(a->spectrumReal(k), z.re[k], 1e-10) << k;
            ASSERT_NEAR(a->spectrumImag(k), z.im[k], 1e-10) << k;
        }

        const float silence = 0.0f;
        a->process(&silence, &silence, 1);
        ASSERT_EQ(inside(*a).framesSinceClear, 1 + hopsBefore);

        // Each channel on its own, transformed directly: the mean of their powers.
        const Dft left = directDft(wl, zero, 2049);
        const Dft right = directDft(wr, zero, 2049);
        for (int k = 0; k <= 2048; ++k) {
            const double expected = inside(*a).powerScale * 0.5 *
                                    (left.re[k] * left.re[k] + left.im[k] * left.im[k] +
                                     right.re[k] * right.re[k] + right.im[k] * right.im[k]);
            ASSERT_NEAR(framePower(*a, k), expected, 1e-12 * expected + 1e-20) << k;
        }
        // From the analyser's own spectrum, every bin (vector lanes, their
        // mirrors and the odd ones at the ends) is the separated channels'
        // mean power to the last few bits.
        auto re = [&](int n) { return a->spectrumReal(n); };
        auto im = [&](int n) { return a->spectrumImag(n); };
        for (int k = 0; k <= 2048; ++k) {
            const int m = (N - k) & (N - 1);
            const double lr = (re(k) + re(m)) * 0.5;
            const double li = (im(k) - im(m)) * 0.5;
            const double rr = (im(k) + im(m)) * 0.5;
            const double ri = (re(m) - re(k)) * 0.5;
            const double separated = inside(*a).powerScale * 0.5 * (lr * lr + li * li + rr * rr + ri * ri);
            ASSERT_NEAR(framePower(*a, k), separated, 1e-14 * separated) << k;
        }

        if (hopsBefore > 0) continue;
        // First update in "1 s" mode: both averages and the levels jump to
        // the frame's band values.
        ASSERT_EQ(inside(*a).nonSilentFrames, 1);
        for (int i = 0; i < 61; ++i) {
            double v = 0.0;
            for (int e = inside(*a).bandStart[i]; e < inside(*a).bandStart[i + 1]; ++e)
                v += inside(*a).bandWeights[e] * framePower(*a, inside(*a).bandBins[e]);
            EXPECT_NEAR(inside(*a).fastBandPower[i], v, 1e-14 * v) << i;
            EXPECT_EQ(inside(*a).cumulativeBandPower[i], inside(*a).fastBandPower[i]) << i;
            EXPECT_NEAR(a->levels().bandLevels[i], 10.0 * std::log10(v), 1e-9) << i;
        }
        double firstHop = 0.0, secondHop = 0.0;
        for (int n = 0; n < N; ++n) {
            const double e = 0.5 * (double(l[n]) * l[n] + double(r[n]) * r[n]);
            (n < H ? firstHop : secondHop) += e;
        }
        EXPECT_NEAR(a->levels().overallLevel, 10.0 * std::log10((firstHop / H + secondHop / H) / 2.0), 1e-9);
    }
}

}  // namespace

// With every kind of loops the processor can run.
TEST(AnalyserTransform, StagedFftEqualsDirectDftAndSeparatesTheChannels) {
    forEachKindOfLoops(expectTransformEqualsDirectDft);
}

#if defined(__arm__)
// The library runs the loops for thirty-two double registers exactly where
// the processor has them (qemu's default processor does; its cortex-r5f has
// sixteen, as Debian's armhf baseline).
TEST(AnalyserTransform, LoopsFollowTheProcessorsDoubleRegisters) {
    EXPECT_EQ(vfpregisters::wide(), vfpregisters::available());
}
#endif

enum class Channels { Both, LeftOnly, RightOnly };

struct SineCase {
    int bin;
    Channels channels;
    double centrePower;  // mean of the two channels' power
};

class AnalyserBinCentreSine : public ::testing::TestWithParam<SineCase> {};

TEST_P(AnalyserBinCentreSine, HannLevelsAtTheBinAndItsNeighbours) {
    const SineCase c = GetParam();
    auto a = makeAnalyzer(44100.0);
    const auto sine = binSine(c.bin, N);
    const std::vector<float> silence(N, 0.0f);
    // One output channel: the engine passes the same buffer twice.
    const float* left = c.channels == Channels::RightOnly ? silence.data() : sine.data();
    const float* right = c.channels == Channels::LeftOnly ? silence.data() : sine.data();
    a->process(left, right, N);
    ASSERT_EQ(inside(*a).framesSinceClear, 1);

    for (int k = 0; k <= 2048; ++k) {
        const int distance = std::abs(k - c.bin);
        const double expected = distance == 0 ? c.centrePower : distance == 1 ? c.centrePower / 4.0 : 0.0;
        ASSERT_NEAR(framePower(*a, k), expected, 2e-6 * c.centrePower + 1e-12) << k;
    }
    // Mean square of a unit sine is 0.5 per channel that carries it.
    EXPECT_NEAR(a->levels().overallLevel, 10.0 * std::log10(c.centrePower / 2.0), 1e-5);
}

INSTANTIATE_TEST_SUITE_P(Cases, AnalyserBinCentreSine,
                         ::testing::Values(SineCase{3, Channels::Both, 1.0}, SineCase{100, Channels::Both, 1.0},
                                           SineCase{2000, Channels::Both, 1.0},
                                           SineCase{100, Channels::LeftOnly, 0.5},
                                           SineCase{1000, Channels::RightOnly, 0.5},
                                           SineCase{2046, Channels::LeftOnly, 0.5}));

TEST(AnalyserTransform, FullScaleSineInBothChannelsIsMinus3Point01Db) {
    auto a = makeAnalyzer(48000.0);
    const auto sine = binSine(85, 20 * H);  // 996 Hz
    feed(*a, sine, sine, 64);
    EXPECT_NEAR(a->levels().overallLevel, -3.0103, 1e-4);
}

// Uncorrelated noise in the two channels: every bin's expected power is
// sigma^2 * sum(w^2) * powerScale, so every band reads the same level.
TEST(AnalyserTransform, WhiteNoiseBandLevelsAreFlat) {
    const double sigma = 0.1;
    const int frames = 400;
    auto a = makeAnalyzer(44100.0, 0.0);
    const auto l = hostkit::gaussianNoise((frames + 1) * H + 1024, 11, sigma);
    const auto r = hostkit::gaussianNoise((frames + 1) * H + 1024, 12, sigma);
    feed(*a, l, r, 1024);
    ASSERT_EQ(inside(*a).nonSilentFrames, frames);

    double windowSquares = 0.0;
    for (int n = 0; n < N; ++n) windowSquares += inside(*a).window[n] * inside(*a).window[n];
    const double expected = 10.0 * std::log10(sigma * sigma * windowSquares * inside(*a).powerScale);
    EXPECT_NEAR(expected, 10.0 * std::log10(0.01 * 1536.0 / 1048576.0), 1e-4);
    for (int i = 0; i < 61; ++i) {
        // Low bands average one or two bins per frame; high bands hundreds.
        const double tolerance = i < 24 ? 1.0 : 0.4;
        EXPECT_NEAR(a->levels().bandLevels[i], expected, tolerance) << "band " << i;
    }
    EXPECT_NEAR(a->levels().overallLevel, 10.0 * std::log10(sigma * sigma), 0.05);
}
