// Click-free changes, measured the way a listener hears a click: a sine goes
// through the section while a control jumps, and no output step may be larger
// than the steps a sine of the output's own level can make. A sine of
// amplitude A at f moves at most 2 A sin(pi f / fs) per frame; A is taken as
// the output's peak within one period either side, so a level that glides up
// or down (a peak sweeping across the sine) scores about 1 and a
// discontinuity scores far above.
#include "dsp/digital/DigitalSection.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "DigitalTestSupport.h"

using namespace veltra;

namespace {

constexpr double kRate = 48000.0;
constexpr std::size_t kSettle = 48000;  // 1 s before and after the change

// The largest score any change may reach. The worst measured is 1.03 (a peak
// sweeping across the sine); the High Cut switched in without its fade scores
// 43.
constexpr double kClickBound = 1.1;

struct ClickCase {
    const char* name;
    ParameterSnapshot before;
    ParameterSnapshot after;
    double sineHz;
};

std::vector<ClickCase> clickCases() {
    std::vector<ClickCase> cases;
    auto add = [&](const char* name, double sineHz, auto edit) {
        ClickCase c{name, ParameterSnapshot{}, ParameterSnapshot{}, sineHz};
        edit(c.before, c.after);
        cases.push_back(c);
    };
    add("Lo-Mid gain -16 to +16", 400.0, [](ParameterSnapshot& b, ParameterSnapshot& a) {
        b.bands[DigitalBand::LoMid].gainDb = -16.0;
        a.bands[DigitalBand::LoMid].gainDb = 16.0;
    });
    add("Lo-Mid gain +16 to -16", 400.0, [](ParameterSnapshot& b, ParameterSnapshot& a) {
        b.bands[DigitalBand::LoMid].gainDb = 16.0;
        a.bands[DigitalBand::LoMid].gainDb = -16.0;
    });
    add("High Shelf gain -16 to +16", 5000.0, [](ParameterSnapshot& b, ParameterSnapshot& a) {
        b.bands[DigitalBand::HighShelf].frequencyHz = a.bands[DigitalBand::HighShelf].frequencyHz = 1500.0;
        b.bands[DigitalBand::HighShelf].gainDb = -16.0;
        a.bands[DigitalBand::HighShelf].gainDb = 16.0;
    });
    add("Lo-Mid frequency 200 to 2000 Hz at +16", 400.0, [](ParameterSnapshot& b, ParameterSnapshot& a) {
        b.bands[DigitalBand::LoMid].gainDb = a.bands[DigitalBand::LoMid].gainDb = 16.0;
        b.bands[DigitalBand::LoMid].frequencyHz = 200.0;
        a.bands[DigitalBand::LoMid].frequencyHz = 2000.0;
    });
    add("Hi-Mid frequency 10000 to 1500 Hz at -16", 3000.0, [](ParameterSnapshot& b, ParameterSnapshot& a) {
        b.bands[DigitalBand::HiMid].gainDb = a.bands[DigitalBand::HiMid].gainDb = -16.0;
        b.bands[DigitalBand::HiMid].frequencyHz = 10000.0;
        a.bands[DigitalBand::HiMid].frequencyHz = 1500.0;
    });
    add("Low Shelf frequency 18 to 600 Hz at +16", 150.0, [](ParameterSnapshot& b, ParameterSnapshot& a) {
        b.bands[DigitalBand::LowShelf].gainDb = a.bands[DigitalBand::LowShelf].gainDb = 16.0;
        b.bands[DigitalBand::LowShelf].frequencyHz = 18.0;
        a.bands[DigitalBand::LowShelf].frequencyHz = 600.0;
    });
    add("Low Cut 12 Hz to 100 Hz", 60.0, [](ParameterSnapshot& b, ParameterSnapshot& a) {
        b.cuts[DigitalCut::Low].in = a.cuts[DigitalCut::Low].in = true;
        b.cuts[DigitalCut::Low].step = 0;
        a.cuts[DigitalCut::Low].step = 6;
    });
    add("Low Cut switched in at 100 Hz", 80.0, [](ParameterSnapshot&, ParameterSnapshot& a) {
        a.cuts[DigitalCut::Low].in = true;
        a.cuts[DigitalCut::Low].step = 6;
    });
    add("High Cut 20 kHz to 10 kHz", 10000.0, [](ParameterSnapshot& b, ParameterSnapshot& a) {
        b.cuts[DigitalCut::High].in = a.cuts[DigitalCut::High].in = true;
        b.cuts[DigitalCut::High].step = 4;
        a.cuts[DigitalCut::High].step = 0;
    });
    add("High Cut switched in at 10 kHz", 100.0, [](ParameterSnapshot&, ParameterSnapshot& a) {
        a.cuts[DigitalCut::High].in = true;
        a.cuts[DigitalCut::High].step = 0;
    });
    add("Low Shelf switched in at +16", 100.0, [](ParameterSnapshot& b, ParameterSnapshot& a) {
        b.bands[DigitalBand::LowShelf].frequencyHz = a.bands[DigitalBand::LowShelf].frequencyHz = 600.0;
        b.bands[DigitalBand::LowShelf].gainDb = a.bands[DigitalBand::LowShelf].gainDb = 16.0;
        b.bands[DigitalBand::LowShelf].in = false;
    });
    add("Hi-Mid switched out from +16", 3300.0, [](ParameterSnapshot& b, ParameterSnapshot& a) {
        b.bands[DigitalBand::HiMid].gainDb = a.bands[DigitalBand::HiMid].gainDb = 16.0;
        a.bands[DigitalBand::HiMid].in = false;
    });
    return cases;
}

// Largest step of y[begin .. end) relative to what a sine at sineHz of the
// local level can do.
double clickScore(const std::vector<float>& y, std::size_t begin, std::size_t end, double sineHz) {
    const std::size_t period = static_cast<std::size_t>(std::ceil(kRate / sineHz));
    const double slope = 2.0 * std::sin(digitaltest::kPi * sineHz / kRate);
    double worst = 0.0;
    for (std::size_t n = std::max<std::size_t>(begin, 1); n < end; ++n) {
        double level = 0.0;
        for (std::size_t m = n > period ? n - period : 0; m < std::min(end, n + period); ++m) {
            level = std::max(level, std::fabs(static_cast<double>(y[m])));
        }
        worst = std::max(worst, std::fabs(static_cast<double>(y[n]) - y[n - 1]) / (slope * level));
    }
    return worst;
}

// The sine is at its crest when the change arrives.
double changeScore(const ClickCase& c, bool immediate) {
    DigitalSection section;
    digitaltest::prepare(section, kRate, c.before);
    const std::size_t total = 2 * kSettle;
    std::vector<float> left =
        digitaltest::sine(c.sineHz, kRate, static_cast<int>(total), 0.5, digitaltest::kPi / 2);
    std::vector<float> right = left;
    digitaltest::process(section, left, right, 0, kSettle);
    section.update(c.after, immediate);
    for (std::size_t done = kSettle; done < total; done += 64) {
        digitaltest::process(section, left, right, done, std::min<std::size_t>(64, total - done));
    }
    return clickScore(left, kSettle - 1, total, c.sineHz);
}

TEST(DigitalSectionClicks, NoControlJumpStepsBeyondTheSteadyOutput) {
    digitaltest::FlushToZeroScope ftz;
    for (const ClickCase& c : clickCases()) {
        const double score = changeScore(c, false);
        std::printf("%-42s %.4f\n", c.name, score);
        EXPECT_LE(score, kClickBound) << c.name;
    }
}

// The measure does hear a click: switching a cut in without its fade (the
// reset path) is caught.
TEST(DigitalSectionClicks, AnUnsmoothedSwitchIsCaught) {
    digitaltest::FlushToZeroScope ftz;
    for (const ClickCase& c : clickCases()) {
        if (c.name == std::string("High Cut switched in at 10 kHz")) {
            const double score = changeScore(c, true);
            std::printf("%-42s unsmoothed: %.4f\n", c.name, score);
            EXPECT_GT(score, 10.0);
        }
    }
}

}  // namespace
