// Runs the spectrum analyser alone over a fixed number of hops of noise: the
// program whose instructions the counting plug-in measures for the analyser's
// share of the plug-in's cost. Running it for N and for 2N hops and taking
// the difference leaves the analyser's cost per hop, without start-up or
// preparation.
//
//   instruction-count-analyser RATE BLOCK HOPS [ACQUISITION_SECONDS [CALL]]
// BLOCK frames per call (64 in the plug-in's usual setting); a hop is 2048
// frames; ACQUISITION_SECONDS 1 ("1 s", the default) or 0 ("Infinite").
// The two marker functions below enclose the whole loop, or with CALL only
// call number CALL (from 0), for a counter that counts between them: the
// cost of one call, to see how evenly the transform's work is spread.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "dsp/analyser/SpectrumAnalyzer.h"

using namespace veltra;

// Marks the measured loop for a counter that counts between two functions
// (begin=analyser_count_begin,end=analyser_count_end).
extern "C" [[gnu::noinline]] void analyser_count_begin() { asm volatile(""); }
extern "C" [[gnu::noinline]] void analyser_count_end() { asm volatile(""); }

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s RATE BLOCK HOPS [ACQUISITION_SECONDS]\n", argv[0]);
        return 2;
    }
    const double rate = std::atof(argv[1]);
    const int block = std::atoi(argv[2]);
    const long hops = std::atol(argv[3]);
    if (block < 1 || hops < 0) return 2;

    auto analyser = std::make_unique<SpectrumAnalyzer>();
    analyser->setAcquisitionTime(argc > 4 ? std::atof(argv[4]) : 1.0);
    if (!analyser->prepare(rate)) return 1;

    // Sixteen hops of noise at about -18 dBFS, played round and round.
    const std::size_t length = 16 * SpectrumAnalyzer::kHopLength;
    std::vector<float> noise[2] = {std::vector<float>(length + static_cast<std::size_t>(block)),
                                   std::vector<float>(length + static_cast<std::size_t>(block))};
    std::uint32_t seed = 12345;
    for (auto& channel : noise)
        for (float& x : channel) {
            seed = seed * 1664525u + 1013904223u;
            x = static_cast<float>(static_cast<std::int32_t>(seed)) * (0.125f / 2147483648.0f);
        }
    const long marked = argc > 5 ? std::atol(argv[5]) : -1;
    const long frames = hops * SpectrumAnalyzer::kHopLength;
    std::size_t position = 0;
    if (marked < 0) analyser_count_begin();
    long call = 0;
    for (long done = 0; done < frames; done += block, ++call) {
        const int n = static_cast<int>(frames - done < block ? frames - done : block);
        if (call == marked) analyser_count_begin();
        analyser->process(noise[0].data() + position, noise[1].data() + position, n);
        if (call == marked) analyser_count_end();
        position = (position + static_cast<std::size_t>(n)) % length;
    }
    if (marked < 0) analyser_count_end();
    return analyser->levels().hasData || hops < 3 ? 0 : 1;
}
