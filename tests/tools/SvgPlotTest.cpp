/*
 * Checks renderSvg through the markup it returns and fitLevelRange through the limits it leaves in
 * the plot. Drawn lines are read back from the polyline elements, as coordinates for the axis test
 * and as point counts for the phase test. Positions are compared only as differences, so the tests
 * do not depend on where the plot area begins.
 */
#include <gtest/gtest.h>

#include <regex>
#include <sstream>

#include "SvgPlot.h"

namespace lumora {
namespace {

std::vector<std::pair<double, double>> polylinePoints(const std::string& svg) {
    std::smatch match;
    // A failed EXPECT does not stop the helper: match[1] is then empty, no points come back, and
    // the caller's size check ends the test before it indexes them.
    EXPECT_TRUE(std::regex_search(svg, match, std::regex("<polyline[^>]*points=\"([^\"]*)\"")));
    std::vector<std::pair<double, double>> points;
    std::istringstream in(match[1].str());
    std::string pair;
    while (in >> pair) {
        const auto comma = pair.find(',');
        points.emplace_back(std::stod(pair.substr(0, comma)), std::stod(pair.substr(comma + 1)));
    }
    return points;
}

TEST(SvgPlot, FrequencyAxisIsLogarithmicAndLevelAxisLinear) {
    Plot plot;
    plot.title = "Low & <high>";
    plot.fromHz = 20.0;
    plot.toHz = 20000.0;
    plot.minDb = -12.0;
    plot.maxDb = 12.0;
    plot.series.push_back({"gain", "#000", {20.0, 200.0, 2000.0, 20000.0}, {-12.0, 0.0, 6.0, 12.0}});
    const std::string svg = renderSvg(plot);
    const auto p = polylinePoints(svg);
    ASSERT_EQ(p.size(), 4u);
    // Each step is one decade, so a logarithmic axis draws them equally wide.
    EXPECT_NEAR(p[1].first - p[0].first, p[2].first - p[1].first, 0.02);
    EXPECT_NEAR(p[2].first - p[1].first, p[3].first - p[2].first, 0.02);
    // From 0 to 6 dB is a quarter of the 24 dB between first and last point. SVG's y grows
    // downwards, hence lower level minus higher.
    EXPECT_NEAR(p[1].second - p[2].second, (p[0].second - p[3].second) / 4.0, 0.02);
    for (const char* text : {"Frequency (Hz)", "Level (dB)", ">100<", ">1k<", ">10k<", ">-12<", "Low &amp; &lt;high&gt;"}) {
        EXPECT_NE(svg.find(text), std::string::npos) << text;
    }
}

TEST(SvgPlot, LevelRangeCoversTheData) {
    Plot plot;
    plot.series.push_back({"", "#000", {100.0, 1000.0}, {-17.5, 3.0}});
    fitLevelRange(plot, 6.0, 6.0, -60.0);
    // -24 and 6 are multiples of 6 enclosing -17.5 to 3; the nearer -18 is not the expected lower
    // limit.
    EXPECT_EQ(plot.minDb, -24.0);
    EXPECT_EQ(plot.maxDb, 6.0);
    plot.series[0].levels = {-300.0, 0.0};
    fitLevelRange(plot, 6.0, 6.0, -60.0);
    EXPECT_EQ(plot.minDb, -60.0);
}

TEST(SvgPlot, PhaseHasAPanelOfItsOwnAndBreaksWhereItWraps) {
    Plot plot;
    plot.series.push_back({"gain", "#000", {100.0, 1000.0}, {0.0, 1.0}});
    const std::string without = renderSvg(plot);
    // The 358 degree jump from 179 to -179 is the wrap that must split the line.
    plot.phase.push_back({"", "#000", {100.0, 200.0, 400.0, 800.0, 1600.0}, {150.0, 179.0, -179.0, -150.0, -120.0}});
    const std::string svg = renderSvg(plot);
    EXPECT_EQ(without.find("Phase (degrees)"), std::string::npos);
    EXPECT_NE(svg.find("Phase (degrees)"), std::string::npos);
    // The gain's line, then the phase in two runs: 150..179, then -179..-120.
    std::vector<std::size_t> counts;
    const std::regex polyline("<polyline[^>]*points=\"([^\"]*)\"");
    for (std::sregex_iterator it(svg.begin(), svg.end(), polyline), end; it != end; ++it) {
        std::istringstream in((*it)[1].str());
        std::size_t n = 0;
        for (std::string pair; in >> pair;) ++n;
        counts.push_back(n);
    }
    EXPECT_EQ(counts, (std::vector<std::size_t>{2, 2, 3}));
}

}  // namespace
}  // namespace lumora
