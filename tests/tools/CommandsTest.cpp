// lumora-host's subcommands against a fixture plug-in whose behaviour is
// known exactly: a gain, a 1 kHz peaking filter and a fixed analyser curve.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <regex>

#include "AudioFile.h"
#include "ChunkFormat.h"
#include "OutputFiles.h"
#include "ToolTestSupport.h"

namespace lumora::test {
namespace {

// The build passes this path in as a macro.
const std::string kFixture = FIXTURE_PLUGIN_PATH;

// Peaking filter at 1 kHz, Q 1, bilinear transform: the fixture's design.
// The measurements run at 16 kHz, which keeps them quick under emulation.
double peakingGainDb(double frequency, double gainDb, double rate) {
    // The divisor is 40, not 20, because numerator and denominator each carry this factor. At 1
    // kHz their ratio is a squared: 12 dB gives a = 1.995 and a * a = 3.98, which is 12 dB again.
    const double a = std::pow(10.0, gainDb / 40.0);
    const double w0 = 2.0 * std::numbers::pi * 1000.0 / rate;
    // This is sin(w0) / (2 Q) with Q = 1.
    const double alpha = std::sin(w0) / 2.0;
    // A delay of one sample at this frequency, so z stands for the z^-1 of the usual notation and
    // z * z for two samples.
    const std::complex<double> z = std::polar(1.0, -2.0 * std::numbers::pi * frequency / rate);
    const auto num = (1.0 + alpha * a) - 2.0 * std::cos(w0) * z + (1.0 - alpha * a) * z * z;
    const auto den = (1.0 + alpha / a) - 2.0 * std::cos(w0) * z + (1.0 - alpha / a) * z * z;
    return 20.0 * std::log10(std::abs(num / den));
}

// Opens the file anew on each call and reads it whole, both channels at once, then hands back the
// one asked for. The rate and channel count are filled in only when the caller passes a pointer.
std::vector<float> readChannel(const std::string& path, int channel, double* rate = nullptr, int* channels = nullptr) {
    AudioReader reader(path);
    if (rate) *rate = reader.sampleRate();
    if (channels) *channels = reader.channels();
    // The size of `right` comes from `left`, which is complete by then because declarators are
    // initialised from left to right.
    std::vector<float> left(std::size_t(reader.frames())), right(left.size());
    reader.read(left.data(), right.data(), int(left.size()));
    return channel == 0 ? left : right;
}

TEST(InfoCommand, ShowsIdentityPinsAndTheParameterTableWithIds) {
    // info applies the settings before it prints, so the table shows Gain at +6 and Shape, which
    // is not set, at its default of Flat.
    const auto r = runHost({"info", kFixture, "--set", "Gain=6"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("effect:         Tools Fixture\n"), std::string::npos);
    // The four characters are the bytes of the number, highest first: 'T' is 0x54, 'f' 0x66, 'x'
    // 0x78, 't' 0x74.
    EXPECT_NE(r.out.find("unique id:      'Tfxt' (0x54667874)"), std::string::npos);
    EXPECT_NE(r.out.find("parameters:     200\n"), std::string::npos);
    EXPECT_NE(r.out.find("can do:         receiveVstTimeInfo\n"), std::string::npos);
    // The normalized column follows from the range of -24 to +24 dB: (6 + 24) / 48 = 0.6250.
    EXPECT_TRUE(std::regex_search(r.out, std::regex("\n +0  gain +Gain +dB +\\+6\\.0 +0\\.6250  continuous\n")));
    EXPECT_TRUE(std::regex_search(r.out, std::regex("\n +1  shape +Shape +Flat +0\\.0000  steps 0\\.\\.1\n")));
    // The echo of the settings goes to the error stream and nothing else does, so the report on
    // standard output can be read by a program.
    EXPECT_EQ(r.err, "Gain = +6.0 dB\n");
}

// The parameter is the block size in frames.
class RenderBlocks : public ::testing::TestWithParam<int> {};

TEST_P(RenderBlocks, MonoFileComesOutStereoWithTheGainWhateverTheBlockSize) {
    ScratchDir dir;
    // 3001 frames is no multiple of 17, 512 or 4096, so those runs end on a short block: with 512
    // there are five full blocks and then 441 frames.
    std::vector<float> input(3001);
    // The input peaks at 0.5, and +6 dB is a factor of 1.995, so the output stays just below full
    // scale.
    for (std::size_t i = 0; i < input.size(); ++i) input[i] = 0.5f * std::sin(0.01f * float(i * i % 997));
    {
        // Float samples store the input exactly. A 16-bit step is about 3e-5 and would be far
        // outside the 1e-6 allowed below.
        AudioWriter writer(dir.file("in.wav"), 44100.0, 1, SampleFormat::Float32, false);
        const float* channels[] = {input.data()};
        writer.write(channels, int(input.size()));
        // Closed before the host runs, so that it opens a finished file.
        writer.close();
    }
    const auto r = runHost({"render", kFixture, dir.file("in.wav"), "-o", dir.file("out.wav"), "--set", "Gain=6",
                            "--block", std::to_string(GetParam())});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("(mono, played on both channels), 44100 Hz, 3001 frames"), std::string::npos) << r.out;
    double rate = 0;
    int channels = 0;
    const auto left = readChannel(dir.file("out.wav"), 0, &rate, &channels);
    const auto right = readChannel(dir.file("out.wav"), 1);
    EXPECT_EQ(rate, 44100.0);
    EXPECT_EQ(channels, 2);
    // Stops here on a mismatch because the loop indexes `left` by the input's length. It also
    // shows that the render adds and drops no frames.
    ASSERT_EQ(left.size(), input.size());
    const float gain = float(std::pow(10.0, 6.0 / 20.0));
    for (std::size_t i = 0; i < input.size(); ++i) {
        ASSERT_NEAR(left[i], input[i] * gain, 1e-6f) << i;
        // Exact equality: both channels were fed the same samples, so they must get the same
        // arithmetic.
        ASSERT_EQ(left[i], right[i]) << i;
    }
}

// The sizes run from one frame per call to 4096, which is more than the file holds, so that run is
// a single short block.
INSTANTIATE_TEST_SUITE_P(, RenderBlocks, ::testing::Values(1, 17, 512, 4096));

TEST(RenderCommand, ReportsLevelsOfGeneratedSignals) {
    // A sine's RMS lies 3.01 dB under its peak, so a -6 dBFS peak reads -9.01 RMS. The plug-in's
    // -6 dB then moves both figures down, to -12.00 and -15.01.
    const auto r = runHost({"render", kFixture, "--signal", "sine:1000", "--level", "-6", "--duration", "0.5",
                            "--set", "Gain=-6"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("in:     L peak -6.00 dBFS, RMS -9.01 dBFS; R peak -6.00 dBFS"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("out:    L peak -12.00 dBFS, RMS -15.01 dBFS"), std::string::npos) << r.out;
}

TEST(RenderCommand, NonFiniteOutputFailsWithWhereItStarts) {
    // 0.01 s at 48 kHz is 480 frames, which makes four blocks of 100 and one of 80. The message
    // expects five bad samples, as many as there are blocks, and the first at frame 99, the last
    // frame of the first block counted from 0.
    const auto r = runHost({"render", kFixture, "--signal", "silence", "--duration", "0.01", "--block", "100",
                            "--rate", "48000", "--set", "Break=1"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "Break = On\nlumora-host: the output has 5 samples that are not finite numbers (first at frame "
                     "99, channel 2)\n");
    // The level report is still printed although the run fails.
    EXPECT_NE(r.out.find("out:"), std::string::npos);
}

TEST(RenderCommand, StateSavedByOneRunIsLoadedByTheNext) {
    ScratchDir dir;
    ASSERT_EQ(runHost({"render", kFixture, "--signal", "pink", "--duration", "0.1", "--set", "Gain=-7.5", "--set",
                       "Shape=Peak", "--save-state", dir.file("state.bin")})
                  .status,
              0);
    // The saved file is parsed as it stands, so it has to hold the bare chunk with no wrapper
    // around it.
    const auto chunk = parseChunk(readBinaryFile(dir.file("state.bin")));
    ASSERT_TRUE(chunk);
    EXPECT_EQ(chunk->records[0].id, "gain");
    // A new run without any --set, so the values below can only come from the file.
    const auto r = runHost({"info", kFixture, "--load-state", dir.file("state.bin")});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(std::regex_search(r.out, std::regex("\n +0  gain +Gain +dB +-7\\.5 ")));
    EXPECT_TRUE(std::regex_search(r.out, std::regex("\n +1  shape +Shape +Peak ")));
}

// One measurement: `method` and `shape` go onto the command line as they are, `gain` is in dB, and
// `tolerance` is the largest error in dB accepted at any point.
struct ResponseCase {
    const char* method;
    const char* shape;
    double gain;
    double tolerance;
};

class ResponseMeasurement : public ::testing::TestWithParam<ResponseCase> {};

TEST_P(ResponseMeasurement, MatchesTheFixturesDesign) {
    const auto& c = GetParam();
    ScratchDir dir;
    // At 16 kHz nothing above 8 kHz can be measured, so the range is set to stop at 7 kHz.
    const auto r = runHost({"response", kFixture, "--method", c.method, "--set", std::string("Shape=") + c.shape,
                            "--set", "Gain=" + std::to_string(c.gain), "--points", "25", "--rate", "16000", "--to", "7000",
                            "--table", dir.file("r.csv"), "--plot", dir.file("r.svg")});
    ASSERT_EQ(r.status, 0) << r.err;
    const auto rows = readCsv(readText(dir.file("r.csv")));
    // A header and 25 points.
    ASSERT_EQ(rows.size(), 26u);
    EXPECT_EQ(rows[0], (std::vector<std::string>{"frequency_hz", "left_db", "right_db"}));
    for (std::size_t i = 1; i < rows.size(); ++i) {
        const double f = std::stod(rows[i][0]);
        // The Flat shape is a plain gain, the same at every frequency; only Peak needs the filter
        // formula.
        const double expected = std::string(c.shape) == "Peak" ? peakingGainDb(f, c.gain, 16000.0) : c.gain;
        EXPECT_NEAR(std::stod(rows[i][1]), expected, c.tolerance) << f;
        EXPECT_NEAR(std::stod(rows[i][2]), expected, c.tolerance) << f;
    }
    const std::string svg = readText(dir.file("r.svg"));
    EXPECT_NE(svg.find("Tools Fixture: magnitude response"), std::string::npos);
    // The settings appear in command-line order, Shape before Gain, although Gain comes first in
    // the parameter table.
    EXPECT_NE(svg.find("Shape " + std::string(c.shape) + ", Gain "), std::string::npos);
}

// The sweep is allowed more error than the steps, and the peaking shape more than the flat one.
INSTANTIATE_TEST_SUITE_P(, ResponseMeasurement,
                         ::testing::Values(ResponseCase{"steps", "Flat", -9.0, 0.005},
                                           ResponseCase{"steps", "Peak", 12.0, 0.02},
                                           ResponseCase{"sweep", "Flat", 4.0, 0.01},
                                           ResponseCase{"sweep", "Peak", -12.0, 0.1}));

TEST(AnalyserCommand, DrawsThePageThatPageNames) {
    ScratchDir dir;
    const auto r = runHost({"analyser", kFixture, "--duration", "0.2", "--table", dir.file("a.csv"), "--plot",
                            dir.file("a.svg")});
    ASSERT_EQ(r.status, 0) << r.err;
    // A full page is 96 points plus the line and the RMS value, 98 in all, so 196 values are two
    // pages' worth, and the one flip leaves page B showing.
    EXPECT_NE(r.out.find("page B shown (1 page flips, 196 values received); line -40.0 dB; RMS -45.0"),
              std::string::npos)
        << r.out;
    const auto rows = readCsv(readText(dir.file("a.csv")));
    ASSERT_EQ(rows.size(), 1u + 96u + 2u);
    for (int j = 0; j < 96; ++j) {
        const auto& row = rows[std::size_t(j + 1)];
        // Points are 2/19 of an octave apart: point 0 is 20 Hz, point 19 is 80 Hz, point 95 is
        // 20480 Hz.
        EXPECT_NEAR(std::stod(row[1]), 20.0 * std::pow(2.0, 2.0 * j / 19.0), 0.01);
        // The fixture's fixed curve climbs 0.25 dB per point, from -60 dB to -36.25 dB. Such a
        // ramp shows up a shifted or swapped point at once.
        EXPECT_NEAR(std::stod(row[2]), -60.0 + 0.25 * j, 1e-4) << j;
    }
    // Row 0 is the header and rows 1 to 96 are the points, so the line and RMS rows follow at 97
    // and 98.
    EXPECT_EQ(rows[97][0], "line");
    EXPECT_NEAR(std::stod(rows[97][2]), -40.0, 1e-4);
    EXPECT_EQ(rows[98][0], "rms");
    EXPECT_NEAR(std::stod(rows[98][2]), -45.0, 1e-4);
    EXPECT_NE(readText(dir.file("a.svg")).find(">output</text>"), std::string::npos);
}

TEST(OutputFiles, NothingIsReplacedWithoutForce) {
    ScratchDir dir;
    for (const char* name : {"out.wav", "r.csv"}) writeText(dir.file(name), "keep");
    // One command per kind of output, audio and table, each aimed at a file that already exists.
    const std::vector<std::vector<std::string>> commands = {
        {"render", kFixture, "--signal", "pink", "--duration", "0.1", "-o", dir.file("out.wav")},
        {"response", kFixture, "--points", "3", "--table", dir.file("r.csv")}};
    for (const auto& command : commands) {
        // Status 1, not 2: the command line itself is valid, and what stops it is a file on the
        // disk.
        const auto refused = runHost(command);
        EXPECT_EQ(refused.status, 1);
        EXPECT_TRUE(std::regex_match(refused.err, std::regex("lumora-host: .* already exists \\(use --force to replace it\\)\n")))
            << refused.err;
        // The same command with only the flag added, so nothing else can explain the different
        // outcome.
        auto forced = command;
        forced.push_back("--force");
        EXPECT_EQ(runHost(forced).status, 0);
    }
    // Shows that the old text is really gone: the audio file now reads as 4800 frames, which is
    // 0.1 s at the default rate of 48 kHz.
    EXPECT_EQ(readChannel(dir.file("out.wav"), 0).size(), 4800u);
    EXPECT_EQ(readText(dir.file("r.csv")).rfind("frequency_hz,", 0), 0u);
}

TEST(Tool, VersionAndHelpExitZeroAndAnEmptyCommandLineIsAUsageError) {
    auto r = runHost({"--version"});
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(std::regex_match(r.out, std::regex("lumora-host [0-9]+\\.[0-9]\\.[0-9]\n"))) << r.out;
    EXPECT_EQ(r.err, "");
    // The first list spells out its type because the loop cannot deduce one from bare braces. Help
    // also wins over other complaints: render has no plug-in here, and the fixture is one that
    // bench would refuse.
    for (const std::vector<std::string>& help : {std::vector<std::string>{"--help"}, {"help"}, {"render", "--help"},
                                                 {"bench", kFixture, "-h"}}) {
        r = runHost(help);
        EXPECT_EQ(r.status, 0) << help[0];
        EXPECT_EQ(r.out.rfind("usage: lumora-host COMMAND PLUGIN.so [options]\n", 0), 0u) << help[0];
    }
    // Requested help goes to standard output, but with no command the same usage text is an error:
    // it goes to the error stream, with status 2.
    r = runHost({});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err.rfind("usage: lumora-host ", 0), 0u);
}

struct ErrorCase {
    std::vector<std::string> args;
    int status;
    const char* message;  // regular expression for the one line after "lumora-host: "
};

TEST(Errors, EachFailureIsOneClearLineAndAStatus) {
    ScratchDir dir;
    // One text file stands in for a broken library, a broken state and a broken sound file in the
    // cases below.
    writeText(dir.file("notes.txt"), "not audio, not a library\n");
    const std::string text = dir.file("notes.txt");
    const std::vector<std::string> pink = {"--signal", "pink", "--duration", "0.05"};
    // Builds a render that would succeed by itself, so a failure is due to `extra`. Options in
    // `extra` may repeat earlier ones: "--duration -1" is reported although a good duration comes
    // before it.
    auto render = [&](std::vector<std::string> extra) {
        std::vector<std::string> args = {"render", kFixture};
        args.insert(args.end(), pink.begin(), pink.end());
        args.insert(args.end(), extra.begin(), extra.end());
        return args;
    };
    // Status 2 means the command line is wrong, 1 that a file or the plug-in is. The bench cases
    // also fix the order of checks: with "--block 0" the option is reported, not the parameters
    // the fixture lacks, so options are checked first. The messages are patterns, so literal dots,
    // brackets and question marks are escaped.
    const std::vector<ErrorCase> cases = {
        {{"info", dir.file("missing.so")}, 1, "no such file: .*/missing\\.so"},
        {{"info", text}, 1, "cannot load .*notes\\.txt: .*"},
        {{"info", dir.file("")}, 1, ".* is a folder, not a plug-in library"},
        {{"info", NOT_A_PLUGIN_PATH}, 1, ".* is not a VST 2\\.4 plug-in: it exports no VSTPluginMain"},
        {{"info", REFUSING_PLUGIN_PATH}, 1, ".* refused to load: VSTPluginMain returned no effect"},
        {{"info"}, 2, "info needs exactly one plug-in file"},
        {{"info", kFixture, "--bogus"}, 2, "unknown option --bogus"},
        {{"frobnicate", kFixture}, 2, "unknown command 'frobnicate' .*"},
        {{"--versions"}, 2, "unknown command '--versions' .*"},
        {{"bench"}, 2, "bench needs exactly one plug-in file"},
        {{"bench", kFixture}, 1, ".* has no parameter '.*': the bench script drives the Veltra Lumora Equalizer"},
        {{"bench", kFixture, "--block", "0"}, 2, "--block must be 1 to 8192, not 0"},
        {{"bench", kFixture, "--rounds", "two"}, 2, "bad number for --rounds: 'two'"},
        {{"bench", kFixture, "--core", "1023"}, 2, "--core 1023 is not a core this process may run on"},
        {{"bench", kFixture, "--core", "0", "--no-realtime"}, 2, "--core and --no-realtime exclude each other"},
        {{"render", kFixture}, 2, "render needs an input file or --signal .*"},
        {render({"--set", "Volume=3"}), 2, "unknown parameter 'Volume' .*"},
        {render({"--set", "GAIN=3"}), 2, "unknown parameter 'GAIN' \\(did you mean 'Gain'\\?\\)"},
        {render({"--set", "Shape=round"}), 2,
         "--set \"Shape=round\": it takes one of 'Flat', 'Peak' \\(any letter case, a number with or without its unit\\)"},
        {render({"--set", "Gain=loud"}), 2,
         "--set \"Gain=loud\": it does not start with a number; it takes a number in dB, -24\\.0 to \\+24\\.0"},
        {render({"--set", "Gain=30"}), 2, "--set \"Gain=30\": out of range; it takes a number in dB, -24\\.0 to \\+24\\.0"},
        {render({"--set", "Gain"}), 2, "--set expects NAME=VALUE, not 'Gain'"},
        {render({"--set-normalized", "1=1.5"}), 2, "a normalized value must be 0 to 1, not 1\\.5"},
        {render({"--set-normalized", "999=0.5"}), 2, "the parameter index of --set-normalized must be 0 to 199, not 999"},
        {render({"--rate", "4x"}), 2, "bad number for --rate: '4x'"},
        {render({"--block", "0"}), 2, "--block must be 1 to 65536, not 0"},
        {render({"--duration", "-1"}), 2, "--duration must be .*"},
        {render({"--load-state", text}), 1, ".* rejected the state in .*notes\\.txt"},
        {render({"--load-state", dir.file("none.bin")}), 1, "cannot read .*none\\.bin: .*"},
        {render({"--format", "8"}), 2, "unknown sample format '8' .*"},
        {render({"-o", dir.file("no/such/folder/out.wav")}), 1, "cannot write .*: No such file or directory"},
        {{"render", kFixture, text}, 1, "cannot read .*notes\\.txt: .*"},
        {{"render", kFixture, dir.file("missing.wav")}, 1, "cannot read .*missing\\.wav: .*"},
        {{"render", kFixture, "--signal", "chirp"}, 2, "unknown signal 'chirp' .*"},
        {{"render", kFixture, "--signal", "sine:abc"}, 2, "bad number for the sine frequency: 'abc'"},
        {{"response", kFixture, "--method", "chirp"}, 2, "--method must be steps or sweep, not chirp"},
        {{"response", kFixture, "--from", "500", "--to", "100"}, 2, "--to must be .*"},
    };
    for (const auto& c : cases) {
        const auto r = runHost(c.args);
        std::string joined;
        for (const auto& a : c.args) joined += a + " ";
        EXPECT_EQ(r.status, c.status) << joined << "\n" << r.err;
        // Settings echoed before the failure are fine; the failure itself is the last line.
        const auto last = r.err.rfind('\n', r.err.size() - 2);
        const std::string line = r.err.substr(last == std::string::npos ? 0 : last + 1);
        // regex_match needs the whole line to fit, so text before or after the expected message
        // fails too.
        EXPECT_TRUE(std::regex_match(line, std::regex(std::string("lumora-host: ") + c.message + "\n")))
            << joined << "\n" << r.err;
    }
}

}  // namespace
}  // namespace lumora::test
