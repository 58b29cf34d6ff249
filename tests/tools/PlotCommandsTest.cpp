// The comparing plots against the fixture plug-in: several curves on one
// scale with a legend, the phase against the fixture's filter, the analyser
// display with and without the plug-in, and the analyser's view of a
// response beside the response itself.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <map>
#include <numbers>
#include <regex>

#include "ToolTestSupport.h"
#include "engine/CurveComputation.h"

using namespace veltra;

namespace lumora::test {
namespace {

// The build passes this path in as a macro.
const std::string kFixture = FIXTURE_PLUGIN_PATH;

// The fixture's peaking filter (1 kHz, Q 1, bilinear transform) at
// `frequency`, written from the textbook design.
std::complex<double> peaking(double frequency, double gainDb, double rate) {
    // Half of the gain in dB, as a factor: the numerator is widened by it and the denominator
    // narrowed.
    const double a = std::pow(10.0, gainDb / 40.0);
    const double w0 = 2.0 * std::numbers::pi * 1000.0 / rate;
    const double alpha = std::sin(w0) / 2.0;
    const std::complex<double> z = std::polar(1.0, -2.0 * std::numbers::pi * frequency / rate);
    const auto num = (1.0 + alpha * a) - 2.0 * std::cos(w0) * z + (1.0 - alpha * a) * z * z;
    const auto den = (1.0 + alpha / a) - 2.0 * std::cos(w0) * z + (1.0 - alpha / a) * z * z;
    // The ratio stays complex so that callers can take the gain from std::abs and the phase from
    // std::arg. At 1 kHz it is the real number a * a, so the phase there is zero.
    return num / den;
}

// The frequency in Hz of analyser point j, from 0 to 95, with 9.5 points to the octave. It has to
// match the plug-in's own spacing, because the tests compare the two point by point.
double curvePoint(int j) { return 20.0 * std::pow(2.0, 2.0 * j / 19.0); }

// The level-axis labels of the upper panel (text at the left edge) and the
// polylines, each as (x, y) pixel pairs.
struct SvgShapes {
    std::map<double, double> levelAt;  // label value -> pixel row
    // In the order in which the polylines stand in the file.
    std::vector<std::vector<std::pair<double, double>>> lines;
    // The content of each text element, whether title, legend or axis label.
    std::vector<std::string> texts;
};

// Reads the plot with regular expressions, not an XML parser, so it depends on how the attributes
// are written and ordered. A change there leaves these lists empty instead of raising an error,
// which is why the tests check their sizes.
SvgShapes shapes(const std::string& svg) {
    SvgShapes s;
    // The fixed x position and the right alignment tell level labels from other text.
    const std::regex label("<text x=\"72\\.00\" y=\"([-0-9.]+)\" text-anchor=\"end\">([-0-9.]+)</text>");
    for (std::sregex_iterator it(svg.begin(), svg.end(), label), end; it != end; ++it) {
        // Labels sit 4 pixels under their grid line; the first panel's come first.
        const double value = std::stod((*it)[2].str());
        // The first row seen for a value wins, so a 0 in a phase panel further down cannot replace
        // the 0 dB row of the gain panel.
        if (s.levelAt.count(value) == 0) s.levelAt[value] = std::stod((*it)[1].str()) - 4.0;
    }
    const std::regex line("<polyline[^>]*points=\"([^\"]*)\"");
    for (std::sregex_iterator it(svg.begin(), svg.end(), line), end; it != end; ++it) {
        std::vector<std::pair<double, double>> points;
        // The attribute holds "x,y" pairs separated by white space, so the stream splits off one
        // pair at a time and the comma splits the pair.
        std::istringstream in((*it)[1].str());
        std::string pair;
        while (in >> pair) {
            const auto comma = pair.find(',');
            points.emplace_back(std::stod(pair.substr(0, comma)), std::stod(pair.substr(comma + 1)));
        }
        s.lines.push_back(points);
    }
    // The text is taken as it is written in the file; character entities are not decoded.
    const std::regex text("<text[^>]*>([^<]*)</text>");
    for (std::sregex_iterator it(svg.begin(), svg.end(), text), end; it != end; ++it) s.texts.push_back((*it)[1].str());
    return s;
}

// Compares whole texts, not parts of them: "cut" has to have a legend entry of its own and is not
// satisfied by "cut, then boost".
bool hasText(const SvgShapes& s, const std::string& text) {
    return std::find(s.texts.begin(), s.texts.end(), text) != s.texts.end();
}

TEST(ResponseCurves, SeveralSettingsShareOneScaleAndTheLegendNamesEach) {
    ScratchDir dir;
    // The setting before the first --curve is common; each curve's own come after its name.
    const auto r = runHost({"response", kFixture, "--rate", "16000", "--points", "5", "--to", "7000", "--set",
                            "Gain=3", "--curve", "common gain", "--curve", "cut, then boost", "--set", "Gain=-9",
                            "--set", "Gain=+10", "--curve", "cut", "--set", "Gain=-18", "--table", dir.file("r.csv"),
                            "--plot", dir.file("r.svg")});
    ASSERT_EQ(r.status, 0) << r.err;
    // The common setting is applied first and the curve's own follow in order, so the last one
    // counts: 3, then -9, then +10 dB.
    EXPECT_NE(r.err.find("curve cut, then boost:\nGain = +3.0 dB\nGain = -9.0 dB\nGain = +10.0 dB\n"),
              std::string::npos)
        << r.err;

    const auto rows = readCsv(readText(dir.file("r.csv")));
    // One header, then five points for each of the three curves in a single table.
    ASSERT_EQ(rows.size(), 1u + 3u * 5u);
    EXPECT_EQ(rows[0], (std::vector<std::string>{"curve", "frequency_hz", "left_db", "right_db"}));
    // The key with the stray quote is what is left of "cut, then boost" once the reader splits it
    // at its comma. An unexpected name makes at() throw and fails the test.
    const std::map<std::string, double> gains = {{"common gain", 3.0}, {"\"cut", 10.0}, {"cut", -18.0}};
    for (std::size_t i = 1; i < rows.size(); ++i) {
        // A name with a comma is quoted, so the simple reader splits it.
        const double expected = gains.at(rows[i][0]);
        // Counted from the end because the split name adds a column: the last field is the right
        // channel, the one before it the left.
        EXPECT_NEAR(std::stod(rows[i].end()[-2]), expected, 0.005) << i;
    }

    const auto svg = shapes(readText(dir.file("r.svg")));
    for (const char* name : {"common gain", "cut, then boost", "cut"}) EXPECT_TRUE(hasText(svg, name)) << name;
    ASSERT_EQ(svg.lines.size(), 3u);
    ASSERT_GE(svg.levelAt.size(), 2u);
    // Every curve read back through the one level axis gives its own gain.
    const auto [lowDb, lowY] = *svg.levelAt.begin();
    // The map is sorted by label value, so its two ends are the lowest and highest labels on the
    // axis.
    const auto [highDb, highY] = *svg.levelAt.rbegin();
    EXPECT_LE(lowDb, -18.0);
    EXPECT_GE(highDb, 10.0);
    // In command-line order, which is also the order the curves are expected to be drawn in.
    const double expected[] = {3.0, 10.0, -18.0};
    for (std::size_t c = 0; c < 3; ++c) {
        for (const auto& [x, y] : svg.lines[c]) {
            // Linear interpolation between the two outer labels. With -20 dB at row 400 and +20 dB
            // at row 100, row 175 gives -20 + 0.75 * 40 = 10 dB. Rows count downwards, but the
            // sign cancels in the quotient.
            EXPECT_NEAR(lowDb + (y - lowY) / (highY - lowY) * (highDb - lowDb), expected[c], 0.05) << c << " " << x;
        }
    }
}

TEST(ResponseCurves, TwoCurvesWithOneNameAndAnEmptyNameAreRefused) {
    auto r = runHost({"response", kFixture, "--points", "2", "--curve", "a", "--curve", "a"});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "lumora-host: two curves are named 'a'\n");
    // The form with '=' is how an empty value reaches the option.
    r = runHost({"response", kFixture, "--points", "2", "--curve="});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "lumora-host: --curve needs a name for the legend\n");
    // A duration is refused here, while the analyser comparison below passes one along with
    // --analyser.
    r = runHost({"response", kFixture, "--points", "2", "--duration", "1"});
    EXPECT_EQ(r.status, 2);
}

// The parameter is the measuring method, and both methods are held to the same tolerance.
class ResponsePhase : public ::testing::TestWithParam<const char*> {};

TEST_P(ResponsePhase, MatchesThePeakingFiltersPhase) {
    ScratchDir dir;
    const auto r = runHost({"response", kFixture, "--method", GetParam(), "--phase", "--set", "Shape=Peak", "--set",
                            "Gain=12", "--points", "25", "--rate", "16000", "--to", "7000", "--table",
                            dir.file("r.csv"), "--plot", dir.file("r.svg")});
    ASSERT_EQ(r.status, 0) << r.err;
    const auto rows = readCsv(readText(dir.file("r.csv")));
    ASSERT_EQ(rows.size(), 26u);
    EXPECT_EQ(rows[0], (std::vector<std::string>{"frequency_hz", "left_db", "right_db", "left_phase_deg",
                                                 "right_phase_deg"}));
    double largest = 0.0;
    for (std::size_t i = 1; i < rows.size(); ++i) {
        const double f = std::stod(rows[i][0]);
        // std::arg gives radians between -pi and pi. This filter stays far inside that range, so
        // no unwrapping is needed.
        const double expected = std::arg(peaking(f, 12.0, 16000.0)) * 180.0 / std::numbers::pi;
        // Kept to show that the comparison has something to find. A 12 dB peak turns the phase by
        // up to about 37 degrees; if the chosen points missed that region, a table of zeros could
        // nearly pass.
        largest = std::max(largest, std::fabs(expected));
        EXPECT_NEAR(std::stod(rows[i][3]), expected, 0.1) << f;
        EXPECT_NEAR(std::stod(rows[i][4]), expected, 0.1) << f;
    }
    EXPECT_GT(largest, 30.0);  // the filter turns the phase well away from zero
    const auto svg = shapes(readText(dir.file("r.svg")));
    EXPECT_TRUE(hasText(svg, "Phase (degrees)"));
    EXPECT_TRUE(hasText(svg, "Tools Fixture: magnitude and phase response"));
    EXPECT_EQ(svg.lines.size(), 2u);  // the gain and, in its own panel, the phase
}

INSTANTIATE_TEST_SUITE_P(, ResponsePhase, ::testing::Values("steps", "sweep"));

TEST(AnalyserDry, DrawsTheOutputAndTheInputWithThePlugInOff) {
    ScratchDir dir;
    // With --dry the display is read twice, once with the settings given and once with the
    // plug-in's Power off.
    const auto r = runHost({"analyser", kFixture, "--dry", "--duration", "0.2", "--set", "Gain=6", "--table",
                            dir.file("a.csv"), "--plot", dir.file("a.svg")});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("dry: Power = Off\n"), std::string::npos) << r.err;
    const auto rows = readCsv(readText(dir.file("a.csv")));
    ASSERT_EQ(rows.size(), 1u + 96u + 2u);
    EXPECT_EQ(rows[0], (std::vector<std::string>{"point", "frequency_hz", "level_db", "display", "dry_level_db",
                                                 "wet_minus_dry_db"}));
    for (int j = 0; j < 96; ++j) {
        const auto& row = rows[std::size_t(j + 1)];
        // The fixture adds its gain to the fixed curve, so the wet level starts at -60 + 6 = -54
        // dB, while the dry level keeps the bare curve and the difference is 6 dB at every point.
        EXPECT_NEAR(std::stod(row[2]), -54.0 + 0.25 * j, 1e-4) << j;
        EXPECT_NEAR(std::stod(row[4]), -60.0 + 0.25 * j, 1e-4) << j;
        EXPECT_NEAR(std::stod(row[5]), 6.0, 1e-4) << j;
    }
    const auto svg = shapes(readText(dir.file("a.svg")));
    // The limits of the mean are analyser points themselves: point 23 lies at 107 Hz and point 85
    // at 9.87 kHz.
    for (const char* name : {"output (wet)", "input (dry: Power off)", "mean level, 107 Hz to 9.87 kHz"}) {
        EXPECT_TRUE(hasText(svg, name)) << name;
    }
    // The tilt, stated in plain words, from the plug-in's own constant.
    char tilt[64];
    std::snprintf(tilt, sizeof tilt, "the curve is tilted by %+.1f dB per octave around 1 kHz",
                  CurveComputation::kTiltDbPerOctave);
    const std::string svgText = readText(dir.file("a.svg"));
    EXPECT_NE(svgText.find(tilt), std::string::npos);
    // Pink noise falls 3 dB per octave against white, hence the two figures. They are written out
    // here, so a change of the tilt constant has to be carried over by hand.
    EXPECT_NE(svgText.find("white noise rises 4.5 dB per octave, pink noise 1.5 dB"), std::string::npos);
    EXPECT_EQ(svgText.find("page B"), std::string::npos);
}

TEST(ResponseAnalyser, TheAnalysersWetMinusDryIsComparedWithTheResponseAtItsPoints) {
    ScratchDir dir;
    const auto r = runHost({"response", kFixture, "--analyser", "--duration", "0.2", "--set", "Shape=Peak",
                            "--set", "Gain=9", "--points", "9", "--rate", "16000", "--to", "7000", "--table",
                            dir.file("r.csv"), "--plot", dir.file("r.svg")});
    ASSERT_EQ(r.status, 0) << r.err;
    // The fixture draws its filter's exact gain, so only the measurement differs;
    // the points above 0.45 times the rate are not measured.
    int carried = 0;
    while (curvePoint(carried) <= 16000.0 * 0.45) ++carried;
    // The three captures are the largest difference, the rms difference and the number of points
    // compared.
    const std::regex agreement("the analyser's wet minus dry is within ([0-9.]+) dB of the response \\(([0-9.]+) dB "
                               "rms\\) over ([0-9]+) of its 96 points\n");
    std::smatch m;
    ASSERT_TRUE(std::regex_search(r.out, m, agreement)) << r.out;
    EXPECT_LT(std::stod(m[1].str()), 0.02);
    // The limit is 7200 Hz. Point 80 at 6855 Hz is the last one under it and point 81 at 7374 Hz
    // is over, so 81 points are compared.
    EXPECT_EQ(std::stoi(m[3].str()), carried);

    const auto rows = readCsv(readText(dir.file("r.csv")));
    // Two tables in one file: a header and 9 response rows, a separating row, then a second header
    // at row 11 and the 96 analyser points from row 12.
    ASSERT_EQ(rows.size(), 1u + 9u + 1u + 1u + 96u);
    EXPECT_EQ(rows[11], (std::vector<std::string>{"analyser_point_hz", "wet_minus_dry_db", "response_db"}));
    for (int j = 0; j < 96; ++j) {
        const auto& row = rows[std::size_t(12 + j)];
        // The formula repeats with the sample rate, so it has a value even for points above 8 kHz,
        // and the fixture's display is expected to agree there too.
        const double expected = 20.0 * std::log10(std::abs(peaking(curvePoint(j), 9.0, 16000.0)));
        EXPECT_NEAR(std::stod(row[0]), curvePoint(j), 0.01);
        EXPECT_NEAR(std::stod(row[1]), expected, 1e-3) << j;
        if (j < carried) {
            EXPECT_NEAR(std::stod(row[2]), expected, 0.02) << j;
        } else {
            // A point that was not measured has an empty field, not a zero, which would read as a
            // real 0 dB.
            EXPECT_EQ(row[2], "") << j;
        }
    }
    const auto svg = shapes(readText(dir.file("r.svg")));
    EXPECT_TRUE(hasText(svg, "left and right"));
    EXPECT_TRUE(hasText(svg, "analyser"));
}

}  // namespace
}  // namespace lumora::test
