// Response targets of the committed tables: corners, shelf and bell gains,
// half-gain points, centres and bandwidths.
#include "TableResponse.h"

#include <gtest/gtest.h>

#include <cmath>

namespace tables {
namespace {

// Relative, not absolute, so `target` must not be 0. A value of 0, which crossing returns when it
// finds nothing, deviates by 1 and fails every tolerance used here.
bool within(double value, double target, double relative) { return std::fabs(value / target - 1) <= relative; }

TEST(AnalogTableTargets, HpCornersLandOnTheirTargets) {
    const double targets[5] = {29, 49, 82, 153, 278};
    for (const Rate& rate : kRates) {
        const AnalogTableDescriptor& d = descriptor(rate, kAnalogHP);
        double worst = 0;
        // Entry 0 is band out and has no corner in this list, so entry n is compared with
        // targets[n - 1].
        for (int entry = 1; entry <= 5; ++entry) {
            const Set set = storedSet(d, entry, 0);
            // The search runs upwards from 2 Hz, so it meets the -3 dB point on the way from the
            // stop band into the pass band.
            const double f = crossing([&](double hz) { return gainDb(set, hz, rate.hz); }, -3, 2, 5000);
            EXPECT_TRUE(within(f, targets[entry - 1], 0.01)) << entry << ": " << f << " Hz at " << rate.name;
            worst = std::max(worst, std::fabs(f / targets[entry - 1] - 1));
        }
        record({"Response targets", "HP", rate.name, "-3 dB points (29, 49, 82, 153, 278 Hz), worst deviation",
                format("%.3f %%", 100 * worst), "1 %", worst <= 0.01});
    }
}

TEST(AnalogTableTargets, LpCornersAndTwentyKilohertzGains) {
    const double minus3[5] = {4000, 5900, 8900, 13200, 21500};
    const double at20k[5] = {-38.7, -29.2, -19.0, -10.2, -2.5};
    for (const Rate& rate : kRates) {
        const AnalogTableDescriptor& d = descriptor(rate, kAnalogLP);
        double worstCorner = 0, worstGain = 0;
        std::string aboveNyquist;
        // Entries 0 to 4 are the corner items; entry 5 is band out and is left to the layout test.
        for (int entry = 0; entry < 5; ++entry) {
            const Set set = storedSet(d, entry, 0);
            const double g = gainDb(set, 20000, rate.hz);
            EXPECT_NEAR(g, at20k[entry], 0.15) << entry << " at " << rate.name;
            worstGain = std::max(worstGain, std::fabs(g - at20k[entry]));
            const double f = crossing([&](double hz) { return gainDb(set, hz, rate.hz); }, -3, 100, rate.hz / 2);
            // Excuses a missing corner only when its target lies close to Nyquist or beyond. At
            // 44.1 kHz the bound is 0.97 * 22050 = 21388.5 Hz, so the 21500 Hz item qualifies. At
            // 48 kHz it is 23280 Hz, so there every item must show its corner.
            if (f == 0 && minus3[entry] > 0.97 * rate.hz / 2) {
                // The 20 kHz gain wins: the -3 dB point of the top item moves above Nyquist.
                aboveNyquist = " (the 21.5 kHz item's lies above Nyquist)";
                continue;
            }
            // For the remaining items a missing crossing arrives as f = 0 and fails this check.
            EXPECT_TRUE(within(f, minus3[entry], 0.01)) << entry << ": " << f << " Hz at " << rate.name;
            worstCorner = std::max(worstCorner, std::fabs(f / minus3[entry] - 1));
        }
        // The figure covers only the corners that were found; the appended note tells the reader
        // of the report when one was left out.
        record({"Response targets", "LP", rate.name, "-3 dB points (4.0 ... 21.5 kHz), worst deviation" + aboveNyquist,
                format("%.3f %%", 100 * worstCorner), "1 %", worstCorner <= 0.01});
        record({"Response targets", "LP", rate.name, "20 kHz gains (-38.7 ... -2.5 dB), worst deviation",
                format("%.4f dB", worstGain), "0.15 dB", worstGain <= 0.15});
    }
}

TEST(AnalogTableTargets, ShelvesReachTheCalibrationAndMirror) {
    struct Band {
        int band;
        const char* name;
        // Looked up through Entry::item, not the table entry number, so the order has to follow
        // the frequency list.
        double halfGainHz[5];  // by list item, at knob +10
    };
    const Band bands[] = {{kAnalogHF, "HF", {970, 1400, 2000, 2700, 4200}},
                          {kAnalogLF, "LF", {104, 172, 339, 604, 1108}}};
    for (const Rate& rate : kRates) {
        const std::vector<double> grid = logGrid(20, 20000, 300);
        for (const Band& b : bands) {
            double worstEnd = 0, worstHalf = 0, worstMirror = 0;
            for (const Entry& e : knobEntries()) {
                if (e.band != b.band || !e.selectable) continue;
                SCOPED_TRACE(entryName(e) + " at " + rate.name);
                const AnalogTableDescriptor& d = descriptor(rate, e.band);
                // Positions 1.0 and 0.0 are knob +10 and -10. A shelf entry covers the whole knob,
                // so both ends come from the same entry.
                const Set top = loadedSet(d, e.entry, 1.0);
                const Set bottom = loadedSet(d, e.entry, 0.0);
                const double gTop = gainDb(top, e.referenceHz, rate.hz);
                const double gBottom = gainDb(bottom, e.referenceHz, rate.hz);
                // Each end is compared with its own calibration curve, since displayGain reads
                // `boost` at +10 and `cut` at -10.
                worstEnd = std::max({worstEnd, std::fabs(gTop - displayGain(*e.cut, *e.boost, 10)),
                                     std::fabs(gBottom - displayGain(*e.cut, *e.boost, -10))});
                // Half is meant in dB: a shelf that reaches 16 dB at its reference would be read
                // where it passes 8 dB. The one search serves a rising HF and a falling LF shelf.
                const double half = crossing([&](double hz) { return gainDb(top, hz, rate.hz); }, gTop / 2, 20, 20000);
                EXPECT_TRUE(within(half, b.halfGainHz[e.item], 0.03)) << half << " Hz";
                worstHalf = std::max(worstHalf, std::fabs(half / b.halfGainHz[e.item] - 1));
                // If the cut is the exact inverse of the boost, the two gains in dB cancel at
                // every frequency, so whatever remains of the sum is the mirror error.
                for (double hz : grid)
                    worstMirror = std::max(worstMirror,
                                           std::fabs(gainDb(top, hz, rate.hz) + gainDb(bottom, hz, rate.hz)));
            }
            EXPECT_LE(worstEnd, 0.05) << b.name << " at " << rate.name;
            EXPECT_LE(worstMirror, 0.02) << b.name << " at " << rate.name;
            const std::string ref = b.band == kAnalogHF ? "20 kHz" : "20 Hz";
            record({"Response targets", b.name, rate.name, "gain at " + ref + ", knob -10 and +10, against the display",
                    format("%.4f dB", worstEnd), "0.05 dB", worstEnd <= 0.05});
            record({"Response targets", b.name, rate.name, "half-gain frequencies at knob +10, worst deviation",
                    format("%.2f %%", 100 * worstHalf), "3 %", worstHalf <= 0.03});
            record({"Response targets", b.name, rate.name, "cut mirrors boost (knob -10 against +10), 20 Hz - 20 kHz",
                    format("%.4f dB", worstMirror), "0.02 dB", worstMirror <= 0.02});
        }
    }
}

// Frequency of the largest |gain - flat| near `centre`, by golden search on
// log frequency after a coarse scan.
double bellCentre(const Set& set, double centre, double sampleRate) {
    // 0.18 dB is the resting level of the bell bands. Taking the absolute distance from it turns a
    // cut into a peak as well, so one maximum search handles both directions.
    auto deviation = [&](double hz) { return std::fabs(gainDb(set, hz, sampleRate) - 0.18); };
    // Starting below any possible deviation lets the first grid point win, even on a flat set.
    double best = centre, bestValue = -1;
    // Covers an octave to each side, but stays under 0.49 of the sample rate so that a high centre
    // does not push the scan past Nyquist.
    for (double hz : logGrid(centre / 2, std::min(centre * 2, 0.49 * sampleRate), 200))
        if (deviation(hz) > bestValue) bestValue = deviation(hz), best = hz;
    // Neighbouring scan points are at most about 0.7 % apart (a factor of 4 over 200 points), so 5
    // % to each side brackets the peak with room to spare.
    double a = std::log(best / 1.05), b = std::log(best * 1.05);
    // Each pass keeps about 0.618 of the interval, so 80 passes narrow it to the limits of double
    // precision. Dropping the side with the smaller deviation is only valid with a single peak
    // inside the bracket.
    for (int i = 0; i < 80; ++i) {
        const double m1 = a + (b - a) * 0.382, m2 = a + (b - a) * 0.618;
        if (deviation(std::exp(m1)) > deviation(std::exp(m2))) b = m2;
        else a = m1;
    }
    return std::exp((a + b) / 2);
}

// Width in octaves between the points where the bell reaches half its dB gain.
double bellBandwidth(const Set& set, double centre, double sampleRate) {
    auto db = [&](double hz) { return gainDb(set, hz, sampleRate); };
    // Half of the gain above the resting level, not half of the total: a bell with 16.18 dB at its
    // centre is measured at 8.18 dB.
    const double level = 0.18 + (db(centre) - 0.18) / 2;
    // Looks up to four octaves below the centre, while the upper search runs almost to Nyquist.
    // Splitting at the centre gives each flank its own search.
    const double low = crossing(db, level, centre / 16, centre);
    const double high = crossing(db, level, centre, 0.4999 * sampleRate);
    // If either flank never reaches the level, the width is reported as 0, which also keeps a zero
    // out of the quotient and the logarithm.
    return high > 0 && low > 0 ? std::log2(high / low) : 0;
}

TEST(AnalogTableTargets, BellCentresGainsAndBandwidths) {
    for (const Rate& rate : kRates) {
        for (int band : {kAnalogHMF, kAnalogLMF}) {
            const AnalogTableDescriptor& d = descriptor(rate, band);
            const char* name = band == kAnalogHMF ? "HMF" : "LMF";
            double worstCentre = 0, worstGain = 0, worstRatio = 0, boostWidth = 0, cutWidth = 0;
            for (const Entry& e : knobEntries()) {
                // Visits each bell once, through its boost entry; the matching cut is fetched
                // below.
                if (e.band != band || e.kind != Kind::Boost) continue;
                SCOPED_TRACE(entryName(e) + " at " + rate.name);
                const Set boost = loadedSet(d, e.entry, 1.0);
                // Relies on the cut half being stored directly after the boost half of the same
                // item.
                const Set cut = loadedSet(d, e.entry + 1, 0.0);
                for (const Set* set : {&boost, &cut}) {
                    const double c = bellCentre(*set, e.referenceHz, rate.hz);
                    EXPECT_TRUE(within(c, e.referenceHz, 0.01)) << c << " Hz";
                    worstCentre = std::max(worstCentre, std::fabs(c / e.referenceHz - 1));
                }
                // The boost entry carries both calibration curves and the shared reference
                // frequency, so the cut's gain and width can be judged from `e` too.
                const double gBoost = gainDb(boost, e.referenceHz, rate.hz) - displayGain(*e.cut, *e.boost, 10);
                const double gCut = gainDb(cut, e.referenceHz, rate.hz) - displayGain(*e.cut, *e.boost, -10);
                worstGain = std::max({worstGain, std::fabs(gBoost), std::fabs(gCut)});
                const double wBoost = bellBandwidth(boost, e.referenceHz, rate.hz);
                const double wCut = bellBandwidth(cut, e.referenceHz, rate.hz);
                // Cuts have to be clearly narrower than boosts: with a boost two octaves wide, the
                // cut must stay under 1.5.
                EXPECT_LT(wCut, 0.75 * wBoost);
                worstRatio = std::max(worstRatio, wCut / wBoost);
                // The widest values are only quoted in the report row; they may come from
                // different items, so their quotient need not equal worstRatio.
                boostWidth = std::max(boostWidth, wBoost);
                cutWidth = std::max(cutWidth, wCut);
            }
            EXPECT_LE(worstGain, 0.02) << name << " at " << rate.name;
            record({"Response targets", name, rate.name, "bell centres (boost at +10, cut at -10), worst deviation",
                    format("%.3f %%", 100 * worstCentre), "1 %", worstCentre <= 0.01});
            record({"Response targets", name, rate.name, "gain at the centre, knob -10 and +10, against the display",
                    format("%.4f dB", worstGain), "0.02 dB", worstGain <= 0.02});
            record({"Response targets", name, rate.name,
                    "cut / boost bandwidth at the extremes (widest: " + format("%.2f", boostWidth) + " / " +
                        format("%.2f", cutWidth) + " octaves)",
                    format("%.3f", worstRatio), "< 0.75", worstRatio < 0.75});
        }
    }
}

}  // namespace
}  // namespace tables
