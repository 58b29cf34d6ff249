/*
 * Compares the transform with a directly summed discrete Fourier transform and checks that the
 * inverse restores the input. It also measures one tone's amplitude beside a louder one and checks
 * the decibel conversion.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <random>

#include "Fft.h"
#include "Levels.h"

namespace lumora {
namespace {

TEST(Fft, MatchesTheDefinitionAndInverts) {
    // A fixed seed repeats the same input on every run, so a failure can be reproduced.
    std::mt19937 random(7);
    std::uniform_real_distribution<double> value(-1.0, 1.0);
    for (const std::size_t n : {1u, 2u, 8u, 64u}) {
        std::vector<std::complex<double>> x(n);
        for (auto& v : x) v = {value(random), value(random)};
        // fft works in place, so the input is kept for the direct sum and the final comparison.
        auto transformed = x;
        fft(transformed);
        for (std::size_t k = 0; k < n; ++k) {
            std::complex<double> sum;
            for (std::size_t i = 0; i < n; ++i) {
                sum += x[i] * std::polar(1.0, -2.0 * std::numbers::pi * double(k * i) / double(n));
            }
            EXPECT_NEAR(std::abs(transformed[k] - sum), 0.0, 1e-12) << n << " " << k;
        }
        fft(transformed, true);
        // The inverse is not scaled, so the caller has to divide by n.
        for (std::size_t i = 0; i < n; ++i) EXPECT_NEAR(std::abs(transformed[i] / double(n) - x[i]), 0.0, 1e-12);
    }
}

TEST(ToneAmplitude, MeasuresOneToneBesideAnother) {
    // 997 Hz over a window that holds no whole number of its cycles, with a
    // tone three times as loud two octaves up.
    const double rate = 48000.0;
    // 4801 samples at 48 kHz hold about 99.7 cycles of 997 Hz.
    std::vector<float> x(4801);
    for (std::size_t i = 0; i < x.size(); ++i) {
        const double t = double(i) / rate;
        x[i] = float(0.25 * std::sin(2 * std::numbers::pi * 997.0 * t + 0.3) +
                     0.75 * std::sin(2 * std::numbers::pi * 3988.0 * t));
    }
    // The tolerance is 0.1 % of the amplitude, 0.00025, so hardly anything of the 0.75 tone may
    // leak into the result.
    EXPECT_NEAR(toneAmplitude(x.data(), std::int64_t(x.size()), 997.0, rate), 0.25, 0.25 * 1e-3);
    EXPECT_NEAR(toDb(0.5), -6.0206, 1e-4);
    // Silence gives an infinite level and is not clamped to a floor.
    EXPECT_TRUE(std::isinf(toDb(0.0)));
}

}  // namespace
}  // namespace lumora
