// Cost of the Analog section at 48 kHz with every band in: HP (3 sections),
// LP (2), HF (2), HMF (4), LMF (4) and LF (6), 21 sections in all.
//
//   Steady        AnalogSection::process in 64-frame calls, knobs at rest,
//                 against ReferenceBiquads over the same 21 coefficient sets,
//                 interleaved batch by batch in one run: ns per stereo frame
//                 of each and their ratio.
//   Gliding       the same with the four knobs of HF, HMF, LMF and LF always
//                 gliding (new targets every 100 ms; no table jumps crossed).
//   WarmUpChunk   the dearest 64-frame call from an LF selector change to the
//                 start of its crossfade: the warm-up of its six sections over
//                 2048 frames of history and those arriving, spread over the
//                 calls. In µs and as a multiple of a steady call timed in the
//                 same run.
//   PrimingChunk  the dearest of the equalizer stage's 64-frame chunks from
//                 the start of the Analog mode after the Digital one until the
//                 Analog section has caught up (2048 frames of history and
//                 those arriving through all six bands, four chunks' worth per
//                 chunk). In µs and as a multiple of a steady Analog-mode chunk
//                 of the stage and of a steady AnalogSection call.
// Every call runs under flush-to-zero, as every audio block does.
//
// Run from a Release build and read the medians:
//   analog_section_benchmark --benchmark_repetitions=9 --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "bench/BenchSupport.h"
#include "bench/ReferenceBiquads.h"
#include "dsp/analog/AnalogSection.h"
#include "dsp/analog/ModeSwitchingStage.h"
#include "dsp/digital/DigitalSection.h"
#include "framework/FlushToZero.h"

using namespace veltra;

namespace {

using bench::Clock;
using bench::nanoseconds;
using bench::timed;

constexpr double kRate = 48000.0;
constexpr int kBlock = 64;
constexpr int kCallsPerBatch = 32;
constexpr int kSignalFrames = 48000;

AnalogSettings everyBandIn(bool alternate) {
    AnalogSettings s;
    s.hpSelector = 3;
    s.lpSelector = 3;
    s.hfSelector = 4;
    s.hfPosition = alternate ? 0.62 : 0.7;
    s.hmfSelector = 6;
    s.hmfPosition = alternate ? 0.22 : 0.3;
    s.hmfVariant = true;
    s.lmfSelector = 8;
    s.lmfPosition = alternate ? 0.76 : 0.8;
    s.lfSelector = 3;
    s.lfPosition = alternate ? 0.55 : 0.6;
    return s;
}

struct Fixture : bench::ReferenceBlocks<kBlock> {
    std::unique_ptr<AnalogSection> section = std::make_unique<AnalogSection>();
    int callsSinceFlip = 0;
    bool alternate = false;
    bool ready = false;

    Fixture() : ReferenceBlocks(bench::noise(kSignalFrames, 1), bench::noise(kSignalFrames, 2)) {
        section->applySettings(everyBandIn(false));
        ready = section->prepare(16, kRate);
        if (!ready) return;
        BiquadCoefficients chain[24];
        reference.setSections(chain, bench::analogChain(*section, kAnalogBandCount, chain));
        ready = reference.sectionCount() == 21;
        for (int i = 0; i < 100; ++i) sectionCall(false);  // histories full of signal
    }

    void sectionCall(bool glide) {
        if (glide && ++callsSinceFlip == 75) {
            callsSinceFlip = 0;
            alternate = !alternate;
            section->applySettings(everyBandIn(alternate));
        }
        load();
        float* channels[2] = {left, right};
        section->process(channels, 2, kBlock);
        benchmark::DoNotOptimize(left);
        benchmark::DoNotOptimize(right);
    }

    Clock::duration timedSectionCall() {
        return timed([this] { sectionCall(false); });
    }
};

// Every benchmark runs on a Fixture; without tables at 48 kHz there is nothing to time.
bool skippedWithoutTables(benchmark::State& state, const Fixture& fixture) {
    if (!fixture.ready) state.SkipWithError("no Analog tables at 48 kHz in this build");
    return !fixture.ready;
}

void runAgainstReference(benchmark::State& state, bool glide) {
    FlushToZeroGuard ftz;
    Fixture fixture;
    if (skippedWithoutTables(state, fixture)) return;
    Clock::duration sectionTime{}, referenceTime{};
    bool sectionFirst = true;
    for (auto _ : state) {
        // Alternate which goes first, so neither always inherits a warmer cache.
        for (int pass = 0; pass < 2; ++pass) {
            const auto start = Clock::now();
            if (sectionFirst == (pass == 0)) {
                for (int i = 0; i < kCallsPerBatch; ++i) fixture.sectionCall(glide);
                sectionTime += Clock::now() - start;
            } else {
                for (int i = 0; i < kCallsPerBatch; ++i) fixture.referenceCall();
                referenceTime += Clock::now() - start;
            }
        }
        sectionFirst = !sectionFirst;
    }
    const double frames = static_cast<double>(state.iterations()) * kCallsPerBatch * kBlock;
    state.counters["ns_per_frame"] = nanoseconds(sectionTime) / frames;
    state.counters["ref_ns_per_frame"] = nanoseconds(referenceTime) / frames;
    state.counters["ratio"] = nanoseconds(sectionTime) / nanoseconds(referenceTime);
}

void Steady(benchmark::State& state) { runAgainstReference(state, false); }
void Gliding(benchmark::State& state) { runAgainstReference(state, true); }

void WarmUpChunk(benchmark::State& state) {
    FlushToZeroGuard ftz;
    Fixture fixture;
    if (skippedWithoutTables(state, fixture)) return;
    AnalogSettings settings = everyBandIn(false);
    // Each call after the change timed on its own and averaged over the
    // iterations by its place; the dearest place is reported.
    Clock::duration steadyTime{};
    std::vector<double> byPlace;
    long steadyCalls = 0;
    const AnalogBandModel& lf = fixture.section->band(kAnalogLF);
    for (auto _ : state) {
        for (int i = 0; i < 4; ++i, ++steadyCalls) steadyTime += fixture.timedSectionCall();
        settings.lfSelector = settings.lfSelector == 3 ? 4 : 3;
        fixture.section->applySettings(settings);
        for (std::size_t place = 0; place == 0 || !lf.isFading(); ++place) {
            if (place == byPlace.size()) byPlace.push_back(0.0);
            byPlace[place] += nanoseconds(fixture.timedSectionCall());
        }
        for (int i = 0; i < 16; ++i) fixture.sectionCall(false);  // the 20 ms crossfade ends
    }
    const double steadyNs = nanoseconds(steadyTime) / static_cast<double>(steadyCalls);
    const double dearestNs = *std::max_element(byPlace.begin(), byPlace.end()) / static_cast<double>(state.iterations());
    state.counters["chunk_us"] = dearestNs / 1000.0;
    state.counters["steady_chunk_us"] = steadyNs / 1000.0;
    state.counters["multiple"] = dearestNs / steadyNs;
    state.counters["calls_to_crossfade"] = static_cast<double>(byPlace.size());
}

void PrimingChunk(benchmark::State& state) {
    FlushToZeroGuard ftz;
    Fixture fixture;
    if (skippedWithoutTables(state, fixture)) return;
    DigitalSection digital;
    digital.setSampleRate(kRate);
    digital.reset(ParameterSnapshot{});
    ModeSwitchingStage stage;
    AnalogSection& analog = *fixture.section;
    const AnalogSettings settings = everyBandIn(false);
    stage.prepare(analog, kRate);
    stage.reset(analog, settings, true);

    auto chunk = [&](bool analogMode) {
        fixture.load();
        stage.process(digital, analog, settings, analogMode, fixture.left, fixture.right, kBlock);
        benchmark::DoNotOptimize(fixture.left);
        benchmark::DoNotOptimize(fixture.right);
    };
    auto timedChunk = [&](bool analogMode) { return timed([&] { chunk(analogMode); }); };
    for (int i = 0; i < 40; ++i) chunk(true);

    // Each chunk after the switch timed on its own and averaged over the
    // iterations by its place; the dearest place is reported.
    Clock::duration stageTime{}, sectionTime{};
    std::vector<double> byPlace;
    long steadyChunks = 0;
    for (auto _ : state) {
        for (int i = 0; i < 4; ++i, ++steadyChunks) {
            stageTime += timedChunk(true);
            sectionTime += fixture.timedSectionCall();
        }
        for (int i = 0; i < 17; ++i) chunk(false);  // faded out and stopped
        for (std::size_t place = 0; place == 0 || stage.catchingUp(); ++place) {
            if (place == byPlace.size()) byPlace.push_back(0.0);
            byPlace[place] += nanoseconds(timedChunk(true));
        }
        for (int i = 0; i < 16; ++i) chunk(true);  // faded in
    }
    const double stageNs = nanoseconds(stageTime) / static_cast<double>(steadyChunks);
    const double sectionNs = nanoseconds(sectionTime) / static_cast<double>(steadyChunks);
    const double dearestNs = *std::max_element(byPlace.begin(), byPlace.end()) / static_cast<double>(state.iterations());
    state.counters["chunk_us"] = dearestNs / 1000.0;
    state.counters["steady_stage_chunk_us"] = stageNs / 1000.0;
    state.counters["multiple_of_stage_chunk"] = dearestNs / stageNs;
    state.counters["multiple_of_section_call"] = dearestNs / sectionNs;
    state.counters["chunks_to_catch_up"] = static_cast<double>(byPlace.size());
}

BENCHMARK(Steady);
BENCHMARK(Gliding);
BENCHMARK(WarmUpChunk);
BENCHMARK(PrimingChunk);

}  // namespace

BENCHMARK_MAIN();
