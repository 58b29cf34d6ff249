// Shared pieces of the Digital section tests: a flush-to-zero scope like the
// one every audio block runs under, frequency responses of coefficient
// records, and steady-state sine measurement.
#pragma once

#include <cmath>
#include <numbers>
#include <complex>
#include <cstdint>
#include <vector>

#include "dsp/digital/Biquad.h"
#include "dsp/digital/DigitalSection.h"
#include "dsp/digital/ParameterSnapshot.h"

#if defined(__x86_64__) || defined(__i386__)
#include <xmmintrin.h>
#endif

using namespace veltra;

namespace veltra {  // the class names it as its friend
// The section's own state, for checks of glides, ramps and crossfades step by
// step.
struct DigitalSectionInspection {
    explicit DigitalSectionInspection(const DigitalSection& section)
        : s(const_cast<DigitalSection&>(section)) {}
    DigitalSection& s;
    double& sampleRate = s.sampleRate;
    CutFilter& lowCut = s.lowCut;
    CutFilter& highCut = s.highCut;
    ParametricBand (&bands)[DigitalSection::kBandCount] = s.bands;
    std::int32_t& updateCountdown = s.updateCountdown;
};
}  // namespace veltra

inline DigitalSectionInspection inside(const DigitalSection& section) { return DigitalSectionInspection(section); }

namespace digitaltest {

constexpr double kPi = std::numbers::pi;

// Flush-to-zero (and denormals-are-zero on x86) for the lifetime of the scope.
class FlushToZeroScope {
public:
    FlushToZeroScope() {
#if defined(__x86_64__) || defined(__i386__)
        saved = _mm_getcsr();
        _mm_setcsr(saved | 0x8040u);
#elif defined(__aarch64__)
        std::uint64_t fpcr;
        __asm__ volatile("mrs %0, fpcr" : "=r"(fpcr));
        saved = fpcr;
        fpcr |= std::uint64_t{1} << 24;
        __asm__ volatile("msr fpcr, %0" : : "r"(fpcr));
#elif defined(__arm__)
        std::uint32_t fpscr;
        __asm__ volatile("vmrs %0, fpscr" : "=r"(fpscr));
        saved = fpscr;
        fpscr |= std::uint32_t{1} << 24;
        __asm__ volatile("vmsr fpscr, %0" : : "r"(fpscr));
#endif
    }
    ~FlushToZeroScope() {
#if defined(__x86_64__) || defined(__i386__)
        _mm_setcsr(static_cast<unsigned>(saved));
#elif defined(__aarch64__)
        std::uint64_t fpcr = saved;
        __asm__ volatile("msr fpcr, %0" : : "r"(fpcr));
#elif defined(__arm__)
        std::uint32_t fpscr = static_cast<std::uint32_t>(saved);
        __asm__ volatile("vmsr fpscr, %0" : : "r"(fpscr));
#endif
    }
    FlushToZeroScope(const FlushToZeroScope&) = delete;
    FlushToZeroScope& operator=(const FlushToZeroScope&) = delete;

private:
    std::uint64_t saved = 0;
};

inline std::complex<double> response(const BiquadCoefficients& c, double frequencyHz,
                                     double sampleRate) {
    const std::complex<double> z1 = std::polar(1.0, -2.0 * kPi * frequencyHz / sampleRate);
    const std::complex<double> z2 = z1 * z1;
    return (c.b0 + c.b1 * z1 + c.b2 * z2) / (1.0 + c.a1 * z1 + c.a2 * z2);
}

inline double magnitudeDb(const BiquadCoefficients& c, double frequencyHz, double sampleRate) {
    return 20.0 * std::log10(std::abs(response(c, frequencyHz, sampleRate)));
}

inline double cascadeDb(const CutCascade& cascade, double frequencyHz, double sampleRate) {
    double db = 0.0;
    for (int i = 0; i < cascade.sectionCount; ++i) {
        db += magnitudeDb(cascade.sections[i].coefficients, frequencyHz, sampleRate);
    }
    return db;
}

// The settled response of the whole section, from the coefficients it holds.
inline double sectionDb(const DigitalSection& section, double frequencyHz) {
    const double fs = inside(section).sampleRate;
    double db = cascadeDb(inside(section).lowCut.current, frequencyHz, fs) +
                cascadeDb(inside(section).highCut.current, frequencyHz, fs);
    for (const ParametricBand& band : inside(section).bands) {
        if (band.active) {
            db += magnitudeDb(band.coefficients, frequencyHz, fs);
        }
    }
    return db;
}

inline std::vector<float> sine(double frequencyHz, double sampleRate, int frames,
                               double amplitude = 0.5, double phase = 0.0) {
    std::vector<float> out(static_cast<std::size_t>(frames));
    for (int n = 0; n < frames; ++n) {
        out[static_cast<std::size_t>(n)] = static_cast<float>(
            amplitude * std::sin(2.0 * kPi * frequencyHz * n / sampleRate + phase));
    }
    return out;
}

// Complex amplitude of the component at frequencyHz in x[begin .. end), under
// a Hann window: the ratio of two of these is the gain of a steady sine.
inline std::complex<double> toneAmplitude(const std::vector<float>& x, std::size_t begin,
                                          std::size_t end, double frequencyHz,
                                          double sampleRate) {
    std::complex<double> sum = 0.0;
    const double length = static_cast<double>(end - begin);
    for (std::size_t n = begin; n < end; ++n) {
        const double i = static_cast<double>(n - begin);
        const double window = 0.5 - 0.5 * std::cos(2.0 * kPi * (i + 0.5) / length);
        sum += window * static_cast<double>(x[n]) *
               std::polar(1.0, -2.0 * kPi * frequencyHz * static_cast<double>(n) / sampleRate);
    }
    return sum;
}

// A section prepared and reset the way the engine does it.
inline void prepare(DigitalSection& section, double sampleRate, const ParameterSnapshot& s) {
    section.setSampleRate(sampleRate);
    section.reset(s);
}

inline void process(DigitalSection& section, std::vector<float>& left, std::vector<float>& right,
                    std::size_t begin, std::size_t frames) {
    section.process(left.data() + begin, right.data() + begin, static_cast<int>(frames));
}

}  // namespace digitaltest
