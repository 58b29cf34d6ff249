// Cost of the whole plug-in, called through processReplacing as a host calls
// it (block adapter and flush-to-zero included), at 48 kHz in 64-frame
// blocks, noise input, analyser running as always. Every figure comes with a
// bare reference timed in the same run, batch for batch, so it holds on a
// busy machine.
//
//   Digital6      "Digital" with six bands as a mixing engineer sets them:
//                 Low Cut 32 Hz, Low Shelf +3 dB at 100 Hz, Lo-Mid -3 dB at
//                 500 Hz, Hi-Mid +3 dB at 2.5 kHz, High Shelf +2 dB at 8 kHz,
//                 High Cut 18 kHz. Reference: ReferenceBiquads over the same
//                 Digital sections.
//   AnalogAll     "Analog" with every Analog band in (HP 27 Hz and LP 18 kHz
//                 switched in, the others at their defaults), Digital flat.
//                 Reference: 32 sections (the Analog section's 21 coefficient
//                 sets in use plus the Digital section's steepest 11).
//   AnalogAllDigital6   the same with the six Digital bands in use as well
//                 (they keep running, unheard, in the Analog mode).
//   Blocks        every block timed on its own over 20 s of audio in which
//                 the mode goes to "Analog" (the Analog section catches up
//                 with its priming over the next blocks) and back every 37
//                 blocks and an Analog selector moves every 23 blocks (a
//                 warm-up): the dearest block in µs and as a share of the
//                 1333 µs block period, and the median block.
//
// primingBlock (every block from the switch to "Analog" until the Analog
// section has caught up) is a function of its own so that callgrind can count
// the instructions of exactly those blocks:
//   valgrind --tool=callgrind --toggle-collect='*primingBlock*' \
//       engine_benchmark --benchmark_filter=Blocks --benchmark_min_time=0.01s
//
// Run from a Release build and read the medians:
//   engine_benchmark --benchmark_repetitions=9 --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <random>
#include <vector>

#include "bench/BenchSupport.h"
#include "bench/ReferenceBiquads.h"
#include "engine/EqualizerParameters.h"
#include "engine/VeltraEQ.h"
#include "host/VstInstance.h"
#include "hostkit/EffectCalls.h"
#include "hostkit/PluginLibrary.h"
#include "hostkit/RecordingHost.h"

using namespace veltra;

namespace {

using bench::Clock;
using bench::nanoseconds;
using hostkit::dispatch;

constexpr float kRate = 48000.0f;
constexpr int kBlock = 64;
constexpr int kBlocksPerBatch = 32;
constexpr int kSignalFrames = 48000;
constexpr double kBlockPeriodUs = 1e6 * kBlock / kRate;

// Sets a parameter from its plain value through the descriptor's mapping.
void setPlain(AEffect* effect, VeltraEQ& engine, int index, float plain) {
    effect->setParameter(effect, index, engine.parameterInfo(index).toNormalized(plain));
}

void digitalSixBands(AEffect* effect, VeltraEQ& engine) {
    using namespace eqparam;
    effect->setParameter(effect, kLowCutIn, 1.0f);
    effect->setParameter(effect, kLowCut, 3.0f / 6.0f);  // "32 Hz"
    setPlain(effect, engine, kLowShelfFreq, 100.0f);
    setPlain(effect, engine, kLowShelfGain, 3.0f);
    setPlain(effect, engine, kLoMidFreq, 500.0f);
    setPlain(effect, engine, kLoMidGain, -3.0f);
    setPlain(effect, engine, kHiMidFreq, 2500.0f);
    setPlain(effect, engine, kHiMidGain, 3.0f);
    setPlain(effect, engine, kHighShelfFreq, 8000.0f);
    setPlain(effect, engine, kHighShelfGain, 2.0f);
    effect->setParameter(effect, kHighCutIn, 1.0f);
    effect->setParameter(effect, kHighCut, 3.0f / 4.0f);  // "18 kHz"
}

enum class Setting { Digital6, AnalogAll, AnalogAllDigital6 };

struct Fixture {
    explicit Fixture(Setting setting) {
        // A host that keeps no record: its bookkeeping would be timed with every block.
        effect = VSTPluginMain(hostkit::silentHost);
        // The record's object is the boundary's instance, which holds the plug-in.
        engine = static_cast<VeltraEQ*>(&static_cast<VstInstance*>(effect->object)->plugin);
        dispatch(effect, effSetSampleRate, 0, 0, nullptr, kRate);
        dispatch(effect, effSetBlockSize, 0, kBlock);
        if (setting != Setting::AnalogAll) digitalSixBands(effect, *engine);
        if (setting == Setting::Digital6) {
            effect->setParameter(effect, eqparam::kMode, 1.0f);
        } else {
            effect->setParameter(effect, eqparam::kAnalogHpIn, 1.0f);
            effect->setParameter(effect, eqparam::kAnalogLpIn, 1.0f);
        }
        dispatch(effect, effMainsChanged, 0, 1);
        for (int i = 0; i < 1000; ++i) block();  // glides settled, analyser and curve running

        BiquadCoefficients chain[24];
        if (setting == Setting::Digital6) {
            sections = bench::digitalChain(engine->digital(), chain);
            first.setSections(chain, sections);
        } else {
            const int count = bench::analogChain(*engine->analog(), kAnalogBandCount, chain);
            first.setSections(chain, count);
            // The Digital section at its steepest: Low Cut 12 Hz and High Cut 20 kHz, four bands in.
            DigitalSection steepest;
            steepest.setSampleRate(kRate);
            ParameterSnapshot s;
            s.cuts[DigitalCut::Low].in = s.cuts[DigitalCut::High].in = true;
            s.cuts[DigitalCut::Low].step = 0;
            s.cuts[DigitalCut::High].step = 4;
            s.bands[DigitalBand::LowShelf].gainDb = s.bands[DigitalBand::LoMid].gainDb = s.bands[DigitalBand::HiMid].gainDb = s.bands[DigitalBand::HighShelf].gainDb = 3.0;
            steepest.update(s, true);
            const int digital = bench::digitalChain(steepest, chain);
            second.setSections(chain, digital);
            sections = count + digital;
        }
    }
    ~Fixture() { dispatch(effect, effClose); }

    void load() { input.next(in[0], in[1], kBlock); }

    void block() {
        load();
        float* inputs[2] = {in[0], in[1]};
        float* outputs[2] = {out[0], out[1]};
        effect->processReplacing(effect, inputs, outputs, kBlock);
        benchmark::DoNotOptimize(out);
    }

    void referenceBlock() {
        load();
        first.process(in[0], in[1], kBlock);
        if (second.sectionCount() > 0) second.process(in[0], in[1], kBlock);
        benchmark::DoNotOptimize(in);
    }

    AEffect* effect = nullptr;
    VeltraEQ* engine = nullptr;
    ReferenceBiquads first, second;
    int sections = 0;
    bench::LoopedStereo input{bench::noise(kSignalFrames, 1), bench::noise(kSignalFrames, 2)};
    float in[2][kBlock];
    float out[2][kBlock];
};

void againstReference(benchmark::State& state, Setting setting) {
    Fixture fixture(setting);
    Clock::duration pluginTime{}, referenceTime{};
    bool pluginFirst = true;
    for (auto _ : state) {
        // Alternate which goes first, so neither always inherits a warmer cache.
        for (int pass = 0; pass < 2; ++pass) {
            const auto start = Clock::now();
            if (pluginFirst == (pass == 0)) {
                for (int i = 0; i < kBlocksPerBatch; ++i) fixture.block();
                pluginTime += Clock::now() - start;
            } else {
                for (int i = 0; i < kBlocksPerBatch; ++i) fixture.referenceBlock();
                referenceTime += Clock::now() - start;
            }
        }
        pluginFirst = !pluginFirst;
    }
    const double frames = static_cast<double>(state.iterations()) * kBlocksPerBatch * kBlock;
    state.counters["ns_per_frame"] = nanoseconds(pluginTime) / frames;
    state.counters["ref_ns_per_frame"] = nanoseconds(referenceTime) / frames;
    state.counters["ratio"] = nanoseconds(pluginTime) / nanoseconds(referenceTime);
    state.counters["ref_sections"] = fixture.sections;
}

void Digital6(benchmark::State& state) { againstReference(state, Setting::Digital6); }
void AnalogAll(benchmark::State& state) { againstReference(state, Setting::AnalogAll); }
void AnalogAllDigital6(benchmark::State& state) { againstReference(state, Setting::AnalogAllDigital6); }

// A block from the start of the Analog mode until the Analog section has
// caught up with its priming, on top of whatever else lands in that block.
// Kept apart from
// ordinaryBlock (noipa: the compiler may not fold the two into one), so
// callgrind can count it alone.
long primingBlocks = 0;

__attribute__((noipa)) Clock::duration primingBlock(Fixture& fixture) {
    const auto start = Clock::now();
    fixture.block();
    const auto end = Clock::now();
    ++primingBlocks;
    return end - start;
}

__attribute__((noipa)) Clock::duration ordinaryBlock(Fixture& fixture) {
    const auto start = Clock::now();
    fixture.block();
    return Clock::now() - start;
}

void Blocks(benchmark::State& state) {
    Fixture fixture(Setting::AnalogAllDigital6);
    AEffect* effect = fixture.effect;
    primingBlocks = 0;
    std::vector<double> times;
    double dearestPriming = 0.0, dearestOther = 0.0;
    for (auto _ : state) {
        times.clear();
        for (int b = 0; b < 15000; ++b) {  // 20 s of audio
            bool priming = fixture.engine->analogCatchingUp();
            if (b % 37 == 0) {
                const bool toAnalog = (b / 37) % 2 == 1;
                effect->setParameter(effect, eqparam::kMode, toAnalog ? 0.0f : 1.0f);
                priming = toAnalog;
            }
            if (b % 23 == 0) effect->setParameter(effect, eqparam::kAnalogLfFreq, static_cast<float>((b / 23) % 5) / 4.0f);
            const double us = nanoseconds(priming ? primingBlock(fixture) : ordinaryBlock(fixture)) / 1000.0;
            times.push_back(us);
            (priming ? dearestPriming : dearestOther) = std::max(priming ? dearestPriming : dearestOther, us);
        }
    }
    std::sort(times.begin(), times.end());
    state.counters["max_us"] = times.back();
    state.counters["max_pct_of_period"] = 100.0 * times.back() / kBlockPeriodUs;
    state.counters["p99_us"] = times[times.size() * 99 / 100];
    state.counters["median_us"] = times[times.size() / 2];
    state.counters["max_priming_us"] = dearestPriming;
    state.counters["max_other_us"] = dearestOther;
    state.counters["priming_blocks"] = static_cast<double>(primingBlocks);
}

// One curve computation (every 20 ms, 960 frames at 48 kHz): smoothing
// product, spline, 96 points. Divide the time by 960 for its share per frame.
// The curve is worked out only for new levels, so two sets take turns.
void ComputeCurve(benchmark::State& state) {
    std::mt19937 rng(3);
    std::uniform_real_distribution<double> level(-120.0, -10.0);
    double bandLevels[2][SpectrumAnalyzer::kBandCount];
    for (auto& set : bandLevels)
        for (double& l : set) l = level(rng);
    const SpectrumAnalyzer::Levels levels[2] = {{bandLevels[0], -20.0, true}, {bandLevels[1], -20.0, true}};
    auto curve = std::make_unique<CurveComputation>();
    int turn = 0;
    for (auto _ : state) {
        curve->computeCurve(levels[turn]);
        turn ^= 1;
        benchmark::DoNotOptimize(curve->curvePoints());
        benchmark::ClobberMemory();  // the points were written
    }
}

}  // namespace

BENCHMARK(ComputeCurve);
BENCHMARK(Digital6)->MinTime(1.0);
BENCHMARK(AnalogAll)->MinTime(1.0);
BENCHMARK(AnalogAllDigital6)->MinTime(1.0);
BENCHMARK(Blocks)->Iterations(1);

BENCHMARK_MAIN();
