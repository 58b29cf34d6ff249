// Pieces the filter benchmarks share: the clock, the looped noise input, the
// reference side of a fixture and the coefficient chains a section runs.
// Header only; the chain helpers are templates, so a benchmark links only the
// subsystems it uses.
//
// The batch loop that interleaves subject and reference stays in each
// benchmark: the reference's reading depends on how that loop is compiled
// (the same instructions in a shared template read the reference about a
// fifth faster than it runs alone), and the published ratios come from the
// loops as they are.
#pragma once

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstddef>
#include <cstring>
#include <utility>
#include <vector>

#include "bench/ReferenceBiquads.h"
#include "dsp/digital/Biquad.h"
#include "hostkit/Noise.h"

using namespace veltra;

namespace bench {

using Clock = std::chrono::steady_clock;

inline double nanoseconds(Clock::duration d) { return std::chrono::duration<double, std::nano>(d).count(); }

template <typename Call>
Clock::duration timed(Call&& call) {
    const auto start = Clock::now();
    call();
    return Clock::now() - start;
}

// Uniform noise of +-0.3, the same for the same seed.
inline std::vector<float> noise(std::size_t frames, unsigned seed) { return hostkit::uniformNoise(frames, seed, 0.3f); }

// Two channels of input handed out block by block, from the start again at
// the end. The length must be a multiple of the block length.
struct LoopedStereo {
    std::vector<float> left, right;
    std::size_t position = 0;

    void next(float* l, float* r, int frames) {
        const std::size_t n = static_cast<std::size_t>(frames);
        std::memcpy(l, &left[position], n * sizeof(float));
        std::memcpy(r, &right[position], n * sizeof(float));
        position = (position + n) % left.size();
    }
};

// The part of a section benchmark's fixture that the reference side needs:
// blocks of kFrames stereo frames taken in turn from a looped input, and the
// reference bank run on them in place.
template <int kFrames>
struct ReferenceBlocks {
    ReferenceBlocks(std::vector<float> inLeft, std::vector<float> inRight) : input{std::move(inLeft), std::move(inRight)} {}

    void load() { input.next(left, right, kFrames); }

    void referenceCall() {
        load();
        reference.process(left, right, kFrames);
        benchmark::DoNotOptimize(left);
        benchmark::DoNotOptimize(right);
    }

    LoopedStereo input;
    ReferenceBiquads reference;
    float left[kFrames], right[kFrames];
};

// The coefficient sets a DigitalSection runs, in chain order; returns the count.
template <typename Digital>
int digitalChain(const Digital& digital, BiquadCoefficients* chain) {
    return digital.chain(chain);
}

// The coefficient sets the active cascades of an AnalogSection run, band by band.
template <typename Analog>
int analogChain(const Analog& analog, int bandCount, BiquadCoefficients* chain) {
    int count = 0;
    for (int b = 0; b < bandCount; ++b) {
        const auto& cascade = analog.band(b).activeCascade();
        for (int s = 0; s < cascade.stagesInUse(); ++s) chain[count++] = cascade.stage(s).coefficients;
    }
    return count;
}

}  // namespace bench
