// The timed part of `lumora-host bench`: a loaded plug-in driven block by
// block through a script, each block timed with a monotonic clock, and the
// report that says what the times mean against the block period.
#pragma once

#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "BenchScript.h"
#include "PluginHost.h"

namespace lumora {

struct BenchOptions {
    double rate = 48000.0;
    int block = 64;
    int rounds = 4;
    double gapSeconds = 0.25;    // between events: longer than any warm-up or fade they start
    double warmupSeconds = 0.5;  // processed untimed first: caches and pages settle
};

struct AppliedEvent {
    int event;         // index into the script's events
    int round;
    long block;        // the first timed block after it
    std::string shown; // the parameter as the plug-in displays it then: "LF Freq 56 Hz"
};

struct BenchRun {
    std::vector<std::int64_t> nanoseconds;  // per timed block
    std::vector<int> after;                 // per timed block: the last event before it, -1 before the first
    std::vector<AppliedEvent> applied;
    long warmupBlocks = 0;
    long gapBlocks = 0;
};

// Nanoseconds on a monotonic clock; the bench reads it just before and just
// after each processReplacing call.
using MonotonicClock = std::function<std::int64_t()>;
std::int64_t steadyNanoseconds();

// Checks that the plug-in has every parameter the script names, then makes
// the script's start settings. ToolError naming the first it lacks or refuses.
void prepareScript(PluginHost& plugin, const BenchScript& script);

// Runs the script on a plug-in that is configured for options.rate and
// options.block and switched on; call it on the audio thread. ToolError when
// the plug-in refuses an event's text.
BenchRun runBench(PluginHost& plugin, const BenchScript& script, const BenchOptions& options,
                  const MonotonicClock& clock);

void printBenchReport(std::ostream& out, const BenchRun& run, const BenchScript& script, const BenchOptions& options,
                      const std::string& pluginName, const std::string& scheduling);

}  // namespace lumora
