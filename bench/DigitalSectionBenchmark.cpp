// Cost of DigitalSection::process at 48 kHz in 64-frame calls, every band
// active and both cuts at their steepest presets (Low Cut 12 Hz, order 8;
// High Cut 20 kHz, order 6): eleven sections in all.
//
// Each benchmark times the section and ReferenceBiquads over the same eleven
// coefficient sets, interleaved batch by batch in one run, on the thread's CPU
// clock (time spent preempted counts for neither), and reports both in ns per
// stereo frame and their ratio, so the figure holds on a busy machine:
//   Steady      settled settings, noise input
//   Gliding     all four bands gliding in frequency and gain without pause
//   Denormal    settled, input at denormal level
//   Silence     settled, zeros after a loud passage (the filter tails decay)
// Every call runs under flush-to-zero, as every audio block does.
// DesignPeak and DesignShelf time one designBand call, the unit of a glide's
// control work (one per gliding band every 16 frames).
//
// Run from a Release build and read the medians:
//   digital_section_benchmark --benchmark_repetitions=9 --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>

#include <time.h>

#include <cstring>
#include <vector>

#include "bench/BenchSupport.h"
#include "bench/ReferenceBiquads.h"
#include "dsp/digital/DigitalSection.h"
#include "framework/FlushToZero.h"

using namespace veltra;

namespace {

constexpr double kRate = 48000.0;
constexpr int kBlock = 64;
constexpr int kCallsPerBatch = 64;
constexpr int kSignalFrames = 48000;

enum class Input { Noise, Denormal, Silence };

ParameterSnapshot steepest(bool alternate) {
    ParameterSnapshot s;
    s.cuts[DigitalCut::Low].in = true;
    s.cuts[DigitalCut::Low].step = 0;
    s.cuts[DigitalCut::High].in = true;
    s.cuts[DigitalCut::High].step = 4;
    s.bands[DigitalBand::LowShelf].frequencyHz = alternate ? 300.0 : 40.0;
    s.bands[DigitalBand::LowShelf].gainDb = alternate ? -8.0 : 6.0;
    s.bands[DigitalBand::LoMid].frequencyHz = alternate ? 1500.0 : 250.0;
    s.bands[DigitalBand::LoMid].gainDb = alternate ? 9.0 : -5.0;
    s.bands[DigitalBand::HiMid].frequencyHz = alternate ? 2000.0 : 8000.0;
    s.bands[DigitalBand::HiMid].gainDb = alternate ? -12.0 : 4.0;
    s.bands[DigitalBand::HighShelf].frequencyHz = alternate ? 16000.0 : 3000.0;
    s.bands[DigitalBand::HighShelf].gainDb = alternate ? 3.0 : -7.0;
    return s;
}

std::vector<float> signal(Input input, unsigned seed) {
    if (input == Input::Silence) return std::vector<float>(kSignalFrames, 0.0f);
    std::vector<float> x = bench::noise(kSignalFrames, seed);
    if (input == Input::Denormal) {
        for (float& v : x) v *= 1e-38f;
    }
    return x;
}

struct Fixture : bench::ReferenceBlocks<kBlock> {
    DigitalSection section;
    int callsSinceFlip = 0;
    bool alternate = false;

    explicit Fixture(Input input) : ReferenceBlocks(signal(input, 1), signal(input, 2)) {
        section.setSampleRate(kRate);
        section.reset(steepest(false));
        BiquadCoefficients chain[11];  // every band is in: all four gains are off 0 dB
        reference.setSections(chain, bench::digitalChain(section, chain));
        if (input == Input::Silence) {
            // A loud second first, so the tails are decaying into the silence.
            const std::vector<float> loud = signal(Input::Noise, 3);
            for (int n = 0; n < kSignalFrames; n += kBlock) {
                std::memcpy(left, &loud[static_cast<std::size_t>(n)], sizeof left);
                std::memcpy(right, &loud[static_cast<std::size_t>(n)], sizeof right);
                section.process(left, right, kBlock);
                reference.process(left, right, kBlock);
            }
        }
    }

    void sectionCall(bool glide) {
        if (glide && ++callsSinceFlip == 75) {
            // Every 100 ms: new targets long before the glides can settle.
            callsSinceFlip = 0;
            alternate = !alternate;
            section.update(steepest(alternate), false);
        }
        load();
        section.process(left, right, kBlock);
        benchmark::DoNotOptimize(left);
        benchmark::DoNotOptimize(right);
    }

};

double threadNs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e9 + static_cast<double>(t.tv_nsec);
}

void runAgainstReference(benchmark::State& state, Input input, bool glide) {
    FlushToZeroGuard ftz;
    Fixture fixture(input);
    double sectionNs = 0.0, referenceNs = 0.0;
    bool sectionFirst = true;
    for (auto _ : state) {
        // Alternate which goes first, so neither always inherits a warmer cache.
        for (int pass = 0; pass < 2; ++pass) {
            const double start = threadNs();
            if (sectionFirst == (pass == 0)) {
                for (int i = 0; i < kCallsPerBatch; ++i) fixture.sectionCall(glide);
                sectionNs += threadNs() - start;
            } else {
                for (int i = 0; i < kCallsPerBatch; ++i) fixture.referenceCall();
                referenceNs += threadNs() - start;
            }
        }
        sectionFirst = !sectionFirst;
    }
    const double frames = static_cast<double>(state.iterations()) * kCallsPerBatch * kBlock;
    state.counters["ns_per_frame"] = sectionNs / frames;
    state.counters["ref_ns_per_frame"] = referenceNs / frames;
    state.counters["ratio"] = sectionNs / referenceNs;
}

void Steady(benchmark::State& state) { runAgainstReference(state, Input::Noise, false); }
void Gliding(benchmark::State& state) { runAgainstReference(state, Input::Noise, true); }
void Denormal(benchmark::State& state) { runAgainstReference(state, Input::Denormal, false); }
void Silence(benchmark::State& state) { runAgainstReference(state, Input::Silence, false); }

void designLoop(benchmark::State& state, BandType type) {
    double log2Frequency = 9.0;
    double gainDb = -12.0;
    for (auto _ : state) {
        log2Frequency = log2Frequency < 13.0 ? log2Frequency + 0.001 : 9.0;
        gainDb = gainDb < 12.0 ? gainDb + 0.01 : -12.0;
        BiquadCoefficients c = designBand(type, kRate, log2Frequency, gainDb);
        benchmark::DoNotOptimize(c);
    }
}

void DesignPeak(benchmark::State& state) { designLoop(state, BandType::Peak); }
void DesignShelf(benchmark::State& state) { designLoop(state, BandType::LowShelf); }

BENCHMARK(Steady);
BENCHMARK(Gliding);
BENCHMARK(Denormal);
BENCHMARK(Silence);
BENCHMARK(DesignPeak);
BENCHMARK(DesignShelf);

}  // namespace

BENCHMARK_MAIN();
