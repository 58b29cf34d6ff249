// Set-up of the Analog section: which tables a rate gets, the band constants,
// how settings become table entries and knob targets, and reset.
#include "AnalogTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

namespace {

// Around 44100 the tolerance stays below half a hertz: 44100.4 and 44099.6 are accepted, while
// 44100.5 and 44099.5 are both refused, so the limit itself is excluded on either side. A refused
// rate, NaN and 0 included, must leave the section unprepared and must not reach the table source
// at all.
TEST(AnalogSectionPrepare, RatesAndTables) {
    const SyntheticTables tables(realShapes());
    struct Case {
        double rate;
        bool accepted;
        AnalogTableRate tables;
    };
    const Case cases[] = {
        {44100.0, true, kAnalogRate44100}, {44100.4, true, kAnalogRate44100}, {44099.6, true, kAnalogRate44100},
        {48000.0, true, kAnalogRate48000}, {48000.49, true, kAnalogRate48000}, {44100.5, false, kAnalogRateCount},
        {44099.5, false, kAnalogRateCount}, {96000.0, false, kAnalogRateCount}, {0.0, false, kAnalogRateCount},
        {std::numeric_limits<double>::quiet_NaN(), false, kAnalogRateCount},
    };
    for (const Case& c : cases) {
        AnalogSection section;
        tables.install(section);
        // The recorded rate outlives a single case, so it is put back to kAnalogRateCount, which
        // here means that nothing was requested. Without this a refused rate would show the value
        // left by the case before it.
        SyntheticTables::requestedRate() = kAnalogRateCount;
        EXPECT_EQ(section.prepare(16, c.rate), c.accepted) << c.rate;
        EXPECT_EQ(section.isPrepared(), c.accepted) << c.rate;
        EXPECT_EQ(SyntheticTables::requestedRate(), c.tables) << c.rate;
    }
}

TEST(AnalogSectionPrepare, RefusesWithoutTableData) {
    AnalogSection section;
    // The rate used below is a supported one, so the null descriptor is the only reason left for
    // prepare to refuse.
    section.setTableSource([](AnalogTableRate) noexcept -> const AnalogTableDescriptor* { return nullptr; });
    EXPECT_FALSE(section.prepare(16, 48000.0));
    EXPECT_FALSE(section.isPrepared());
    // Processing an unprepared section leaves the samples alone.
    float left[4] = {0.1f, 0.2f, 0.3f, 0.4f};
    float right[4] = {-0.1f, -0.2f, -0.3f, -0.4f};
    float* channels[2] = {left, right};
    section.process(channels, 2, 4);
    EXPECT_EQ(left[2], 0.3f);
    EXPECT_EQ(right[3], -0.4f);
}

// The constants hang together: the selector fade is 20 ms of frames (0.02 x 44100 = 882), the
// discontinuity fade is half of that, and the smoothing factor equals exp(-16 / selectorFade), the
// decay over one 16-frame update. At 48000 that gives exp(-16 / 960) = 0.98347. Update interval
// and warm-up length are in frames and do not follow the rate.
TEST(AnalogSectionPrepare, BandConstantsPerRate) {
    const SyntheticTables tables(realShapes());
    struct Case {
        double rate;
        double smoothing;
        int selectorFade;
        int discontinuityFade;
    };
    const Case cases[] = {{44100.0, 0.982022960467876, 882, 441}, {48000.0, 0.9834714538216175, 960, 480}};
    for (const Case& c : cases) {
        auto section = makeSection(tables, c.rate);
        ASSERT_TRUE(section);
        for (int b = 0; b < kAnalogBandCount; ++b) {
            const AnalogBandModel& band = section->band(b);
            EXPECT_NEAR(inside(band).smoothing, c.smoothing, 1e-15);
            EXPECT_EQ(inside(band).selectorFadeLength, c.selectorFade);
            EXPECT_EQ(inside(band).discontinuityFadeLength, c.discontinuityFade);
            EXPECT_EQ(inside(band).updateInterval, 16);
            EXPECT_EQ(inside(band).warmUpLength, 2048);
            EXPECT_EQ(band.table().coefficients, tables.descriptors()[b].coefficients);
        }
    }
}

// A refused prepare on a section that is already running must be a no-op: it stays prepared for
// 44100 and keeps its filter state, switching state and constants.
TEST(AnalogSectionPrepare, UnsupportedRateChangesNothing) {
    std::array<SyntheticBand, kAnalogBandCount> shapes = realShapes();
    shapes[kAnalogHMF].pole = 0.9;
    const SyntheticTables tables(shapes);
    AnalogSettings settings;
    settings.hmfSelector = 4;
    auto section = makeSection(tables, 44100.0, settings);
    ASSERT_TRUE(section);
    // 300 frames are 18 updates of 16 plus 12 more, so the snapshot is taken partway through an
    // update interval with real samples in the history. A freshly prepared section could hide a
    // prepare that clears state before it checks the rate.
    std::vector<float> left = hostkit::uniformNoise(300, 1, 0.5f), right = hostkit::uniformNoise(300, 2, 0.5f);
    processInChunks(*section, left, right);
    // The copy has to be made before the refused call, since it is the reference for every
    // comparison below.
    auto copy = std::make_unique<AnalogSection>(*section);

    EXPECT_FALSE(section->prepare(16, 96000.0));
    EXPECT_TRUE(section->isPrepared());
    for (int b = 0; b < kAnalogBandCount; ++b) {
        EXPECT_TRUE(sameBandState(section->band(b), copy->band(b))) << b;
        // sameBandState does not look at the smoothing factor, which depends on the rate, so it is
        // compared separately.
        EXPECT_EQ(inside(section->band(b)).smoothing, inside(copy->band(b)).smoothing);
    }
}

// Table entry each band is asked for by a settings record.
struct EntryCase {
    const char* what;
    // Applied to default settings, so a case names just the fields it changes. The LF cases rely
    // on lfVariant being true by default.
    std::function<void(AnalogSettings&)> change;
    int band;
    int entry;
};

// HP and LP selectors are clamped to 1..6 and map to entry selector - 1. The other bands use entry
// 0 for selector 1 and below, then two entries per selector: 2 x selector - 3, plus one for the
// variant. HMF 11 with the variant is 2 x 11 - 3 + 1 = 20, and LMF 5 with it is 8. At selector 1
// the variant has no effect.
TEST(AnalogSectionSettings, SelectorsToEntries) {
    const SyntheticTables tables(realShapes());
    const EntryCase cases[] = {
        {"HP 1 is out", [](AnalogSettings& s) { s.hpSelector = 1; }, kAnalogHP, 0},
        {"HP 0 clamps to 1", [](AnalogSettings& s) { s.hpSelector = 0; }, kAnalogHP, 0},
        {"HP negative clamps to 1", [](AnalogSettings& s) { s.hpSelector = -7; }, kAnalogHP, 0},
        {"HP 2", [](AnalogSettings& s) { s.hpSelector = 2; }, kAnalogHP, 1},
        {"HP 6", [](AnalogSettings& s) { s.hpSelector = 6; }, kAnalogHP, 5},
        {"HP 9 clamps to 6", [](AnalogSettings& s) { s.hpSelector = 9; }, kAnalogHP, 5},
        {"LP 1", [](AnalogSettings& s) { s.lpSelector = 1; }, kAnalogLP, 0},
        {"LP 7 clamps to 6, out", [](AnalogSettings& s) { s.lpSelector = 7; }, kAnalogLP, 5},
        {"HF 1 is out", [](AnalogSettings& s) { s.hfSelector = 1; }, kAnalogHF, 0},
        {"HF below 1 is out", [](AnalogSettings& s) { s.hfSelector = -3; }, kAnalogHF, 0},
        {"HF 2, highest shelf", [](AnalogSettings& s) { s.hfSelector = 2; }, kAnalogHF, 1},
        {"HF 6, lowest shelf", [](AnalogSettings& s) { s.hfSelector = 6; }, kAnalogHF, 9},
        {"HF 8 clamps to 6", [](AnalogSettings& s) { s.hfSelector = 8; }, kAnalogHF, 9},
        {"HF 6 variant", [](AnalogSettings& s) { s.hfSelector = 6, s.hfVariant = true; }, kAnalogHF, 10},
        {"LF 2 variant, lowest shelf", [](AnalogSettings& s) { s.lfSelector = 2; }, kAnalogLF, 2},
        {"LF 6 variant", [](AnalogSettings& s) { s.lfSelector = 6; }, kAnalogLF, 10},
        {"LF 2 peaking", [](AnalogSettings& s) { s.lfSelector = 2, s.lfVariant = false; }, kAnalogLF, 1},
        {"HMF 2 boost", [](AnalogSettings& s) { s.hmfSelector = 2; }, kAnalogHMF, 1},
        {"HMF 11 cut", [](AnalogSettings& s) { s.hmfSelector = 11, s.hmfVariant = true; }, kAnalogHMF, 20},
        {"HMF 12 clamps to 11", [](AnalogSettings& s) { s.hmfSelector = 12; }, kAnalogHMF, 19},
        {"HMF 1 cut is still out", [](AnalogSettings& s) { s.hmfSelector = 1, s.hmfVariant = true; }, kAnalogHMF, 0},
        {"LMF 5 cut", [](AnalogSettings& s) { s.lmfSelector = 5, s.lmfVariant = true; }, kAnalogLMF, 8},
        {"LMF 11 boost", [](AnalogSettings& s) { s.lmfSelector = 11; }, kAnalogLMF, 19},
    };
    for (const EntryCase& c : cases) {
        auto section = makeSection(tables);
        ASSERT_TRUE(section);
        AnalogSettings settings;
        c.change(settings);
        section->applySettings(settings);
        EXPECT_EQ(section->band(c.band).targetEntry(), c.entry) << c.what;
        // applySettings moves just the target. The active cascade takes the new entry here because
        // reset jumps to it, with no audio processed and no crossfade to wait for.
        section->reset();
        EXPECT_EQ(section->band(c.band).activeCascade().selectedEntry(), c.entry) << c.what;
    }
}

TEST(AnalogSectionSettings, DefaultsAndPositions) {
    const SyntheticTables tables(realShapes());
    auto section = makeSection(tables);
    ASSERT_TRUE(section);
    const int entries[kAnalogBandCount] = {0, 5, 0, 0, 0, 0};
    const double positions[kAnalogBandCount] = {0.0, 0.0, 0.5, 0.5, 0.5, 0.5};
    for (int b = 0; b < kAnalogBandCount; ++b) {
        EXPECT_EQ(section->band(b).activeCascade().selectedEntry(), entries[b]) << b;
        EXPECT_EQ(inside(section->band(b)).currentPosition, positions[b]) << b;
    }
    // The arc-cosine bands sit exactly on their middle stored position.
    EXPECT_EQ(section->band(kAnalogHMF).activeCascade().loadedInterval(), 32);
    // Both expected values lie on an interval boundary, so a mapped position even slightly too low
    // would load interval 31 or 63 instead.
    EXPECT_EQ(section->band(kAnalogHF).activeCascade().loadedInterval(), 64);

    struct PositionCase {
        double asked;
        double target;
    };
    // Out-of-range knobs are clamped to 0..1 and NaN becomes 0. The order helps: NaN follows 0.3,
    // so a section that ignored it and kept its old target would fail, and so would one that let
    // NaN through, as NaN equals nothing.
    const PositionCase cases[] = {{-0.2, 0.0},
                                  {1.7, 1.0},
                                  {0.3, 0.3},
                                  {std::numeric_limits<double>::quiet_NaN(), 0.0},
                                  {std::numeric_limits<double>::infinity(), 1.0},
                                  {-std::numeric_limits<double>::infinity(), 0.0}};
    for (const PositionCase& c : cases) {
        AnalogSettings settings;
        settings.hfPosition = settings.hmfPosition = settings.lmfPosition = settings.lfPosition = c.asked;
        settings.hpSelector = 4;  // HP and LP always sit at position 0
        section->applySettings(settings);
        for (int b : {kAnalogHF, kAnalogHMF, kAnalogLMF, kAnalogLF})
            EXPECT_EQ(inside(section->band(b)).targetPosition, c.target) << c.asked;
        EXPECT_EQ(inside(section->band(kAnalogHP)).targetPosition, 0.0);
    }
}

// load takes the interval from its caller and limits the knob to that interval instead of choosing
// one from the position. It replaces coefficients and leaves the filter memories alone, so a
// moving knob does not restart the filter.
TEST(AnalogCascadeLoad, KeepsStateAndRecordsInterval) {
    SyntheticBand shape = bandShape(1, 17, 2, PositionMapping::Linear);
    // Each stored position adds 0.5 to b0, which makes b0 tell where in the table the load landed:
    // position 10 gives 6.0 and position 11 gives 6.5.
    shape.positionStep = 0.5;
    std::array<SyntheticBand, kAnalogBandCount> shapes = realShapes();
    shapes[kAnalogHMF] = shape;
    const SyntheticTables tables(shapes);
    const AnalogTableDescriptor& d = tables.descriptors()[kAnalogHMF];

    AnalogCascade cascade;
    // Values are planted in both stages and in both kinds of memory, then checked after three
    // loads.
    inside(cascade).stages[0].s1[1] = 0.25;
    inside(cascade).stages[1].s2[0] = -0.5;
    cascade.load(d, 10, 12.5 / 16.0);  // knob inside interval 12: the right end of 10
    EXPECT_EQ(inside(cascade).interval, 10);
    EXPECT_EQ(inside(cascade).stageCount, 2);
    EXPECT_EQ(inside(cascade).stages[0].coefficients.b0, 1.0 + 0.5 * 11);
    cascade.load(d, 10, 8.5 / 16.0);  // inside interval 8: the left end of 10
    EXPECT_EQ(inside(cascade).stages[0].coefficients.b0, 1.0 + 0.5 * 10);
    cascade.load(d, 10, 10.25 / 16.0);
    // Inside the interval the coefficients are interpolated: a quarter of the way from 6.0 to 6.5
    // is 6.125. Knob values in sixteenths and these sums are exact in binary, so no tolerance is
    // needed.
    EXPECT_EQ(inside(cascade).stages[0].coefficients.b0, 1.0 + 0.5 * 10.25);
    EXPECT_EQ(inside(cascade).stages[0].s1[1], 0.25);
    EXPECT_EQ(inside(cascade).stages[1].s2[0], -0.5);
}

TEST(AnalogSectionReset, JumpsToTargetsWithClearedState) {
    std::array<SyntheticBand, kAnalogBandCount> shapes = realShapes();
    // The pole and the running stages leave non-zero filter memory behind, and the entry step
    // makes the entries differ, so reset has something to clear and something to switch.
    for (SyntheticBand& b : shapes) b.pole = 0.9, b.filterStages = true, b.entryStep = 0.1;
    const SyntheticTables tables(shapes);
    auto section = makeSection(tables);
    ASSERT_TRUE(section);
    AnalogSettings settings;
    settings.hmfSelector = 5;
    settings.hmfPosition = 0.9;
    settings.hpSelector = 3;
    section->applySettings(settings);
    std::vector<float> left = hostkit::uniformNoise(500, 3, 0.5f), right = hostkit::uniformNoise(500, 4, 0.5f);
    // 500 frames fall short of the 960-frame selector fade at 48000, so the HP crossfade cannot
    // have finished. The two assertions that follow stop the test if the section is not in
    // mid-switch, where the checks after reset would prove little.
    processInChunks(*section, left, right, 64);
    ASSERT_TRUE(section->band(kAnalogHP).isFading());     // mid-fade
    ASSERT_TRUE(section->band(kAnalogHMF).isWarmingUp());  // mid-glide and mid-warm-up

    section->reset();
    for (int b = 0; b < kAnalogBandCount; ++b) {
        const AnalogBandModel& band = section->band(b);
        EXPECT_EQ(inside(band).currentPosition, inside(band).targetPosition);
        EXPECT_EQ(band.activeCascade().selectedEntry(), band.targetEntry());
        // The coefficients must be loaded for the position jumped to, not for the one the glide
        // had reached.
        EXPECT_EQ(band.activeCascade().loadedInterval(), band.tablePosition(inside(band).currentPosition).interval);
        EXPECT_FALSE(band.isFading());
        EXPECT_FALSE(band.isWarmingUp());
        EXPECT_FALSE(inside(band).pending);
        EXPECT_EQ(inside(band).updateCountdown, 0);
        EXPECT_EQ(inside(band).historyWrite, 0);
        // ASSERT ends the test at the first non-zero sample instead of reporting the whole history
        // buffer.
        for (double h : inside(band).history) ASSERT_EQ(h, 0.0);
        for (const BiquadSection& s : inside(inside(band).active).stages)
            EXPECT_TRUE(s.s1[0] == 0.0 && s.s1[1] == 0.0 && s.s2[0] == 0.0 && s.s2[1] == 0.0);
    }
    // HMF selector 5 without the variant gives 2 x 5 - 3 = 7, and HP selector 3 gives entry 2.
    EXPECT_EQ(section->band(kAnalogHMF).activeCascade().selectedEntry(), 7);
    EXPECT_EQ(section->band(kAnalogHP).activeCascade().selectedEntry(), 2);

    // The first frame after the reset runs an update but has nothing to switch.
    float l = 0.5f, r = -0.5f;
    float* channels[2] = {&l, &r};
    section->process(channels, 2, 1);
    for (int b = 0; b < kAnalogBandCount; ++b) {
        EXPECT_FALSE(section->band(b).isFading()) << b;
        // The counter goes from 0 to 1 over one frame, not to 15, so it counts frames upward from
        // the latest update.
        EXPECT_EQ(inside(section->band(b)).updateCountdown, 1);
    }
}

}  // namespace
