// The committed Analog tables: layout, band-out entries, stability, polarity
// and the flat middle position.
#include "TableResponse.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace tables {
namespace {

// Expected dimensions of one band's table. The last two fields are totals over all selectors, not
// per entry.
struct Shape {
    int selectors, positions, stages;
    PositionMapping mapping;
    long values, flags;
};
// Indexed by band constant, so the rows must stay in the same order as kBandNames. HF, for
// example, has 11 selectors with 128 intervals each, which gives 11 * 128 = 1408 flags.
constexpr Shape kShapes[kAnalogBandCount] = {
    {6, 1, 3, PositionMapping::Linear, 90, 0},
    {6, 1, 2, PositionMapping::Linear, 60, 0},
    {11, 129, 2, PositionMapping::Linear, 28160, 1408},
    {21, 65, 4, PositionMapping::ArcCosine, 53760, 1344},
    {21, 65, 4, PositionMapping::ArcCosine, 53760, 1344},
    {11, 65, 6, PositionMapping::ArcCosine, 42240, 704},
};
const char* const kBandNames[kAnalogBandCount] = {"HP", "LP", "HF", "HMF", "LMF", "LF"};

// Bitwise rather than numeric equality, so 0.0 and -0.0 count as different. The byte count comes
// from `a` alone, so both sets need the same number of stages, which holds for sets of one
// descriptor.
bool sameBits(const Set& a, const Set& b) { return std::memcmp(a.data(), b.data(), a.size() * sizeof a[0]) == 0; }

TEST(AnalogTables, LayoutMatchesTheDescriptors) {
    for (const Rate& rate : kRates) {
        ASSERT_NE(analogTableDescriptors(rate.id), nullptr);
        for (int band = 0; band < kAnalogBandCount; ++band) {
            SCOPED_TRACE(std::string(kBandNames[band]) + " at " + rate.name);
            const AnalogTableDescriptor& d = descriptor(rate, band);
            const Shape& s = kShapes[band];
            EXPECT_EQ(d.selectorCount, s.selectors);
            EXPECT_EQ(d.positionCount, s.positions);
            EXPECT_EQ(d.stageCount, s.stages);
            EXPECT_EQ(d.positionMapping, s.mapping);
            // A single-position band stores one set of five coefficients per stage. The others
            // store both ends of every interval, hence ten. HF: 128 * 10 * 2 = 2560 per entry,
            // times 11 selectors = 28160.
            const long perEntry = s.positions < 2 ? 5L * s.stages : (s.positions - 1) * 10L * s.stages;
            // Checks kShapes against itself; the extent check below then ties the same total to
            // the real table.
            EXPECT_EQ(perEntry * s.selectors, s.values);
            const AnalogTableExtent extent = analogTableExtent(rate.id, band);
            EXPECT_EQ(extent.valueCount, s.values);
            EXPECT_EQ(extent.flagCount, s.flags);
            EXPECT_EQ(d.discontinuityFlags == nullptr, s.flags == 0);
            for (long i = 0; i < extent.valueCount; ++i) ASSERT_TRUE(std::isfinite(d.coefficients[i])) << i;
            // HP and LP have one position and no flag array, so nothing below may index it.
            if (!d.discontinuityFlags) continue;
            for (int entry = 0; entry < d.selectorCount; ++entry) {
                // One flag byte per interval, entries back to back. Flag k describes the position
                // where interval k begins.
                const unsigned char* flags = d.discontinuityFlags + entry * (d.positionCount - 1);
                // Position 0 has no interval to its left to jump from, so its flag must be clear.
                // The loop starts at 1 for the same reason, since it reads interval k - 1.
                EXPECT_EQ(flags[0], 0) << "entry " << entry;
                for (int k = 1; k < d.positionCount - 1; ++k) {
                    ASSERT_LE(flags[k], 1);
                    if (band == kAnalogHF) {
                        ASSERT_EQ(flags[k], 0) << "entry " << entry << " position " << k;
                    }
                    // An unflagged position must not jump.
                    if (flags[k] == 0) {
                        // Both sets describe position k, one as the end of the interval before it
                        // and one as the start of the interval after it. Without a flag they must
                        // agree to the last bit.
                        ASSERT_TRUE(sameBits(rightEndOf(d, entry, k - 1), leftEndOf(d, entry, k)))
                            << "entry " << entry << " position " << k;
                    }
                }
            }
        }
    }
    EXPECT_EQ(analogTableDescriptors(static_cast<AnalogTableRate>(2)), nullptr);
}

// Compares with exact equality, so a table regenerated with even a last-digit change fails here.
// Entry 0 comes first in the array, stage by stage with five values each: i = 7 is expected[1][2].
TEST(AnalogTables, HpBandOutAt44100IsThePublishedSet) {
    const double expected[3][5] = {
        {0.9986517282970424, -1.9973034565940848, 0.9986517282970424, -1.9986201905900822, 0.9986218597805383},
        {1, -2, 1, -1.999779514411585, 0.9997795262826924},
        {1, -1, 0, -0.9989018475690595, 0},
    };
    const double* stored = descriptor(kRates[0], kAnalogHP).coefficients;
    for (int i = 0; i < 15; ++i) EXPECT_EQ(stored[i], expected[i / 5][i % 5]) << i;
}

TEST(AnalogTables, BandOutEntriesAreFlatWithInvertedPolarity) {
    struct Case {
        int band;
        double flatDb;
    };
    // The two bell bands rest at 0.18 dB instead of 0 dB, also when switched out.
    const Case cases[] = {{kAnalogHF, 0}, {kAnalogHMF, 0.18}, {kAnalogLMF, 0.18}, {kAnalogLF, 0}};
    for (const Rate& rate : kRates) {
        const std::vector<double> grid = logGrid(5, rate.hz / 2, 200);
        for (const Case& c : cases) {
            const AnalogTableDescriptor& d = descriptor(rate, c.band);
            for (int k = 0; k < d.positionCount; ++k) {
                const Set set = storedSet(d, 0, k);
                for (double hz : grid) ASSERT_NEAR(gainDb(set, hz, rate.hz), c.flatDb, 1e-9) << kBandNames[c.band];
                // A gain in dB carries no sign, so the inversion needs its own check on the real
                // part at 0 Hz.
                EXPECT_LT(response(set, 0, rate.hz).real(), 0);
            }
        }
        // HP band out keeps the sub-sonic roll-off; LP band out a slight one at 20 kHz.
        const Set hp = storedSet(descriptor(rate, kAnalogHP), 0, 0);
        auto hpDb = [&](double hz) { return gainDb(hp, hz, rate.hz); };
        EXPECT_NEAR(hpDb(10), -1.94, 0.05) << rate.name;
        // The allowance of 0.0906 Hz is 1 % of the 9.06 Hz corner.
        EXPECT_NEAR(crossing(hpDb, -3, 2, 100), 9.06, 0.0906) << rate.name;
        for (double hz : logGrid(20, rate.hz / 2, 200)) EXPECT_GT(hpDb(hz), -0.05) << hz;
        // LP keeps its band-out entry last, at index 5, while the other bands have it at 0.
        const Set lp = storedSet(descriptor(rate, kAnalogLP), 5, 0);
        EXPECT_NEAR(gainDb(lp, 20000, rate.hz), -0.6, 0.15) << rate.name;
        for (double hz : logGrid(5, 5000, 100)) EXPECT_NEAR(gainDb(lp, hz, rate.hz), 0, 0.06) << hz;
    }
}

TEST(AnalogTables, StoredAndInterpolatedSetsAreStable) {
    for (const Rate& rate : kRates) {
        for (int band = 0; band < kAnalogBandCount; ++band) {
            const AnalogTableDescriptor& d = descriptor(rate, band);
            double worst = 0;
            for (int entry = 0; entry < d.selectorCount; ++entry) {
                for (int k = 0; k < d.positionCount; ++k) worst = std::max(worst, poleRadius(storedSet(d, entry, k)));
                // Runs zero times for HP and LP, whose single position leaves no interval to
                // interpolate.
                for (int k = 0; k + 1 < d.positionCount; ++k)
                    for (double h : {0.25, 0.5, 0.75})
                        worst = std::max(worst, poleRadius(interpolatedSet(d, entry, k, h)));
            }
            EXPECT_LT(worst, 1 - 1e-6) << kBandNames[band] << " at " << rate.name;
            record({"Layout and stability", kBandNames[band], rate.name,
                    "largest pole radius, stored and interpolated sets", format("%.9f", worst), "< 0.999999",
                    worst < 1 - 1e-6});
        }
    }
}

// HP and LP keep the polarity, the four other bands invert it at every
// setting, so the whole chain keeps it: the sign of the real response at the
// band's flat end.
TEST(AnalogTables, PolarityHpAndLpKeepOthersInvert) {
    for (const Rate& rate : kRates) {
        const double nyquist = rate.hz / 2;
        for (int band = 0; band < kAnalogBandCount; ++band) {
            const AnalogTableDescriptor& d = descriptor(rate, band);
            for (int entry = 0; entry < d.selectorCount; ++entry) {
                for (int k = 0; k < d.positionCount; ++k) {
                    const Set set = storedSet(d, entry, k);
                    // The sign is read at 0 Hz or Nyquist, where a filter with real coefficients
                    // has a real response. HP is read at Nyquist and LP at 0 Hz because each fades
                    // out towards its other end; the shelves are read at the end they leave flat,
                    // and the bells at both.
                    switch (band) {
                        case kAnalogHP: ASSERT_GT(response(set, nyquist, rate.hz).real(), 0); break;
                        case kAnalogLP: ASSERT_GT(response(set, 0, rate.hz).real(), 0); break;
                        case kAnalogLF: ASSERT_LT(response(set, nyquist, rate.hz).real(), 0) << entry; break;
                        default:
                            ASSERT_LT(response(set, 0, rate.hz).real(), 0) << kBandNames[band] << entry;
                            if (band != kAnalogHF) {
                                ASSERT_LT(response(set, nyquist, rate.hz).real(), 0);
                            }
                    }
                }
            }
        }
    }
}

TEST(AnalogTables, MiddleKnobPositionIsFlat) {
    for (const Rate& rate : kRates) {
        const std::vector<double> grid = logGrid(5, rate.hz / 2, 300);
        double worst[kAnalogBandCount] = {};
        for (const Entry& e : knobEntries()) {
            // Deviation is measured from each band's own resting level, so the bells' 0.18 dB
            // offset does not count as an error.
            const double flat = (e.band == kAnalogHMF || e.band == kAnalogLMF) ? 0.18 : 0.0;
            // Position 0.5 is knob 0: knobPosition gives 0 * 0.5 / 10 + 0.5.
            const Set set = loadedSet(descriptor(rate, e.band), e.entry, 0.5);
            for (double hz : grid)
                worst[e.band] = std::max(worst[e.band], std::fabs(gainDb(set, hz, rate.hz) - flat));
        }
        // Starts at HF because knobEntries covers only the four knob bands; the HP and LP slots of
        // `worst` stay at 0.
        for (int band = kAnalogHF; band < kAnalogBandCount; ++band) {
            EXPECT_LT(worst[band], 0.001) << kBandNames[band] << " at " << rate.name;
            record({"Layout and stability", kBandNames[band], rate.name, "middle knob position, deviation from flat",
                    format("%.2e dB", worst[band]), "< 0.001 dB", worst[band] < 0.001});
        }
    }
}

}  // namespace
}  // namespace tables
