// lumora-host bench: its statistics, and the timed loop on the fixture
// plug-in with a scripted clock, so that which block is dearest, and after
// which event, is known exactly.
#include <gtest/gtest.h>

#include <regex>
#include <sstream>
#include <thread>

#include "BenchRun.h"
#include "BenchStatistics.h"
#include "Errors.h"
#include "RealtimeThread.h"
#include "ToolTestSupport.h"

namespace lumora::test {
namespace {

// Checks the bench from the inside out: first the statistics on hand-made block times, then whole
// runs on a fixture plug-in, then the printed report and the failure paths. The runs replace real
// time with a clock that charges each block a chosen cost, so times, block numbers and report
// lines can be compared exactly. A run needs its order kept: prepare the script, resume the
// plug-in, run the bench, suspend.
struct StatisticsCase {
    std::vector<std::int64_t> times;
    double median, percentile99, maximum;
    std::size_t dearest;
};

// Each peak is a pair of block index and time; the index must be below n.
std::vector<std::int64_t> ones(std::size_t n, std::vector<std::pair<std::size_t, std::int64_t>> peaks) {
    std::vector<std::int64_t> times(n, 1);
    for (const auto& [at, value] : peaks) times[at] = value;
    return times;
}

TEST(BenchStatistics, MedianNearestRankPercentileAndTheFirstDearestBlock) {
    std::vector<std::int64_t> hundred(100);
    // 37 shares no factor with 100, so i * 37 % 100 takes each value from 0 to 99 once.
    for (std::size_t i = 0; i < 100; ++i) hundred[i] = std::int64_t((i * 37) % 100 + 1);  // 1..100, shuffled
    // An even count takes the mean of the middle two, (2 + 3) / 2 = 2.5. The percentile is the
    // value at rank 0.99 * n, rounded up: for 200 blocks that is the 198th smallest, which is
    // still 1 with two peaks but 700, the lowest peak, with three. Equal maxima report the earlier
    // block, 10 and not 150.
    const std::vector<StatisticsCase> cases = {
        {{5}, 5, 5, 5, 0},
        {{3, 1, 2}, 2, 3, 3, 0},
        {{1, 2, 3, 4}, 2.5, 4, 4, 3},
        // 100 blocks: the 99th smallest; the 100 sits where i * 37 % 100 = 99, at i = 27.
        {hundred, 50.5, 99, 100, 27},
        // 200 blocks, two peaks: 1 % of the blocks may exceed the 99th percentile.
        {ones(200, {{10, 1000}, {150, 1000}}), 1, 1, 1000, 10},
        {ones(200, {{10, 900}, {150, 1000}, {160, 700}}), 1, 700, 1000, 150},
    };
    for (const auto& c : cases) {
        const BlockStatistics s = blockStatistics(c.times);
        EXPECT_EQ(s.median, c.median) << c.times.size();
        EXPECT_EQ(s.percentile99, c.percentile99) << c.times.size();
        EXPECT_EQ(s.maximum, c.maximum) << c.times.size();
        EXPECT_EQ(s.dearest, c.dearest) << c.times.size();
    }
}

// The fixture plug-in at 16 kHz in blocks of 100 frames (6.25 ms), an event
// every 8 blocks, two rounds of two events.
class FixtureBench : public ::testing::Test {
protected:
    FixtureBench() : plugin(FIXTURE_PLUGIN_PATH) {
        script.madeFor = "Tools Fixture";
        script.start = {{"Gain", "0"}};
        script.events = {{"gain step", "Gain", {"6", "-6"}}, {"shape change", "Shape", {"Peak", "Flat"}}};
        options.rate = 16000.0;
        options.block = 100;
        options.rounds = 2;
        // 0.05 s at 16000 Hz is 800 frames, or 8 blocks; the 0.02 s of warm-up is 320 frames, 3.2
        // blocks, which the run counts as 3.
        options.gapSeconds = 0.05;
        options.warmupSeconds = 0.02;
        plugin.configure(options.rate, options.block);
    }

    // Each timed block costs cost(block) on a clock that the bench reads
    // once before and once after the block.
    BenchRun run(const std::function<std::int64_t(long)>& cost) {
        prepareScript(plugin, script);
        plugin.resume();
        std::int64_t now = 0;
        long calls = 0;
        const MonotonicClock clock = [&] {
            // Readings come in pairs, so an odd count marks the one after a block, and calls / 2
            // is that block's number: readings 0 and 1 enclose block 0, readings 2 and 3 block 1.
            // Time moves only on the second of a pair.
            if (calls % 2 == 1) now += cost(calls / 2);
            ++calls;
            return now;
        };
        BenchRun result = runBench(plugin, script, options, clock);
        plugin.suspend();
        // Two readings per recorded block and no more, so warm-up blocks must not touch the clock;
        // an extra reading would shift every later cost.
        EXPECT_EQ(calls, 2 * static_cast<long>(result.nanoseconds.size()));
        return result;
    }

    PluginHost plugin;
    BenchScript script;
    BenchOptions options;
};

TEST_F(FixtureBench, AppliesEachEventBeforeItsBlockAndNamesTheOneBeforeTheDearestBlock) {
    // 62.5 us is 1 % of the period; every tenth block 2 %, block 26 10 %.
    const auto cost = [](long block) -> std::int64_t {
        // Blocks 5, 15, 25 and 35 cost 2 %, block 26 costs 10 % and the other 35 cost 1 %, which
        // makes the median 1 %.
        return block == 26 ? 625000 : block % 10 == 5 ? 125000 : 62500;
    };
    const BenchRun r = run(cost);
    EXPECT_EQ(r.gapBlocks, 8);
    EXPECT_EQ(r.warmupBlocks, 3);
    ASSERT_EQ(r.nanoseconds.size(), 40u);  // a lead-in and four events, 8 blocks each
    ASSERT_EQ(r.applied.size(), 4u);
    const char* shown[] = {"Gain +6.0", "Shape Peak", "Gain -6.0", "Shape Flat"};
    for (std::size_t i = 0; i < 4; ++i) {
        // The events fall on blocks 8, 16, 24 and 32, going through both events in round 0 and
        // again in round 1.
        EXPECT_EQ(r.applied[i].block, long(8 * (i + 1)));
        EXPECT_EQ(r.applied[i].event, int(i % 2));
        EXPECT_EQ(r.applied[i].round, int(i / 2));
        EXPECT_EQ(r.applied[i].shown, shown[i]);
    }
    for (std::size_t b = 0; b < 40; ++b) {
        EXPECT_EQ(r.nanoseconds[b], cost(long(b))) << b;
        // Index of the latest event applied: -1 for blocks 0 to 7, 0 for 8 to 15, up to 3 for 32
        // to 39.
        EXPECT_EQ(r.after[b], int(b / 8) - 1) << b;
    }
    EXPECT_EQ(plugin.paramDisplay(plugin.findParameter("Shape")), "Flat");

    std::ostringstream report;
    printBenchReport(report, r, script, options, "Tools Fixture", "as started");
    const std::string text = report.str();
    EXPECT_NE(text.find("bench:       Tools Fixture, 16000 Hz, blocks of 100 frames (period 6250.0 us)\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("  median              1.00 %     62.5 us\n"), std::string::npos) << text;
    // With 40 blocks the rank is 39.6 rounded up to 40, so the percentile equals the maximum.
    EXPECT_NE(text.find("  99th percentile    10.00 %    625.0 us\n"), std::string::npos) << text;
    EXPECT_NE(text.find("  maximum            10.00 %    625.0 us  block 26, 2 blocks after Gain -6.0 (gain step, "
                        "round 2)\n"),
              std::string::npos)
        << text;
    EXPECT_TRUE(std::regex_search(text, std::regex("\n  steady +\\(before any event\\) +2\\.00 % +125\\.0 us  \\+5\n")))
        << text;
    // Each event gets one row, for its dearest block over both rounds. Gain -6.0 began at block
    // 24, so block 26 is +2.
    EXPECT_TRUE(std::regex_search(text, std::regex("\n  gain step +Gain -6\\.0 +10\\.00 % +625\\.0 us  \\+2\n")))
        << text;
    // Shape Peak covers blocks 16 to 23, all at 1 %, so the row shows Shape Flat, where block 35
    // is 3 after 32.
    EXPECT_TRUE(std::regex_search(text, std::regex("\n  shape change +Shape Flat +2\\.00 % +125\\.0 us  \\+3\n")))
        << text;
}

TEST_F(FixtureBench, TheDearestBlockRightAfterAnEventOrBeforeAnyIsSaidSo) {
    for (const auto& [dear, where] : std::vector<std::pair<long, std::string>>{
             {16, "block 16, right after Shape Peak (shape change, round 1)"},
             {17, "block 17, 1 block after Shape Peak (shape change, round 1)"},
             {3, "block 3, before the first event"}}) {
        // The capture makes a copy under the same name because a C++17 lambda can't capture a
        // structured binding directly.
        const BenchRun r = run([dear = dear](long block) -> std::int64_t { return block == dear ? 5000 : 100; });
        std::ostringstream report;
        printBenchReport(report, r, script, options, "Tools Fixture", "as started");
        EXPECT_NE(report.str().find(where), std::string::npos) << report.str();
    }
}

TEST_F(FixtureBench, AScriptNamingWhatThePlugInLacksOrRefusesFailsBeforeTiming) {
    script.events.push_back({"volume", "Volume", {"1", "0"}});
    EXPECT_THROW(prepareScript(plugin, script), ToolError);
    // The unknown parameter must go, or it would stop the next preparation before the refused
    // value is reached.
    script.events.pop_back();
    script.events.push_back({"shape change", "Shape", {"Round", "Flat"}});
    // Preparation passes here because Shape exists; the refused text "Round" only comes to light
    // in runBench.
    prepareScript(plugin, script);
    plugin.resume();
    EXPECT_THROW(runBench(plugin, script, options, steadyNanoseconds), ToolError);
    plugin.suspend();
}

TEST(RealtimeThread, PinsAndRaisesOrSaysWhyNot) {
    const auto cores = allowedCores();
    ASSERT_FALSE(cores.empty());
    std::string said;
    // Run on a thread of its own, so the pinning and priority end with it and don't carry over to
    // later tests. The join comes before the text is read.
    std::thread([&] { said = enterRealtime(cores.back()); }).join();
    // Either outcome passes for both pinning and priority, since the rights to them differ between
    // machines; a refusal must give its reason.
    EXPECT_TRUE(std::regex_match(said, std::regex("(pinned to core " + std::to_string(cores.back()) +
                                                  "|not pinned \\(.+\\)), (SCHED_FIFO priority 70|normal priority: "
                                                  "real-time refused \\(.+\\))")))
        << said;
}

}  // namespace
}  // namespace lumora::test
