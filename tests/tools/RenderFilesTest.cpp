// render and its files, on the fixture plug-in at 0 dB (it then hands the
// input through exactly) or at a known gain: the input never overwritten,
// its sample format kept, dither and clipping measured, damaged inputs
// named, and WAV on standard output.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <regex>

#include "AudioFile.h"
#include "OutputFiles.h"
#include "ToolTestSupport.h"

namespace lumora::test {
namespace {

// The build passes this path in as a macro that must expand to a string literal. It is the plug-in
// argument of the runs below, and in one case also the forbidden output target.
const std::string kFixture = FIXTURE_PLUGIN_PATH;

// Both vectors have the same length, one entry per frame; readStereo sizes them from the file's
// frame count.
struct Stereo {
    std::vector<float> left, right;
};

// Reads the whole file in one call. The vectors must be at full size first, because the reader
// gets bare pointers. A short read is recorded as a failure but does not stop the calling test, so
// later checks still run on what came back. A mono file fills both sides.
Stereo readStereo(const std::string& path) {
    AudioReader reader(path);
    Stereo s{std::vector<float>(std::size_t(reader.frames())), std::vector<float>(std::size_t(reader.frames()))};
    EXPECT_EQ(reader.read(s.left.data(), s.right.data(), int(s.left.size())), int(s.left.size()));
    return s;
}

// Writes a mono file at 48000 Hz. Dither is off so that a PCM input is the plain conversion of its
// samples and comes out the same on every run; any dither a test measures then comes from the
// tool.
void writeFile(const std::string& path, const std::vector<float>& samples, SampleFormat format) {
    AudioWriter writer(path, 48000.0, 1, format, true, Dither::Off);
    // The writer takes an array of channel pointers, so even a single channel needs this
    // one-element array.
    const float* channels[] = {samples.data()};
    writer.write(channels, int(samples.size()));
    // Closed before returning, since callers hand the path straight to another process or cut the
    // file to a computed length.
    writer.close();
}

// The 48000 here has to match the rate in writeFile, or the frequency in the file would be off.
// The default 997 shares no factor with 48000, so the wave repeats only after 48000 samples and
// its samples fall on many different levels.
std::vector<float> sine(std::size_t n, double amplitude, double frequency = 997.0) {
    std::vector<float> x(n);
    for (std::size_t i = 0; i < n; ++i) {
        x[i] = float(amplitude * std::sin(2.0 * std::numbers::pi * frequency * double(i) / 48000.0));
    }
    return x;
}

// Names the input by its own path, a path with a dot, a symbolic link and a hard link, then checks
// that each run is refused with status 2. The plug-in library, and one path given for two outputs,
// are refused in the same way.
TEST(RenderFiles, NeverWritesWhatItReads) {
    ScratchDir dir;
    const std::string input = dir.file("in.wav");
    writeFile(input, sine(4800, 0.5), SampleFormat::Pcm16);
    const auto before = readBinaryFile(input);
    std::filesystem::create_symlink(input, dir.file("link.wav"));
    std::filesystem::create_hard_link(input, dir.file("hard.wav"));
    // Each pair holds the extra arguments and a regular expression for the message, hence the
    // escaped dots. The path sits at index 1 of the arguments, which is what the failure text
    // prints.
    const std::pair<std::vector<std::string>, const char*> cases[] = {
        {{"-o", input}, "the output .*in\\.wav is the input file .*in\\.wav; write to another file"},
        {{"-o", dir.file("./in.wav")}, "the output .* is the input file .*"},
        {{"-o", dir.file("link.wav")}, "the output .*link\\.wav is the input file .*in\\.wav; .*"},
        {{"-o", dir.file("hard.wav")}, "the output .*hard\\.wav is the input file .*"},
        {{"--save-state", dir.file("link.wav")}, "the --save-state file .*link\\.wav is the input file .*"},
        {{"-o", kFixture}, "the output .* is the plug-in library"},
        {{"-o", dir.file("o.wav"), "--save-state", dir.file("o.wav")},
         "the output and the --save-state file are the same file"},
    };
    for (const auto& [extra, message] : cases) {
        // With --force, a refusal cannot merely mean that the file already exists. Gain=6 makes
        // the rendered audio differ from the input, so an overwrite would show in the byte
        // comparison after the loop.
        std::vector<std::string> args = {"render", kFixture, input, "--force", "--set", "Gain=6"};
        args.insert(args.end(), extra.begin(), extra.end());
        const auto r = runHost(args);
        EXPECT_EQ(r.status, 2) << extra[1];
        // The closing newline and end anchor make this the last thing on stderr, while the search
        // leaves room for lines before it.
        EXPECT_TRUE(std::regex_search(r.err, std::regex(std::string("lumora-host: ") + message + "\n$"))) << r.err;
    }
    // One comparison after the loop covers all the refused runs, since none of them may have
    // touched the bytes.
    EXPECT_EQ(readBinaryFile(input), before);
    // A file replaced with --force is replaced whole, through a temporary
    // file beside it that does not outlive the run; a link stays a link.
    writeFile(dir.file("target.wav"), sine(10, 0.1), SampleFormat::Pcm16);
    // The target starts with 10 frames and the input has 4800, so the length alone tells whether
    // the file behind the link was replaced.
    std::filesystem::create_symlink(dir.file("target.wav"), dir.file("out-link.wav"));
    ASSERT_EQ(runHost({"render", kFixture, input, "-o", dir.file("out-link.wav"), "--force"}).status, 0);
    EXPECT_TRUE(std::filesystem::is_symlink(dir.file("out-link.wav")));
    EXPECT_EQ(readStereo(dir.file("target.wav")).left.size(), 4800u);
    // An empty name gives the scratch folder itself. The scan comes last so that it also catches
    // temporary files left by the refused runs above.
    for (const auto& entry : std::filesystem::directory_iterator(dir.file(""))) {
        EXPECT_EQ(entry.path().filename().string().find(".partial-"), std::string::npos) << entry.path();
    }
}

TEST(RenderFiles, KeepsTheInputsSampleFormatUnlessToldOtherwise) {
    ScratchDir dir;
    const std::pair<SampleFormat, const char*> formats[] = {{SampleFormat::Pcm16, "16-bit PCM"},
                                                             {SampleFormat::Pcm24, "24-bit PCM"},
                                                             {SampleFormat::Pcm32, "32-bit PCM"},
                                                             {SampleFormat::Float32, "32-bit float"}};
    // The same two file names are reused for each format, which is why the renders need --force.
    for (const auto& [format, name] : formats) {
        writeFile(dir.file("in.wav"), sine(480, 0.25), format);
        auto r = runHost({"render", kFixture, dir.file("in.wav"), "-o", dir.file("out.wav"), "--force"});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(AudioReader(dir.file("out.wav")).sampleFormat(), format) << name;
        // The report mentions dither for the 16-bit and 24-bit files but not for 32-bit PCM or
        // float.
        const bool dithered = format == SampleFormat::Pcm16 || format == SampleFormat::Pcm24;
        // Builds, for example, "(16-bit PCM, the input's, TPDF dither)" or "(32-bit float, the
        // input's)". The closing bracket is part of the text, so an unexpected dither remark would
        // break the match.
        EXPECT_NE(r.out.find(std::string("(") + name + ", the input's" + (dithered ? ", TPDF dither)" : ")")),
                  std::string::npos)
            << r.out;
        // With --format given, the words "the input's" must disappear, even in the round where the
        // input is 24-bit already.
        r = runHost({"render", kFixture, dir.file("in.wav"), "-o", dir.file("out.wav"), "--force", "--format", "24"});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(AudioReader(dir.file("out.wav")).sampleFormat(), SampleFormat::Pcm24) << name;
        EXPECT_NE(r.out.find("(24-bit PCM, TPDF dither)"), std::string::npos) << r.out;
    }
    // A generated signal has no format of its own: float.
    const auto r = runHost({"render", kFixture, "--signal", "pink", "--duration", "0.01", "-o", dir.file("g.wav"),
                            "--force"});
    EXPECT_NE(r.out.find("written: " + dir.file("g.wav") + " (32-bit float)\n"), std::string::npos) << r.out;
}

// Mean, rms and largest are in 16-bit steps; correlation has no unit and lies between -1 and 1.
struct ErrorStatistics {
    double mean, rms, largest, correlation;
};

// The 16-bit file's error against the float it was made from, in steps.
ErrorStatistics quantizationError(const std::vector<float>& exact, const std::vector<float>& written) {
    // The written vector must be at least as long as the exact one, whose size drives the loop.
    // Empty input, a silent signal or a file without any error would divide zero by zero, so
    // callers pass a real signal that does get quantized.
    double sum = 0, squares = 0, largest = 0, cross = 0, power = 0;
    for (std::size_t i = 0; i < exact.size(); ++i) {
        // A 16-bit step is 1/32768 of full scale, so a difference of 1/65536 becomes 0.5 steps.
        const double e = (double(written[i]) - double(exact[i])) * 32768.0;
        sum += e;
        squares += e * e;
        largest = std::max(largest, std::fabs(e));
        cross += e * exact[i];
        power += double(exact[i]) * exact[i];
    }
    const double n = double(exact.size());
    // The correlation does not subtract the means. That is adequate here because the sine averages
    // to about zero and the test checks separately that the mean error is near zero.
    return {sum / n, std::sqrt(squares / n), largest, cross / std::sqrt(power * squares)};
}

TEST(RenderFiles, DithersWhenItShortensTheWordUnlessToldNot) {
    ScratchDir dir;
    // A float input at 0 dB gain: the 16-bit file differs from it only by
    // the quantization. Rounding alone: error within half a step, RMS
    // sqrt(1/12) = 0.289 steps. With TPDF dither of one step each way: RMS
    // sqrt(1/12 + 2/12) = 0.5, never beyond 1.5 steps, and unrelated to the
    // signal.
    const auto input = sine(96000, 0.3, 441.0);
    writeFile(dir.file("in.wav"), input, SampleFormat::Float32);
    for (const bool dither : {true, false}) {
        std::vector<std::string> args = {"render", kFixture, dir.file("in.wav"), "-o", dir.file("out.wav"), "--force",
                                         "--format", "16", "--set", "Gain=0"};
        if (!dither) args.push_back("--no-dither");
        const auto r = runHost(args);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.out.find(dither ? "(16-bit PCM, TPDF dither)" : "(16-bit PCM, no dither)"), std::string::npos);
        // The input is mono, so the left channel is enough.
        const auto e = quantizationError(input, readStereo(dir.file("out.wav")).left);
        EXPECT_NEAR(e.mean, 0.0, 0.01) << dither;
        // The tolerance of 0.01 is far smaller than the gap between 0.5 and 0.289, so a run with
        // the wrong dither setting cannot pass.
        EXPECT_NEAR(e.rms, dither ? 0.5 : std::sqrt(1.0 / 12.0), 0.01) << dither;
        EXPECT_LE(e.largest, dither ? 1.5 : 0.5) << dither;
        // Without dither the rounding error is a fixed function of the sample value, so no limit
        // on its correlation is asserted.
        if (dither) {
            EXPECT_LT(std::fabs(e.correlation), 0.01);
        }
    }
    // Silence stays silence without dither; with it, one step either way a
    // quarter of the time (the triangle's tails beyond half a step).
    for (const bool dither : {true, false}) {
        std::vector<std::string> args = {"render", kFixture, "--signal", "silence", "--duration", "1", "-o",
                                         dir.file("s.wav"), "--force", "--format", "16", "--set", "Gain=0"};
        if (!dither) args.push_back("--no-dither");
        ASSERT_EQ(runHost(args).status, 0);
        const auto s = readStereo(dir.file("s.wav"));
        std::size_t up = 0, down = 0, beyond = 0;
        for (const auto* channel : {&s.left, &s.right}) {
            for (const float x : *channel) {
                // Turns the sample back into its whole 16-bit step; rounding absorbs any tiny
                // error from the conversion.
                const long step = std::lround(double(x) * 32768.0);
                up += step == 1;
                down += step == -1;
                beyond += std::labs(step) > 1;
            }
        }
        // Both channels are counted, hence twice the frame count. The chance of the triangle
        // passing half a step on one side is 0.5 * 0.5 / 2 = 0.125, and as dither stays within one
        // step, nothing may round to two.
        const double n = 2.0 * double(s.left.size());
        EXPECT_EQ(beyond, 0u);
        EXPECT_NEAR(double(up) / n, dither ? 0.125 : 0.0, 0.005) << dither;
        EXPECT_NEAR(double(down) / n, dither ? 0.125 : 0.0, 0.005) << dither;
    }
}

TEST(RenderFiles, CountsAndReportsClippedSamples) {
    ScratchDir dir;
    const auto input = sine(48000, 0.5, 60.0);
    writeFile(dir.file("in.wav"), input, SampleFormat::Pcm16);
    // Read back from the file so that the prediction starts from the 16-bit values the tool will
    // see, not from the unrounded sine.
    const auto exact = readStereo(dir.file("in.wav")).left;
    // +12 dB: every sample whose boosted value is beyond the last step clips.
    const double gain = std::pow(10.0, 12.0 / 20.0);
    long expected = 0;
    double peak = 0;
    for (const float x : exact) {
        // 32767.5 is the point above which a value would round to 32768, one more than 16-bit PCM
        // can hold. The magnitude is compared, so the same limit counts for negative samples.
        expected += std::fabs(double(x) * gain * 32768.0) > 32767.5;
        // Narrowed to float before the comparison, because the peak to match is that of float
        // samples. Here 0.5 at +12 dB gives "+5.98 dBFS".
        peak = std::max(peak, std::fabs(double(float(double(x) * gain))));
    }
    // Guards the test itself: with few or no clipped samples the count below would prove little.
    // About two thirds of this sine lies beyond the limit.
    ASSERT_GT(expected, 10000);
    char peakText[32];
    std::snprintf(peakText, sizeof peakText, "%+.2f dBFS", 20.0 * std::log10(peak));
    const auto r = runHost({"render", kFixture, dir.file("in.wav"), "-o", dir.file("out.wav"), "--set", "Gain=12"});
    ASSERT_EQ(r.status, 0) << r.err;
    // The mono input is rendered as two channels, so the count doubles and the total is 2 * 48000
    // = 96000.
    EXPECT_NE(r.err.find("warning: " + std::to_string(2 * expected) +
                         " of 96000 samples clipped at the 16-bit PCM file's full scale (output peak " + peakText +
                         "): lower the gain, or write --format float\n"),
              std::string::npos)
        << r.err;
    const auto out = readStereo(dir.file("out.wav")).left;
    // The positive end of 16-bit PCM is one step short of 1.0, while the negative end reaches -1.0
    // exactly. A sample that wrapped round instead of clipping could not satisfy both extremes and
    // the count above.
    EXPECT_EQ(*std::max_element(out.begin(), out.end()), 32767.0f / 32768.0f);
    EXPECT_EQ(*std::min_element(out.begin(), out.end()), -1.0f);
    // A float file keeps them and says so; 0 dB has nothing to say.
    auto f = runHost({"render", kFixture, dir.file("in.wav"), "-o", dir.file("f.wav"), "--format", "float", "--set",
                      "Gain=12"});
    EXPECT_NE(f.err.find(std::to_string(2 * expected) + " of 96000 samples are over full scale (output peak " +
                         peakText + "): the float file keeps them"),
              std::string::npos)
        << f.err;
    // The input peaks at 0.5, so at 0 dB nothing comes near full scale and no warning is due.
    f = runHost({"render", kFixture, dir.file("in.wav"), "-o", dir.file("z.wav"), "--set", "Gain=0"});
    EXPECT_EQ(f.err.find("warning"), std::string::npos) << f.err;
}

TEST(RenderFiles, NamesATruncatedInput) {
    ScratchDir dir;
    writeFile(dir.file("in.wav"), sine(48000, 0.25), SampleFormat::Pcm16);
    // Mono 16-bit after a 44-byte header: keep 27360 frames of 48000.
    std::filesystem::resize_file(dir.file("in.wav"), 44 + 2 * 27360);
    const auto r = runHost({"render", kFixture, dir.file("in.wav")});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("warning: " + dir.file("in.wav") +
                         " is truncated: its header promises 48000 frames (1.000 s), it holds 27360 (0.570 s)\n"),
              std::string::npos)
        << r.err;
    // The report has to use the frames really present, not the number in the header.
    EXPECT_NE(r.out.find(", 27360 frames (0.570 s)"), std::string::npos);
    // The counter-check: an intact file, here with 3-byte samples, must not be called truncated.
    writeFile(dir.file("whole.wav"), sine(480, 0.25), SampleFormat::Pcm24);
    EXPECT_EQ(runHost({"render", kFixture, dir.file("whole.wav")}).err.find("warning"), std::string::npos);
}

TEST(RenderFiles, NamesSamplesThatAreNotFinite) {
    ScratchDir dir;
    auto input = sine(1000, 0.25);
    // Float32 is needed for this file, since integer PCM cannot store NaN or infinity. Index 10 is
    // the frame named in the warning, so frames count from 0 there while channels count from 1.
    input[10] = NAN;
    input[700] = INFINITY;
    writeFile(dir.file("some.wav"), input, SampleFormat::Float32);
    auto r = runHost({"render", kFixture, dir.file("some.wav"), "--set", "Gain=0"});
    // Mono is read as two channels, so each bad sample counts twice.
    EXPECT_TRUE(std::regex_search(r.out, std::regex("\nin: +L peak -12\\.04 dBFS, .* \\(4 samples not finite\\)\n")))
        << r.out;
    EXPECT_NE(r.err.find("warning: the input has 4 samples that are not finite numbers (first at frame 10, channel "
                         "1)\n"),
              std::string::npos)
        << r.err;
    // 500 bad frames on two channels make the 1000 in the message. With no finite sample left the
    // run ends with status 1, whereas a few bad ones bring a warning and the render goes on.
    writeFile(dir.file("none.wav"), std::vector<float>(500, NAN), SampleFormat::Float32);
    r = runHost({"render", kFixture, dir.file("none.wav")});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(std::regex_search(r.err, std::regex("lumora-host: the input holds only samples that are not finite "
                                                    "numbers \\(1000\\): there is nothing to render\n$")))
        << r.err;
}

TEST(RenderFiles, WritesWavToStandardOutput) {
    ScratchDir dir;
    writeFile(dir.file("in.wav"), sine(4800, 0.25), SampleFormat::Pcm24);
    const auto piped = runHost({"render", kFixture, dir.file("in.wav"), "-o", "-", "--set", "Gain=-6"});
    ASSERT_EQ(piped.status, 0) << piped.err;
    // The audio alone on standard output, the report with the notes.
    ASSERT_GT(piped.out.size(), 44u);
    EXPECT_EQ(piped.out.compare(0, 4, "RIFF"), 0);
    // The RIFF size leaves out the 8 bytes of its own tag and size field. Output to a pipe cannot
    // be patched afterwards, so this shows the size was right as sent. The copy takes the
    // little-endian field as it stands, so the host must be little-endian too.
    std::uint32_t riffSize;
    std::memcpy(&riffSize, piped.out.data() + 4, 4);
    EXPECT_EQ(riffSize + 8u, piped.out.size());
    EXPECT_NE(piped.err.find("written: standard output (24-bit PCM, the input's, TPDF dither)\n"), std::string::npos);
    // Saved to a file so that readStereo can open it; the bytes must go through unchanged.
    writeText(dir.file("piped.wav"), piped.out);
    ASSERT_EQ(runHost({"render", kFixture, dir.file("in.wav"), "-o", dir.file("file.wav"), "--set", "Gain=-6"}).status,
              0);
    // The comparison is exact although both outputs are dithered to 24 bits, so it also requires
    // the dither noise to repeat from run to run.
    const auto a = readStereo(dir.file("piped.wav")), b = readStereo(dir.file("file.wav"));
    EXPECT_EQ(a.left.size(), 4800u);
    EXPECT_EQ(a.left, b.left);
    EXPECT_EQ(a.right, b.right);
}

TEST(RenderFiles, StateFromAFolderOrAMissingFileIsNamedPlainly) {
    ScratchDir dir;
    // An empty name makes this the path of the scratch folder. Opening a folder can succeed on
    // some systems and fail only on reading, so the message has to name the cause.
    auto r = runHost({"info", kFixture, "--load-state", dir.file("")});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(std::regex_match(r.err, std::regex("lumora-host: cannot read .*: it is a folder, not a file\n"))) << r.err;
    r = runHost({"info", kFixture, "--load-state", dir.file("nothing.bin")});
    // Compared as a whole string, so nothing else may appear on stderr. The end of the message is
    // the system's own text for a missing file.
    EXPECT_EQ(r.err, "lumora-host: cannot read " + dir.file("nothing.bin") + ": No such file or directory\n");
}

}  // namespace
}  // namespace lumora::test
