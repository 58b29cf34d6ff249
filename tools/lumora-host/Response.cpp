/*
 * Measures the gain and phase of both output channels at given frequencies, in one of two ways.
 * measureSteps plays a separate sine for each frequency and compares output with input once it has
 * settled; measureSweep plays one sweep and compares the spectra in a narrow band around each
 * frequency. Both feed the same signal to left and right and relate the output to the input as it
 * was generated, so for a linear plug-in the test level cancels out.
 */
#include "Response.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>

#include "Fft.h"
#include "Levels.h"
#include "Signals.h"

namespace lumora {

namespace {

// The sine at `frequency` in x[0..n) as a complex amplitude (Hann-windowed
// quadrature correlation, as toneAmplitude measures its size): the ratio of
// two of them is the transfer function at that frequency.
std::complex<double> toneComponent(const float* x, std::int64_t n, double frequency, double sampleRate) {
    // The sine's turn per sample in radians: 1000 Hz at 48000 Hz gives about 0.131.
    const double w = 2.0 * std::numbers::pi * frequency / sampleRate;
    std::complex<double> sum = 0.0;
    for (std::int64_t i = 0; i < n; ++i) {
        const double window =
            0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * static_cast<double>(i) / static_cast<double>(n - 1));
        // Turning each sample back by the sine's own angle makes its share add up, while other
        // frequencies keep rotating and largely cancel. The sum is not scaled, so only ratios of
        // results with the same n mean anything.
        sum += window * static_cast<double>(x[i]) * std::polar(1.0, -w * static_cast<double>(i));
    }
    return sum;
}

// The result lies between -180 and 180, so longer delays wrap around: a lag of 190 degrees shows
// as 170.
double degrees(std::complex<double> ratio) { return std::arg(ratio) * 180.0 / std::numbers::pi; }

}  // namespace

// Steps by equal ratios, so both ends must be above zero: 20 to 20000 in 4 points gives 20, 200,
// 2000 and 20000. A count of 1 returns early because the exponent would divide by zero.
std::vector<double> logFrequencies(double from, double to, int count) {
    std::vector<double> frequencies;
    if (count == 1) return {from};
    for (int i = 0; i < count; ++i) {
        frequencies.push_back(from * std::pow(to / from, static_cast<double>(i) / (count - 1)));
    }
    return frequencies;
}

std::vector<ResponsePoint> measureSteps(BlockProcessor& processor, double sampleRate,
                                        const std::vector<double>& frequencies, double levelDb) {
    const double amplitude = std::pow(10.0, levelDb / 20.0);
    std::vector<ResponsePoint> points;
    for (const double f : frequencies) {
        // Ten periods to settle and twenty to measure, but at least 0.1 s of each. At 20 Hz that
        // is 0.5 s and 1 s; the minimum takes over above 100 Hz for settling and above 200 Hz for
        // measuring.
        const auto settle = static_cast<std::int64_t>(std::ceil(std::max(0.1, 10.0 / f) * sampleRate));
        const auto measure = static_cast<std::int64_t>(std::ceil(std::max(0.1, 20.0 / f) * sampleRate));
        const std::int64_t total = settle + measure;
        std::vector<float> in(static_cast<std::size_t>(total)), outL(in.size()), outR(in.size());
        SineGenerator(f, amplitude, sampleRate).generate(in.data(), static_cast<int>(total));
        // A 5 ms fade-in keeps the step from ringing longer than the settling time.
        const auto fade = static_cast<std::int64_t>(0.005 * sampleRate);
        for (std::int64_t i = 0; i < fade && i < total; ++i) {
            in[static_cast<std::size_t>(i)] *= static_cast<float>(
                0.5 - 0.5 * std::cos(std::numbers::pi * static_cast<double>(i) / static_cast<double>(fade)));
        }
        processor.run(in.data(), in.data(), outL.data(), outR.data(), total);
        // The reference is measured on the same stretch as the output, so the fade-in stays out of
        // both and the method's own error largely cancels in the ratio.
        const double reference = toneAmplitude(in.data() + settle, measure, f, sampleRate);
        const auto x = toneComponent(in.data() + settle, measure, f, sampleRate);
        points.push_back({f, toDb(toneAmplitude(outL.data() + settle, measure, f, sampleRate) / reference),
                          toDb(toneAmplitude(outR.data() + settle, measure, f, sampleRate) / reference),
                          degrees(toneComponent(outL.data() + settle, measure, f, sampleRate) / x),
                          degrees(toneComponent(outR.data() + settle, measure, f, sampleRate) / x)});
    }
    return points;
}

std::vector<ResponsePoint> measureSweep(BlockProcessor& processor, double sampleRate,
                                        const std::vector<double>& frequencies, double levelDb) {
    const double amplitude = std::pow(10.0, levelDb / 20.0);
    // Needs at least one frequency: for an empty list the iterators dereferenced below would point
    // past the end.
    const auto [lowest, highest] = std::minmax_element(frequencies.begin(), frequencies.end());
    // The sweep reaches past the wanted range so that its edges do not fall on a measured point.
    // At 48000 Hz, 20 to 20000 Hz is swept from 10 to 22800 Hz, because 25000 exceeds the upper
    // limit.
    const double from = std::max(*lowest / 2.0, 2.0);
    const double to = std::min(*highest * 1.25, sampleRate * 0.475);
    // At 48000 Hz the sweep has 288000 frames; with the second of silence that is 336000, which
    // rounds up to a transform of 524288, so the tail is really about 4.9 s long.
    const auto sweepFrames = static_cast<std::int64_t>(sampleRate * 6.0);
    // One second of silence after the sweep lets the response decay inside
    // the transform, so the ratio of spectra is the plug-in's transfer function.
    const auto n = static_cast<std::int64_t>(nextPowerOfTwo(static_cast<std::size_t>(static_cast<double>(sweepFrames) + sampleRate)));
    std::vector<float> in(static_cast<std::size_t>(n), 0.0f), outL(in.size()), outR(in.size());
    SweepGenerator(from, to, amplitude, sampleRate, sweepFrames).generate(in.data(), static_cast<int>(sweepFrames));
    processor.run(in.data(), in.data(), outL.data(), outR.data(), n);

    auto spectrum = [&](const std::vector<float>& x) {
        std::vector<std::complex<double>> bins(x.begin(), x.end());
        fft(bins);
        // The input is real, so the upper half of the spectrum mirrors the lower and can be
        // dropped.
        bins.resize(static_cast<std::size_t>(n / 2 + 1));
        return bins;
    };
    const auto inBins = spectrum(in), leftBins = spectrum(outL), rightBins = spectrum(outR);
    std::vector<double> px(inBins.size()), pl(px.size()), pr(px.size());
    for (std::size_t k = 0; k < px.size(); ++k) {
        // std::norm is the squared magnitude, a power, hence the factor 10 and not 20 in the
        // decibels below.
        px[k] = std::norm(inBins[k]);
        pl[k] = std::norm(leftBins[k]);
        pr[k] = std::norm(rightBins[k]);
    }
    const double binHz = sampleRate / static_cast<double>(n);
    std::vector<ResponsePoint> points;
    for (const double f : frequencies) {
        // Half of a 1/24 octave band, to each side. At 1000 Hz the band runs from 985.7 to 1014.5
        // Hz, which is 315 bins at 48000 Hz with 524288 points.
        const double edge = std::pow(2.0, 1.0 / 48.0);
        auto lo = static_cast<std::size_t>(std::ceil(f / edge / binHz));
        auto hi = static_cast<std::size_t>(std::floor(f * edge / binHz));
        hi = std::min(hi, px.size() - 1);
        // At low frequencies the band can fall between two bins: at 2 Hz it is 0.058 Hz wide while
        // the bins lie 0.092 Hz apart. The nearest bin then stands in for it.
        if (lo > hi) lo = hi = std::min(static_cast<std::size_t>(std::lround(f / binHz)), px.size() - 1);
        double sx = 0.0, sl = 0.0, sr = 0.0;
        // The phase is that of the band's cross spectrum, output times the
        // input's conjugate: each bin weighted by its power.
        std::complex<double> cl = 0.0, cr = 0.0;
        for (std::size_t k = lo; k <= hi; ++k) {
            sx += px[k];
            sl += pl[k];
            sr += pr[k];
            cl += leftBins[k] * std::conj(inBins[k]);
            cr += rightBins[k] * std::conj(inBins[k]);
        }
        // The powers are summed before dividing, so a bin where the sweep has little energy cannot
        // distort the result as it would in an average of ratios.
        points.push_back({f, 10.0 * std::log10(sl / sx), 10.0 * std::log10(sr / sx), degrees(cl), degrees(cr)});
    }
    return points;
}

}  // namespace lumora
