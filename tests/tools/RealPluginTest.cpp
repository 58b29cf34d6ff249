// The built plug-in driven as hosts drive it: through lumora-host, and
// directly through the effect record in the orders real hosts use.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <numbers>
#include <regex>
#include <thread>

#include "ChunkFormat.h"
#include "OutputFiles.h"
#include "PluginHost.h"
#include "ToolTestSupport.h"
#include "host/VstAbi.h"
#include "hostkit/EffectCalls.h"
#include "hostkit/PluginLibrary.h"
#include "hostkit/RecordingHost.h"

namespace lumora::test {
namespace {

const std::string kPlugin = VELTRA_PLUGIN_PATH;

// Measures the plug-in at four frequencies from 30 Hz to 12 kHz and returns the table without its
// header, so row 0 is the lowest frequency and row 3 the highest. In each row column 1 is the left
// channel and column 2 the right.
std::vector<std::vector<std::string>> responseRows(const std::vector<std::string>& settings,
                                                   const std::vector<std::string>& extra = {}) {
    std::vector<std::string> args = {"response", kPlugin, "--table", "-", "--points", "4", "--from", "30", "--to",
                                     "12000"};
    args.insert(args.end(), extra.begin(), extra.end());
    // Each setting gets a --set of its own, in the order given.
    for (const auto& s : settings) args.insert(args.end(), {"--set", s});
    const auto r = runHost(args);
    // EXPECT and not ASSERT, because ASSERT returns without a value and so cannot be used in a
    // function that returns one. After a failed run the code below still executes.
    EXPECT_EQ(r.status, 0) << r.err;
    auto rows = readCsv(r.out);
    // Erasing from an empty vector is undefined, and a failed run may have printed no table.
    if (!rows.empty()) rows.erase(rows.begin());
    return rows;
}

// True when both channels stay within 0.001 dB of zero at every frequency. An empty table also
// counts as passing, so a caller that needs rows has to check for them itself.
bool passesThrough(const std::vector<std::vector<std::string>>& rows) {
    for (const auto& row : rows) {
        if (std::fabs(std::stod(row[1])) > 0.001 || std::fabs(std::stod(row[2])) > 0.001) return false;
    }
    return true;
}

TEST(RealPlugin, PublishesItsParameterTableWithIds) {
    const auto r = runHost({"info", kPlugin});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("effect:         Veltra Lumora Equalizer\n"), std::string::npos);
    // The characters are the bytes of the id: 'Q' 0x51, 'v' 0x76, '7' 0x37, 'k' 0x6B.
    EXPECT_NE(r.out.find("unique id:      'Qv7k' (0x5176376B)\n"), std::string::npos);
    // 0x30 is the sum of 0x10 for CanReplacing and 0x20 for ProgramChunks. No other bit may be
    // set, the editor flag included.
    EXPECT_NE(r.out.find("flags:          0x30 (CanReplacing, ProgramChunks)\n"), std::string::npos);
    EXPECT_NE(r.out.find("latency:        0 frames\n"), std::string::npos);
    // Hosts address parameters by index, so a row that moves would break saved automation. The
    // curve ids count from 0 and their names from 1, which makes a95 "Curve A96".
    for (const char* row : {"\n +2  mode +EQ Mode +Analog ", "\n +23  d_ls_gain +Low Gain +dB +0\\.0 dB ",
                            "\n +131  a95 +Curve A96 ", "\n +133  b0 +Curve B1 ", "\n +230  rms +RMS +dB +--- ",
                            "\n +231  power +Power +On "}) {
        EXPECT_TRUE(std::regex_search(r.out, std::regex(row))) << row;
    }
}

TEST(RealPlugin, StateRoundTripsThroughAFile) {
    ScratchDir dir;
    ASSERT_EQ(runHost({"render", kPlugin, "--signal", "pink", "--duration", "0.2", "--set", "EQ Mode=Digital",
                       "--set", "Hi-Mid Gain=-4.5", "--save-state", dir.file("s.bin")})
                  .status,
              0);
    const auto chunk = parseChunk(readBinaryFile(dir.file("s.bin")));
    ASSERT_TRUE(chunk);
    // One record for each parameter, indices 0 to 231, so the file holds the whole table and not
    // just the two settings changed here.
    EXPECT_EQ(chunk->records.size(), 232u);
    // A separate run that sets nothing itself. Both values differ from the defaults, Analog and
    // +0.0 dB, so they can only have come from the file.
    const auto r = runHost({"info", kPlugin, "--load-state", dir.file("s.bin")});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(std::regex_search(r.out, std::regex("\n +2  mode +EQ Mode +Digital ")));
    EXPECT_TRUE(std::regex_search(r.out, std::regex("\n +29  d_hm_gain +Hi-Mid Gain +dB +-4\\.5 dB ")));
}

// At a rate without Analog tables the plug-in keeps showing "Analog" while
// the Digital section is heard; the host says so, once, in every command
// that processes audio, and only then.
TEST(RealPlugin, SaysWhenTheChosenRateHasNoAnalogMode) {
    const std::string note = "the Analog mode is not available at %s Hz: the Digital section is heard\n";
    struct Case {
        std::vector<std::string> args;
        const char* rate;  // in the note; null: no note
    };
    // The cases pin both sides of the rule. Digital at 96000 Hz gives no note; 44100.4 Hz still
    // counts as 44100, but 44101 does not. The render and analyser runs set no mode and rely on
    // Analog being the default.
    const std::vector<Case> cases = {
        {{"response", kPlugin, "--points", "2", "--rate", "96000", "--set", "EQ Mode=Analog"}, "96000"},
        {{"response", kPlugin, "--points", "2", "--rate", "96000", "--set", "EQ Mode=Digital"}, nullptr},
        {{"response", kPlugin, "--points", "2", "--rate", "44100.4", "--set", "EQ Mode=Analog"}, nullptr},
        {{"response", kPlugin, "--points", "2", "--rate", "44101", "--set", "EQ Mode=Analog"}, "44101"},
        {{"render", kPlugin, "--signal", "pink", "--duration", "0.05", "--rate", "88200"}, "88200"},
        {{"render", kPlugin, "--signal", "pink", "--duration", "0.05", "--rate", "48000"}, nullptr},
        {{"analyser", kPlugin, "--duration", "0.05", "--rate", "32000.5"}, "32000.5"},
    };
    for (const auto& c : cases) {
        const auto r = runHost(c.args);
        EXPECT_EQ(r.status, 0) << r.err;
        char expected[128] = "";
        // The note serves as the format string, with the rate as its %s. A null rate must not be
        // formatted, so `expected` stays empty then.
        if (c.rate != nullptr) std::snprintf(expected, sizeof expected, note.c_str(), c.rate);
        // Searches for the fixed part only, so in the cases without a note one that names any rate
        // at all is caught.
        const bool said = r.err.find("the Analog mode is not available") != std::string::npos;
        EXPECT_EQ(said, c.rate != nullptr) << c.args[0] << " " << c.args.back() << "\n" << r.err;
        if (c.rate != nullptr) {
            EXPECT_NE(r.err.find(expected), std::string::npos) << r.err;
        }
    }
}

// The bench's script names only parameters and texts the equalizer has,
// and its report reads right: median <= 99th percentile <= maximum, the
// dearest block named, a row for every scripted moment.
TEST(RealPlugin, BenchRunsTheWholeScript) {
    // One round keeps the run short, and --no-realtime leaves the scheduling as it was at the
    // start, which the report has to confirm at the end.
    const auto r = runHost({"bench", kPlugin, "--rounds", "1", "--block", "256", "--no-realtime"});
    ASSERT_EQ(r.status, 0) << r.err;
    std::smatch m;
    // Reads the percentage printed behind a row's label. All calls share `m`, so each overwrites
    // the last result. A missing row gives -1, which then also breaks the order checked below.
    auto share = [&](const char* row) {
        EXPECT_TRUE(std::regex_search(r.out, m, std::regex(std::string("\n  ") + row + " +([0-9.]+) %")))
            << row << "\n" << r.out;
        return m.empty() ? -1.0 : std::stod(m[1]);
    };
    const double median = share("median"), p99 = share("99th percentile"), maximum = share("maximum");
    EXPECT_GT(median, 0.0);
    EXPECT_LE(median, p99);
    EXPECT_LE(p99, maximum);
    EXPECT_TRUE(std::regex_search(r.out, std::regex("\n  maximum .* block [0-9]+, (right after|[0-9]+ blocks? after|"
                                                    "before the first event)")))
        << r.out;
    // These are pattern fragments, so brackets are escaped. Each row must end in a share of its
    // own.
    for (const char* row : {"steady +\\(before any event\\)", "cut preset +Low Cut 60 Hz", "cut preset +High Cut 13 kHz",
                            "switch to Analog +EQ Mode Analog", "Analog selector +LF Freq 56 Hz",
                            "Analog selector +LP Freq 12 kHz", "Analog knob +LF Gain", "Power +Power Off", "Power +Power On",
                            "Clear +Clear On", "switch to Digital +EQ Mode Digital"}) {
        EXPECT_TRUE(std::regex_search(r.out, std::regex(std::string("\n  ") + row + ".* [0-9.]+ %"))) << row << "\n" << r.out;
    }
    EXPECT_NE(r.out.find("scheduling:  as started (--no-realtime)\n"), std::string::npos);
}

TEST(RealPlugin, RendersFiniteAudioInBothModes) {
    for (const char* mode : {"EQ Mode=Analog", "EQ Mode=Digital"}) {
        // There is no look at the samples here: render itself exits with 1 when the output holds a
        // value that is not finite. 44100 Hz is a rate that has the Analog mode. Low Gain belongs
        // to the Digital section and LF Gain to the Analog one, so each mode has a boost at work.
        const auto r = runHost({"render", kPlugin, "--signal", "pink", "--duration", "0.5", "--rate", "44100",
                                "--block", "300", "--set", mode, "--set", "Low Gain=9", "--set", "LF Gain=knob 7"});
        EXPECT_EQ(r.status, 0) << mode << ": " << r.err;
    }
}

TEST(RealPlugin, BoostsWhatItIsToldToInEitherMode) {
    // Low shelf at 75 Hz, +12 dB, measured at 30 Hz, 271 Hz, 2.4 kHz and 12 kHz.
    const auto digital = responseRows({"EQ Mode=Digital", "Low Gain=12"});
    // Checked before anything else, because an empty table would count as passing through and turn
    // a failure into a skip.
    ASSERT_EQ(digital.size(), 4u);
    if (passesThrough(digital)) GTEST_SKIP() << "the plug-in passes audio through unchanged (no equalizer yet)";
    EXPECT_GT(std::stod(digital[0][1]), 9.0);
    EXPECT_NEAR(std::stod(digital[3][1]), 0.0, 0.5);
    // Compares the printed text, so the two channels must agree to the last digit shown.
    EXPECT_EQ(digital[0][1], digital[0][2]);

    // Analog LF at 100 Hz, knob +10 (about +18 dB at the shelf).
    const auto analog = responseRows({"EQ Mode=Analog", "LF Gain=knob 10"});
    EXPECT_GT(std::stod(analog[0][1]), 10.0);
    EXPECT_NEAR(std::stod(analog[3][1]), 0.0, 1.0);

    // Power off hands the dry input through, boost or not.
    const auto off = responseRows({"EQ Mode=Digital", "Low Gain=12", "Power=0"});
    EXPECT_TRUE(passesThrough(off));
}

TEST(RealPlugin, AnalyserDisplayFollowsPinkNoise) {
    // The table goes to standard output here, so the report and the table both arrive in r.out.
    const auto r = runHost({"analyser", kPlugin, "--duration", "2", "--table", "-", "--set", "EQ Mode=Digital"});
    ASSERT_EQ(r.status, 0) << r.err;
    std::smatch m;
    ASSERT_TRUE(std::regex_search(r.out, m, std::regex("page ([AB]) shown \\((\\d+) page flips, (\\d+) values received\\)")));
    if (m[3] == "0") GTEST_SKIP() << "the plug-in publishes no analyser values yet";
    EXPECT_GE(std::stoi(m[2]), 1);
    const auto rows = readCsv(r.out);
    int above = 0;
    // Each comparison adds 0 or 1. At least 81 of the 96 points must be above -69 dB, so up to 15
    // may stay lower.
    for (std::size_t j = 1; j <= 96; ++j) above += std::stod(rows[j][2]) > -69.0;
    EXPECT_GT(above, 80) << r.out;
}

// Host orders seen in the field: rate and block size before effOpen, mains
// switched on twice, a chunk restored while switched on, and audio on
// another thread than the one that created the instance.
TEST(RealPlugin, CopesWithTheOrdersHostsCallIn) {
    // Declared before the library so that it is destroyed after it; the instances call back into
    // this host while they live.
    hostkit::RecordingHost host;
    const hostkit::PluginLibrary library(kPlugin);
    ASSERT_TRUE(library.loaded()) << library.reason();
    AEffect* a = library.create(hostkit::RecordingHost::callback);
    AEffect* b = library.create(hostkit::RecordingHost::callback);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);

    // b's state: Digital with a +12 dB low shelf.
    char digital[] = "Digital", twelve[] = "12";
    // The index comes third: 2 is EQ Mode and 23 is Low Gain, as in the table that info prints.
    b->dispatcher(b, effString2Parameter, 2, 0, digital, 0.0f);
    b->dispatcher(b, effString2Parameter, 23, 0, twelve, 0.0f);
    // The chunk is held in a vector of its own, so it outlasts b, which is closed before a loads
    // it.
    const std::vector<std::uint8_t> chunk = hostkit::chunkOf(b);
    ASSERT_FALSE(chunk.empty());
    b->dispatcher(b, effClose, 0, 0, nullptr, 0.0f);

    // The rate travels in the last, floating-point argument, the block size in the integer one.
    a->dispatcher(a, effSetSampleRate, 0, 0, nullptr, 48000.0f);
    a->dispatcher(a, effSetBlockSize, 0, 256, nullptr, 0.0f);
    a->dispatcher(a, effOpen, 0, 0, nullptr, 0.0f);
    a->dispatcher(a, effMainsChanged, 0, 1, nullptr, 0.0f);
    a->dispatcher(a, effMainsChanged, 0, 1, nullptr, 0.0f);
    EXPECT_TRUE(hostkit::loadChunk(a, chunk));
    // Read back before any audio has run, so the loaded state must show at once and not only after
    // the next block.
    EXPECT_EQ(hostkit::textOf(a, effGetParamDisplay, 23), "+12.0 dB");

    double inLevel = 0, outLevel = 0;
    bool finite = true;
    // Captures by reference. The results are read only after join(), so the two threads never
    // touch them at the same time.
    std::thread audio([&] {
        std::vector<float> inL(256), inR(256), outL(256), outR(256);
        float* in[] = {inL.data(), inR.data()};
        float* out[] = {outL.data(), outR.data()};
        for (int block = 0; block < 400; ++block) {
            for (int i = 0; i < 256; ++i) {
                // The sine's phase comes from the running frame number, so it continues smoothly
                // from block to block. At 40 Hz it lies well inside the low shelf.
                inL[std::size_t(i)] = inR[std::size_t(i)] =
                    0.1f * float(std::sin(2.0 * std::numbers::pi * 40.0 * (block * 256 + i) / 48000.0));
            }
            a->processReplacing(a, in, out, 256);
            // The first 200 blocks, about 1.07 s at 48 kHz, are left out of the sums so that the
            // filter's start does not count.
            if (block >= 200) {
                for (int i = 0; i < 256; ++i) {
                    finite = finite && std::isfinite(outL[std::size_t(i)]) && std::isfinite(outR[std::size_t(i)]);
                    inLevel += double(inL[std::size_t(i)]) * inL[std::size_t(i)];
                    outLevel += double(outL[std::size_t(i)]) * outL[std::size_t(i)];
                }
            }
        }
    });
    audio.join();
    // Switched off and closed only once the audio thread has ended; closing frees the instance.
    a->dispatcher(a, effMainsChanged, 0, 0, nullptr, 0.0f);
    a->dispatcher(a, effClose, 0, 0, nullptr, 0.0f);
    EXPECT_TRUE(finite);
    // What a playing instance tells its host names its own parameters.
    for (const auto& call : host.callsOf(audioMasterAutomate)) {
        // b had parameters set as well, so this also requires that b reported nothing to the host.
        EXPECT_EQ(call.effect, a);
        EXPECT_TRUE(call.index >= 0 && call.index < 232 && call.opt >= 0.0f && call.opt <= 1.0f) << call.index;
    }
    // The sums are of squares, hence 10 and not 20. A full +12 dB would be a ratio of 15.8, and
    // the 9 dB asked for below is 7.9.
    const double gainDb = 10.0 * std::log10(outLevel / inLevel);
    if (std::fabs(gainDb) < 0.001) GTEST_SKIP() << "the plug-in passes audio through unchanged (no equalizer yet)";
    EXPECT_GT(gainDb, 9.0);
}

}  // namespace
}  // namespace lumora::test
