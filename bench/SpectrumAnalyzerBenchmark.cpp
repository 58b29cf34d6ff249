// Cost of SpectrumAnalyzer::process at 48 kHz in 64-frame calls.
//
// AnalyserVsBiquads times the analyser and the bare reference loop of eight
// double TDF-II biquad sections on two channels (bench/ReferenceBiquads.h)
// over the same hops, interleaved in one run, and reports both in ns per
// stereo frame and their ratio, so the figure holds on a busy machine.
// AnalyserCallSpread times every call of a hop separately and reports the
// dearest call position relative to the mean call: how well the transform
// work is spread. AnalyserUnitCosts turns the same timings into the cost of
// each of the thirteen units.
//
// Run from a Release build with repetitions and read the medians:
//   analyser_benchmark --benchmark_repetitions=9 --benchmark_report_aggregates_only=true
#include "bench/ReferenceBiquads.h"
#include "dsp/analyser/SpectrumAnalyzer.h"
#include "hostkit/Noise.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <numbers>
#include <random>
#include <vector>

using namespace veltra;

namespace {

constexpr double kRate = 48000.0;
constexpr int kBlock = 64;
constexpr int kHop = SpectrumAnalyzer::kHopLength;
constexpr int kCallsPerHop = kHop / kBlock;
constexpr int kSignalHops = 16;

struct Signal {
    std::vector<float> left;
    std::vector<float> right;
};

// Left, then right, from one stream of draws.
Signal makeSignal() {
    const std::size_t n = kSignalHops * kHop;
    const std::vector<float> both = hostkit::gaussianNoise(2 * n, 7, 0.1f);
    return Signal{std::vector<float>(both.begin(), both.begin() + static_cast<long>(n)),
                  std::vector<float>(both.begin() + static_cast<long>(n), both.end())};
}

std::unique_ptr<SpectrumAnalyzer> makeAnalyzer(double acquisitionTime, const Signal& warmUp) {
    auto a = std::make_unique<SpectrumAnalyzer>();
    a->setAcquisitionTime(acquisitionTime);
    a->prepare(kRate);
    for (int pos = 0; pos < kSignalHops * kHop; pos += kBlock) a->process(&warmUp.left[pos], &warmUp.right[pos], kBlock);
    return a;
}

// Eight peaking sections of +-3 dB, Q 1, spread over the spectrum: the
// cost of a modest equalizer, as the yardstick for the analyser.
ReferenceBiquads makeReferenceBiquads() {
    BiquadCoefficients sections[8];
    for (int i = 0; i < 8; ++i) {
        const double f = 60.0 * std::pow(2.0, i * 1.2);
        const double gain = std::pow(10.0, (i % 2 ? 3.0 : -3.0) / 40.0);
        const double w = 2.0 * std::numbers::pi * f / kRate;
        const double alpha = std::sin(w) / 2.0;
        const double a0 = 1.0 + alpha / gain;
        sections[i].b0 = (1.0 + alpha * gain) / a0;
        sections[i].b1 = -2.0 * std::cos(w) / a0;
        sections[i].b2 = (1.0 - alpha * gain) / a0;
        sections[i].a1 = sections[i].b1;
        sections[i].a2 = (1.0 - alpha / gain) / a0;
    }
    ReferenceBiquads bank;
    bank.setSections(sections, 8);
    return bank;
}

double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double median(std::vector<double>& samples) {
    std::nth_element(samples.begin(), samples.begin() + static_cast<long>(samples.size() / 2), samples.end());
    return samples[samples.size() / 2];
}

// One iteration = one hop (2048 frames, 13 transform units) of each, so every
// iteration holds exactly one whole transform. Medians over the hops keep a
// preempted hop on this shared machine from counting.
void AnalyserVsBiquads(benchmark::State& state) {
    const Signal signal = makeSignal();
    auto analyser = makeAnalyzer(state.range(0) ? 1.0 : 0.0, signal);
    ReferenceBiquads biquads = makeReferenceBiquads();
    std::vector<float> left(kHop), right(kHop);
    std::vector<double> analyserHops, biquadHops;
    int hop = 0;
    for (auto _ : state) {
        const int offset = hop * kHop;
        hop = (hop + 1) % kSignalHops;
        std::copy_n(&signal.left[offset], kHop, left.data());
        std::copy_n(&signal.right[offset], kHop, right.data());

        auto start = std::chrono::steady_clock::now();
        for (int c = 0; c < kCallsPerHop; ++c)
            analyser->process(&signal.left[offset + c * kBlock], &signal.right[offset + c * kBlock], kBlock);
        const double a = secondsSince(start);

        start = std::chrono::steady_clock::now();
        for (int c = 0; c < kCallsPerHop; ++c) biquads.process(&left[c * kBlock], &right[c * kBlock], kBlock);
        benchmark::DoNotOptimize(left.data());
        benchmark::ClobberMemory();
        const double b = secondsSince(start);

        analyserHops.push_back(a);
        biquadHops.push_back(b);
        state.SetIterationTime(a);
    }
    benchmark::DoNotOptimize(analyser->levels().bandLevels[0]);
    if (analyserHops.empty()) return;
    const double analyserHop = median(analyserHops);
    const double biquadHop = median(biquadHops);
    state.counters["analyser_ns_per_frame"] = analyserHop * 1e9 / kHop;
    state.counters["biquads8x2_ns_per_frame"] = biquadHop * 1e9 / kHop;
    state.counters["analyser_over_biquads"] = analyserHop / biquadHop;
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kHop);
}
BENCHMARK(AnalyserVsBiquads)->ArgName("one_second")->Arg(1)->Arg(0)->UseManualTime();

// Median time of each 64-frame call position within a hop, over all hops.
// The analyser is warmed up on whole hops, so its hop boundary falls in the
// last call of each hop: that call loads the frame and runs unit 0, calls 0
// to 11 of the next hop run units 1 to 12 (unit 12 the spectrum update), the
// rest only take in their samples.
std::vector<double> callMedians(benchmark::State& state) {
    const Signal signal = makeSignal();
    auto analyser = makeAnalyzer(1.0, signal);
    std::vector<std::vector<double>> perPosition(kCallsPerHop);
    int hop = 0;
    for (auto _ : state) {
        const int offset = hop * kHop;
        hop = (hop + 1) % kSignalHops;
        double total = 0.0;
        for (int c = 0; c < kCallsPerHop; ++c) {
            const auto start = std::chrono::steady_clock::now();
            analyser->process(&signal.left[offset + c * kBlock], &signal.right[offset + c * kBlock], kBlock);
            const double t = secondsSince(start);
            perPosition[static_cast<std::size_t>(c)].push_back(t);
            total += t;
        }
        state.SetIterationTime(total);
    }
    std::vector<double> medians;
    for (auto& samples : perPosition) {
        if (samples.empty()) return {};
        medians.push_back(median(samples));
    }
    return medians;
}

// The dearest call position over the mean of all positions. Were the whole
// transform done in one call, that call would carry nearly all of the hop's
// cost and the ratio would approach 32; spread, it stays near the cost of
// one unit.
void AnalyserCallSpread(benchmark::State& state) {
    std::vector<double> medians = callMedians(state);
    if (medians.empty()) return;
    double sum = 0.0;
    double dearest = 0.0;
    for (double m : medians) {
        sum += m;
        dearest = std::max(dearest, m);
    }
    const double mean = sum / kCallsPerHop;
    state.counters["mean_call_ns"] = mean * 1e9;
    state.counters["dearest_call_ns"] = dearest * 1e9;
    state.counters["dearest_over_mean"] = dearest / mean;
}
BENCHMARK(AnalyserCallSpread)->UseManualTime()->MinTime(1.0);

// What each unit adds to its call: the call's median less the median of the
// calls that only take in samples (intake_ns, 64 frames).
void AnalyserUnitCosts(benchmark::State& state) {
    std::vector<double> medians = callMedians(state);
    if (medians.empty()) return;
    constexpr int kBoundaryCall = kCallsPerHop - 1;
    constexpr int kUnits = SpectrumAnalyzer::kUnitsPerTransform;
    std::vector<double> idle(medians.begin() + (kUnits - 1), medians.begin() + kBoundaryCall);
    const double intake = median(idle);
    state.counters["intake_ns"] = intake * 1e9;
    for (int unit = 0; unit < kUnits; ++unit) {
        const int call = unit == 0 ? kBoundaryCall : unit - 1;
        char name[16];
        std::snprintf(name, sizeof name, "unit%02d_ns", unit);
        state.counters[name] = (medians[static_cast<std::size_t>(call)] - intake) * 1e9;
    }
}
BENCHMARK(AnalyserUnitCosts)->UseManualTime()->MinTime(1.0);

}  // namespace

BENCHMARK_MAIN();
