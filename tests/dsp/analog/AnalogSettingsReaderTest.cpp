// From the normalized values of the Analog parameters to the table entries
// and knob positions the bands are asked for.
#include "AnalogTestSupport.h"
#include "engine/AnalogSettingsReader.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>

using namespace veltra;

namespace {

using namespace eqparam;

// The parameters' defaults, as registration stores them.
struct Cells {
    // Every element starts at zero, so an index the constructor doesn't set reads as 0 rather than
    // as garbage.
    float v[kAnalogReadCount] = {};
    Cells() {
        v[kMode] = 0.0f;
        v[kAnalogHpIn] = 0.0f, v[kAnalogHpFreq] = 0.0f;
        // Frequencies are stored as item / (item count - 1): 2.0f / 4 is item 2 of five here, and
        // 3.0f / 9 below is item 3 of ten. A gain of 0.5 is the middle of the knob, 0 dB.
        v[kAnalogLfIn] = 1.0f, v[kAnalogLfFreq] = 2.0f / 4, v[kAnalogLfGain] = 0.5f;
        v[kAnalogLmfIn] = 1.0f, v[kAnalogLmfFreq] = 3.0f / 9, v[kAnalogLmfGain] = 0.5f;
        v[kAnalogHmfIn] = 1.0f, v[kAnalogHmfFreq] = 4.0f / 9, v[kAnalogHmfGain] = 0.5f;
        v[kAnalogHfIn] = 1.0f, v[kAnalogHfFreq] = 3.0f / 4, v[kAnalogHfGain] = 0.5f;
        // LP rests on its last item, so the case that only switches LP In on gets item 4.
        v[kAnalogLpIn] = 0.0f, v[kAnalogLpFreq] = 1.0f;
    }
};

// One change to the defaults, and the table entry a single band must then be asked for.
struct EntryCase {
    const char* what;
    std::function<void(Cells&)> change;
    int band;
    int entry;
};

TEST(AnalogSettingsReader, ParametersToTableEntries) {
    const SyntheticTables tables(realShapes());
    auto section = makeSection(tables);
    ASSERT_TRUE(section);
    // The expected entries follow from the item. HP is item + 1, or 0 when out; LP is the item
    // itself, or 5 when out. HF runs downwards, 9 - 2 x item, and LF upwards, 2 x item + 2. HMF
    // and LMF hold a boost and a cut curve per item: 2 x item + 1 and 2 x item + 2, so LMF item 9
    // with a cut is 20.
    const EntryCase cases[] = {
        {"defaults: HP out", [](Cells&) {}, kAnalogHP, 0},
        {"defaults: LP out", [](Cells&) {}, kAnalogLP, 5},
        {"defaults: HF 10 kHz", [](Cells&) {}, kAnalogHF, 3},
        {"defaults: HMF 3.3 kHz boost", [](Cells&) {}, kAnalogHMF, 9},
        {"defaults: LMF 390 Hz boost", [](Cells&) {}, kAnalogLMF, 7},
        {"defaults: LF 100 Hz shelf", [](Cells&) {}, kAnalogLF, 6},
        {"HP In on, item 0", [](Cells& c) { c.v[kAnalogHpIn] = 1.0f; }, kAnalogHP, 1},
        {"HP In on, item 4", [](Cells& c) { c.v[kAnalogHpIn] = 1.0f, c.v[kAnalogHpFreq] = 1.0f; }, kAnalogHP, 5},
        {"HP In off keeps out", [](Cells& c) { c.v[kAnalogHpFreq] = 1.0f; }, kAnalogHP, 0},
        {"HP In at 0.49995 is on", [](Cells& c) { c.v[kAnalogHpIn] = 0.49995f; }, kAnalogHP, 1},
        {"HP In at 0.4999 is off", [](Cells& c) { c.v[kAnalogHpIn] = 0.4999f; }, kAnalogHP, 0},
        {"LP In on, item 0", [](Cells& c) { c.v[kAnalogLpIn] = 1.0f, c.v[kAnalogLpFreq] = 0.0f; }, kAnalogLP, 0},
        {"LP In on, item 4", [](Cells& c) { c.v[kAnalogLpIn] = 1.0f; }, kAnalogLP, 4},
        {"LP In off", [](Cells& c) { c.v[kAnalogLpFreq] = 0.0f; }, kAnalogLP, 5},
        {"HF item 0, lowest shelf", [](Cells& c) { c.v[kAnalogHfFreq] = 0.0f; }, kAnalogHF, 9},
        {"HF item 4, highest shelf", [](Cells& c) { c.v[kAnalogHfFreq] = 1.0f; }, kAnalogHF, 1},
        {"HF In off", [](Cells& c) { c.v[kAnalogHfIn] = 0.0f; }, kAnalogHF, 0},
        {"LF item 0", [](Cells& c) { c.v[kAnalogLfFreq] = 0.0f; }, kAnalogLF, 2},
        {"LF item 4", [](Cells& c) { c.v[kAnalogLfFreq] = 1.0f; }, kAnalogLF, 10},
        {"LF In off", [](Cells& c) { c.v[kAnalogLfIn] = 0.0f; }, kAnalogLF, 0},
        {"HMF item 9 boost", [](Cells& c) { c.v[kAnalogHmfFreq] = 1.0f; }, kAnalogHMF, 19},
        {"HMF item 0 cut", [](Cells& c) { c.v[kAnalogHmfFreq] = 0.0f, c.v[kAnalogHmfGain] = 0.0f; }, kAnalogHMF, 2},
        {"HMF In off with a cut", [](Cells& c) { c.v[kAnalogHmfIn] = 0.0f, c.v[kAnalogHmfGain] = 0.2f; }, kAnalogHMF, 0},
        // Gain -0.1 is normalized 0.495: the cut curve; 0 keeps the boost curve.
        {"LMF gain -0.1 cuts", [](Cells& c) { c.v[kAnalogLmfGain] = 0.495f; }, kAnalogLMF, 8},
        {"LMF gain 0 boosts", [](Cells& c) { c.v[kAnalogLmfGain] = 0.5f; }, kAnalogLMF, 7},
        {"LMF item 9 at -10", [](Cells& c) { c.v[kAnalogLmfFreq] = 1.0f, c.v[kAnalogLmfGain] = 0.0f; }, kAnalogLMF, 20},
    };
    for (const EntryCase& c : cases) {
        // Fresh cells for each case keep one case's change out of the next, although the section
        // is shared.
        Cells cells;
        c.change(cells);
        section->applySettings(readAnalogSettings(cells.v));
        // No frame is processed, so this checks the entry asked for, not the one a cascade is
        // running.
        EXPECT_EQ(section->band(c.band).targetEntry(), c.entry) << c.what;
    }
}

TEST(AnalogSettingsReader, GainsToKnobPositions) {
    struct Case {
        float normalized;
        double position;
        bool cut;
    };
    // Out-of-range values clamp to the ends of the knob, and NaN lands at 0, which counts as a
    // full cut. The centre, 0.5, is not a cut.
    const Case cases[] = {{0.0f, 0.0, true},      {0.5f, 0.5, false},   {1.0f, 1.0, false}, {0.75f, 0.75, false},
                          {0.495f, 0.495, true},   {-0.5f, 0.0, true},   {1.5f, 1.0, false},
                          {std::numeric_limits<float>::quiet_NaN(), 0.0, true}};
    for (const Case& c : cases) {
        Cells cells;
        // All four gains get the same value so that the positions can be compared exactly with
        // each other below.
        cells.v[kAnalogHfGain] = cells.v[kAnalogHmfGain] = cells.v[kAnalogLmfGain] = cells.v[kAnalogLfGain] =
            c.normalized;
        // Positions are computed also for bands that are out.
        cells.v[kAnalogHfIn] = cells.v[kAnalogLfIn] = 0.0f;
        const AnalogSettings s = readAnalogSettings(cells.v);
        // The plain gain is a single-precision fused multiply-add of the clamped value.
        const double expected = c.position;
        EXPECT_NEAR(s.hfPosition, expected, 1e-7) << c.normalized;
        EXPECT_EQ(s.hfPosition, s.hmfPosition);
        EXPECT_EQ(s.hfPosition, s.lmfPosition);
        EXPECT_EQ(s.hfPosition, s.lfPosition);
        EXPECT_EQ(s.hmfVariant, c.cut) << c.normalized;
        EXPECT_EQ(s.lmfVariant, c.cut) << c.normalized;
        // HF and LF ignore the gain's sign: their variants stay fixed for every case.
        EXPECT_FALSE(s.hfVariant);
        EXPECT_TRUE(s.lfVariant);
    }
    // Exactly the mapping's single-precision gain, widened.
    Cells cells;
    cells.v[kAnalogLmfGain] = 0.3f;
    // A fused multiply-add rounds once; a separate multiply and add could differ in the last bits
    // and fail the exact comparison. Here the gain is about -4 dB, which gives position -4 x 0.5 /
    // 10 + 0.5 = 0.3.
    const double gain = static_cast<double>(std::fmaf(0.3f, 20.0f, -10.0f));
    EXPECT_EQ(readAnalogSettings(cells.v).lmfPosition, gain * 0.5 / 10 + 0.5);
}

TEST(AnalogSettingsReader, ModeChoosesAnalogOnItsFirstItem) {
    struct Case {
        float normalized;
        bool analog;
    };
    // The switch lies just below one half, between 0.4999 and 0.49995, as for the In buttons.
    // Values beyond either end act like that end, and NaN selects Analog.
    const Case cases[] = {{0.0f, true},   {0.3f, true},  {0.4999f, true}, {0.49995f, false},
                          {1.0f, false},  {-1.0f, true}, {7.0f, false},   {std::numeric_limits<float>::quiet_NaN(), true}};
    for (const Case& c : cases) EXPECT_EQ(analogModeSelected(c.normalized), c.analog) << c.normalized;
}

}  // namespace
