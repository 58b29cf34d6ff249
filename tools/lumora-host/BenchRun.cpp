/*
 * Drives a plug-in through a scripted series of parameter changes, times its blocks and prints
 * what the times mean. prepareScript comes first and makes the start settings; runBench then
 * processes an untimed warm-up, a timed lead-in and one gap of timed blocks after each event. It
 * records two parallel lists, a time and the latest event for each timed block, and
 * printBenchReport joins them through the list of applied events to tell which change a slow block
 * followed.
 */
#include "BenchRun.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>

#include "BenchStatistics.h"
#include "Errors.h"
#include "Signals.h"

namespace lumora {

namespace {

// Turns a failed lookup into an error that names the plug-in the script was written for, so the
// indices used later are not negative.
int parameterIndex(PluginHost& plugin, const BenchScript& script, const std::string& name) {
    const int index = plugin.findParameter(name);
    if (index < 0) {
        throw ToolError(plugin.path() + " has no parameter '" + name + "': the bench script drives the " +
                        script.madeFor);
    }
    return index;
}

void setText(PluginHost& plugin, int index, const std::string& name, const std::string& text) {
    if (!plugin.setParameterText(index, text)) {
        throw ToolError(plugin.path() + " refused " + name + "=" + text + " from the bench script");
    }
}

std::string microseconds(double nanoseconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f us", nanoseconds / 1000.0);
    return text;
}

std::string share(double nanoseconds, double periodNanoseconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f %%", 100.0 * nanoseconds / periodNanoseconds);
    return text;
}

// "right after EQ Mode Analog (switch to Analog, round 1)", "3 blocks after ...".
std::string whereInScript(const BenchRun& run, const BenchScript& script, std::size_t block) {
    // This is a position in run.applied, not in script.events; the applied entry then gives the
    // script event and the round.
    const int which = run.after[block];
    if (which < 0) return "before the first event";
    const AppliedEvent& event = run.applied[static_cast<std::size_t>(which)];
    // The entry holds the first block after the change. With an event at block 188, block 188 is
    // "right after" and block 190 is "2 blocks after".
    const long offset = static_cast<long>(block) - event.block;
    const std::string when = offset == 0   ? "right after "
                             : offset == 1 ? "1 block after "
                                           : std::to_string(offset) + " blocks after ";
    return when + event.shown + " (" + script.events[static_cast<std::size_t>(event.event)].what + ", round " +
           std::to_string(event.round + 1) + ")";
}

}  // namespace

std::int64_t steadyNanoseconds() {
    // The steady clock does not jump when the system time is set, so differences between two
    // readings stay meaningful.
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void prepareScript(PluginHost& plugin, const BenchScript& script) {
    // Every event's parameter is looked up before the first setting is made, so a plug-in that
    // lacks one is turned down before any setting is changed.
    for (const auto& event : script.events) parameterIndex(plugin, script, event.parameter);
    for (const auto& [name, text] : script.start) setText(plugin, parameterIndex(plugin, script, name), name, text);
}

BenchRun runBench(PluginHost& plugin, const BenchScript& script, const BenchOptions& options,
                  const MonotonicClock& clock) {
    // Resolved once, in script order, so an event's position also finds its index and the loop
    // below needs no search by name.
    std::vector<int> indices;
    for (const auto& event : script.events) indices.push_back(parameterIndex(plugin, script, event.parameter));

    const double blocksPerSecond = options.rate / options.block;
    BenchRun run;
    // At 48000 Hz and 64 frames there are 750 blocks per second, so a 0.25 s gap is 187.5 blocks,
    // rounded to 188. The minimum of 1 matters for long blocks at low rates: a gap of 0 would make
    // the remainder in the loop divide by zero.
    run.gapBlocks = std::max(1L, std::lround(options.gapSeconds * blocksPerSecond));
    run.warmupBlocks = std::lround(options.warmupSeconds * blocksPerSecond);
    const long events = static_cast<long>(script.events.size()) * options.rounds;
    // The extra gap is the lead-in before the first event. With 16 events, 4 rounds and gaps of
    // 188 blocks, 188 * 65 = 12220 blocks are timed.
    const long timed = run.gapBlocks * (events + 1);
    // Room for every entry is set aside now, so that these two lists do not reallocate while
    // blocks are being timed.
    run.nanoseconds.reserve(static_cast<std::size_t>(timed));
    run.after.reserve(static_cast<std::size_t>(timed));

    // A second of pink noise at -18 dBFS RMS, played round and round; the
    // plug-in reads it in place, so the timed calls hold no host copying.
    const auto block = static_cast<std::size_t>(options.block);
    // A whole number of blocks, so no block runs past the end of the noise: at 44100 Hz and 64
    // frames it is 689 * 64 = 44096 frames. It is at least one block even when a block lasts
    // longer than a second.
    const std::size_t loop = std::max<std::size_t>(1, static_cast<std::size_t>(blocksPerSecond)) * block;
    std::vector<float> noise(loop);
    makeSignal("pink", options.rate, -18.0, static_cast<std::int64_t>(loop))->generate(noise.data(), static_cast<int>(loop));
    std::vector<float> silence(block, 0.0f);
    std::vector<std::vector<float>> outputs(static_cast<std::size_t>(std::max(plugin.numOutputs(), 1)),
                                            std::vector<float>(block));
    // Inputs start out on the silent buffer, and those beyond the second stay there. A plug-in
    // without inputs still gets an array with one valid pointer.
    std::vector<float*> in(static_cast<std::size_t>(std::max(plugin.numInputs(), 1)), silence.data());
    std::vector<float*> out;
    for (auto& channel : outputs) out.push_back(channel.data());

    std::size_t position = 0;
    auto processOne = [&](bool timedBlock) -> std::int64_t {
        // The first two inputs share the same stretch of noise, so a stereo plug-in hears
        // identical channels.
        for (std::size_t c = 0; c < in.size() && c < 2; ++c) in[c] = noise.data() + position;
        position = (position + block) % loop;
        if (!timedBlock) {
            plugin.process(in.data(), out.data(), options.block);
            return 0;
        }
        // Only the process call lies between the two clock readings; choosing the input and
        // advancing the position are done before.
        const std::int64_t start = clock();
        plugin.process(in.data(), out.data(), options.block);
        return clock() - start;
    };

    // The warm-up also moves through the noise, so the timed part carries on from where it stops.
    for (long b = 0; b < run.warmupBlocks; ++b) processOne(false);
    int last = -1;
    for (long b = 0; b < timed; ++b) {
        // The event is made before its block is processed, so that block is the first to carry its
        // cost. With a gap of 188 and 16 events, block 188 gives n = 0, and block 3196 gives n =
        // 16, which is event 0 of round 1 and uses the second text.
        if (b > 0 && b % run.gapBlocks == 0) {
            const long n = b / run.gapBlocks - 1;
            const int event = static_cast<int>(n % static_cast<long>(script.events.size()));
            const int round = static_cast<int>(n / static_cast<long>(script.events.size()));
            const BenchEvent& e = script.events[static_cast<std::size_t>(event)];
            const int index = indices[static_cast<std::size_t>(event)];
            setText(plugin, index, e.parameter, e.texts[static_cast<std::size_t>(round % 2)]);
            // The display text is read after the change, so it shows the value the plug-in settled
            // on; this happens outside the timed stretch.
            run.applied.push_back({event, round, b, e.parameter + " " + plugin.paramDisplay(index)});
            last = static_cast<int>(run.applied.size()) - 1;
        }
        run.nanoseconds.push_back(processOne(true));
        run.after.push_back(last);
    }
    return run;
}

// Needs at least one timed block, since the dearest block is looked up in the lists. runBench
// provides it, because its lead-in is never shorter than one block.
void printBenchReport(std::ostream& out, const BenchRun& run, const BenchScript& script, const BenchOptions& options,
                      const std::string& pluginName, const std::string& scheduling) {
    const double period = 1e9 * options.block / options.rate;
    const BlockStatistics stats = blockStatistics(run.nanoseconds);
    char line[256];
    std::snprintf(line, sizeof line, "%s, %.0f Hz, blocks of %d frames (period %.1f us)", pluginName.c_str(),
                  options.rate, options.block, period / 1000.0);
    out << "bench:       " << line << "\n";
    std::snprintf(line, sizeof line, "%d round%s of %zu events, one every %ld blocks; %zu blocks timed after %ld untimed",
                  options.rounds, options.rounds == 1 ? "" : "s", script.events.size(), run.gapBlocks,
                  run.nanoseconds.size(), run.warmupBlocks);
    out << "script:      " << line << "\n";
    out << "scheduling:  " << scheduling << "\n";
    out << "block time, as a share of the period:\n";
    std::snprintf(line, sizeof line, "  median           %9s  %10s\n", share(stats.median, period).c_str(),
                  microseconds(stats.median).c_str());
    out << line;
    std::snprintf(line, sizeof line, "  99th percentile  %9s  %10s\n", share(stats.percentile99, period).c_str(),
                  microseconds(stats.percentile99).c_str());
    out << line;
    std::snprintf(line, sizeof line, "  maximum          %9s  %10s  block %zu, ", share(stats.maximum, period).c_str(),
                  microseconds(stats.maximum).c_str(), stats.dearest);
    out << line << whereInScript(run, script, stats.dearest) << "\n";

    // For each scripted event, the dearest block before the next one, over
    // all rounds; first the lead-in, steady processing for comparison.
    out << "dearest block after each event (share, time, blocks after the event):\n";
    // The list's size serves as "none found yet", here and in the table of worst blocks, as it is
    // no valid block number.
    std::size_t leadIn = run.nanoseconds.size();
    std::vector<std::size_t> worst(script.events.size(), run.nanoseconds.size());
    for (std::size_t b = 0; b < run.nanoseconds.size(); ++b) {
        if (run.after[b] < 0) {
            // The strict comparison keeps the earliest of equally dear blocks.
            if (leadIn == run.nanoseconds.size() || run.nanoseconds[b] > run.nanoseconds[leadIn]) leadIn = b;
            continue;
        }
        // Going through the applied entry gives the event's place in the script, so all rounds of
        // one event compete for the same slot.
        const auto event = static_cast<std::size_t>(run.applied[static_cast<std::size_t>(run.after[b])].event);
        if (worst[event] == run.nanoseconds.size() || run.nanoseconds[b] > run.nanoseconds[worst[event]]) {
            worst[event] = b;
        }
    }
    if (leadIn < run.nanoseconds.size()) {
        const double time = static_cast<double>(run.nanoseconds[leadIn]);
        // No event precedes these blocks, so the last column counts from the first timed block.
        std::snprintf(line, sizeof line, "  %-18s %-20s %9s  %10s  +%zu\n", "steady", "(before any event)",
                      share(time, period).c_str(), microseconds(time).c_str(), leadIn);
        out << line;
    }
    for (std::size_t e = 0; e < script.events.size(); ++e) {
        // An event that was never applied has no row.
        if (worst[e] == run.nanoseconds.size()) continue;
        // Taken from the round the worst block fell in, so the value shown is the one that was set
        // then.
        const AppliedEvent& applied = run.applied[static_cast<std::size_t>(run.after[worst[e]])];
        const double time = static_cast<double>(run.nanoseconds[worst[e]]);
        std::snprintf(line, sizeof line, "  %-18s %-20s %9s  %10s  +%ld\n", script.events[e].what.c_str(),
                      applied.shown.c_str(), share(time, period).c_str(), microseconds(time).c_str(),
                      static_cast<long>(worst[e]) - applied.block);
        out << line;
    }
}

}  // namespace lumora
