// The knob gains through the plug-in's own path (knob, tablePosition, cascade
// load, magnitude at the band's reference frequency) against the display
// calibration, and the error of interpolating between stored positions.
#include "TableResponse.h"

#include <gtest/gtest.h>

#include <cmath>

namespace tables {
namespace {

const char* const kBandNames[kAnalogBandCount] = {"HP", "LP", "HF", "HMF", "LMF", "LF"};

// Which part of a knob entry the plug-in selects at rest: shelves over the
// whole knob, a boost entry from the middle up, a cut entry below it. The
// rest is heard only while a glide crosses it after a selector change.
bool inUse(const Entry& e, double knob) {
    if (!e.selectable) return false;
    if (e.kind == Kind::Boost) return knob >= 0;
    if (e.kind == Kind::Cut) return knob < 0;
    return true;
}

struct Worst {
    double whole = 0, anywhere = 0;
};

TEST(AnalogTableCalibration, KnobGainsFollowTheDisplay) {
    for (const Rate& rate : kRates) {
        Worst used[kAnalogBandCount], glide[kAnalogBandCount];
        for (const Entry& e : knobEntries()) {
            const AnalogTableDescriptor& d = descriptor(rate, e.band);
            for (int step = -1000; step <= 1000; ++step) {
                const double knob = step / 100.0;
                const double error = gainDb(loadedSet(d, e.entry, knobPosition(knob)), e.referenceHz, rate.hz) -
                                     displayGain(*e.cut, *e.boost, knob);
                Worst& w = inUse(e, knob) ? used[e.band] : glide[e.band];
                w.anywhere = std::max(w.anywhere, std::fabs(error));
                if (step % 100 == 0) w.whole = std::max(w.whole, std::fabs(error));
                if (inUse(e, knob)) {
                    ASSERT_LE(std::fabs(error), step % 100 == 0 ? 0.02 : 0.06)
                        << entryName(e) << " knob " << knob << " at " << rate.name;
                }
            }
        }
        for (int band = kAnalogHF; band < kAnalogBandCount; ++band) {
            record({"Calibration", kBandNames[band], rate.name, "at the 21 whole knob positions",
                    format("%.4f dB", used[band].whole), "0.02 dB", used[band].whole <= 0.02});
            record({"Calibration", kBandNames[band], rate.name, "anywhere (knob steps of 0.01)",
                    format("%.4f dB", used[band].anywhere), "0.06 dB", used[band].anywhere <= 0.06});
            record({"Calibration", kBandNames[band], rate.name,
                    "unselected halves and variants, whole knobs / anywhere (not a target)",
                    format("%.4f", glide[band].whole) + " / " + format("%.4f dB", glide[band].anywhere), "-", true});
        }
    }
}

// Error of a set against the analog prototype at the gain the set has at its
// reference frequency, in dB over 20 Hz - 20 kHz.
std::vector<double> prototypeError(const Entry& e, const Set& set, const std::vector<double>& grid, double sampleRate) {
    const Prototype analog = knobPrototype(e, gainDb(set, e.referenceHz, sampleRate));
    std::vector<double> error(grid.size());
    for (size_t i = 0; i < grid.size(); ++i)
        error[i] = gainDb(set, grid[i], sampleRate) - 20 * std::log10(std::abs(analog(grid[i])));
    return error;
}

// A set interpolated at mid-interval against an exact design there: both
// ends' errors against their prototypes average out what the discretisation
// contributes; what is left is the interpolation's own error.
TEST(AnalogTableCalibration, MidIntervalSetsMatchAnExactDesign) {
    for (const Rate& rate : kRates) {
        const std::vector<double> grid = logGrid(20, 20000, 120);
        double worst[kAnalogBandCount] = {};
        for (const Entry& e : knobEntries()) {
            const AnalogTableDescriptor& d = descriptor(rate, e.band);
            std::vector<double> left = prototypeError(e, storedSet(d, e.entry, 0), grid, rate.hz);
            for (int k = 0; k + 1 < d.positionCount; ++k) {
                const std::vector<double> right = prototypeError(e, storedSet(d, e.entry, k + 1), grid, rate.hz);
                const std::vector<double> mid = prototypeError(e, interpolatedSet(d, e.entry, k, 0.5), grid, rate.hz);
                for (size_t i = 0; i < grid.size(); ++i)
                    worst[e.band] = std::max(worst[e.band], std::fabs(mid[i] - (left[i] + right[i]) / 2));
                left = right;
            }
        }
        for (int band = kAnalogHF; band < kAnalogBandCount; ++band) {
            EXPECT_LE(worst[band], 0.05) << kBandNames[band] << " at " << rate.name;
            record({"Interpolation", kBandNames[band], rate.name,
                    "mid-interval set against an exact design, 20 Hz - 20 kHz", format("%.4f dB", worst[band]),
                    "0.05 dB", worst[band] <= 0.05});
        }
    }
}

}  // namespace
}  // namespace tables
