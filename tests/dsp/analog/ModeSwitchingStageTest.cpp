// The stage between the Digital and Analog sections: chunking, priming from
// the input history spread over the chunks after a switch, and the 20 ms
// crossfade between the modes.
#include "hostkit/AllocationCounter.h"
#include "AnalogTestSupport.h"
#include "ModeSwitchingStageInspection.h"
#include "dsp/analog/ModeSwitchingStage.h"
#include "dsp/digital/DigitalSection.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

using namespace veltra;

namespace {

void setUpDigital(DigitalSection& digital, double rate, const ParameterSnapshot& snapshot) {
    digital.setSampleRate(rate);
    digital.reset(snapshot);
}

// A Digital section that audibly differs from the input.
ParameterSnapshot lowShelfBoost() {
    ParameterSnapshot s;
    s.bands[DigitalBand::LowShelf].gainDb = 6.0;
    s.bands[DigitalBand::LowShelf].frequencyHz = 300.0;
    return s;
}

// The engine's side of the stage: both sections and the stage, prepared and
// reset as the engine does it.
struct Engine {
    DigitalSection digital;
    std::unique_ptr<AnalogSection> analog = std::make_unique<AnalogSection>();
    ModeSwitchingStage stage;
    AnalogSettings settings;
    bool analogSelected = true;

    Engine(const SyntheticTables* tables, double rate, const ParameterSnapshot& snapshot, bool selected,
           const AnalogSettings& analogSettings = AnalogSettings{}) {
        if (tables != nullptr) tables->install(*analog);
        settings = analogSettings;
        analogSelected = selected;
        setUpDigital(digital, rate, snapshot);
        stage.prepare(*analog, rate);
        stage.reset(*analog, settings, analogSelected);
    }

    void block(std::vector<float>& left, std::vector<float>& right, std::size_t at, int frames) {
        stage.process(digital, *analog, settings, analogSelected, left.data() + at, right.data() + at, frames);
    }
};

// A freshly reset Analog section primed over silence, as the stage primes it
// after a reset.
std::unique_ptr<AnalogSection> primedOverSilence(const SyntheticTables& tables, double rate,
                                                 const AnalogSettings& settings) {
    auto section = makeSection(tables, rate, settings);
    std::vector<float> silenceLeft(2048), silenceRight(2048);
    processInChunks(*section, silenceLeft, silenceRight, 64);
    return section;
}

std::array<SyntheticBand, kAnalogBandCount> filteringShapes() {
    std::array<SyntheticBand, kAnalogBandCount> shapes = realShapes();
    for (SyntheticBand& b : shapes) {
        b.pole = 0.95;
        b.filterStages = true;
        b.entryStep = 0.1;
    }
    return shapes;
}

TEST(ModeSwitchingStage, AfterResetInAnalogModeTheAnalogSectionIsHeardFromFrameZero) {
    const SyntheticTables tables(filteringShapes());
    AnalogSettings settings;
    settings.hmfSelector = 4;
    Engine engine(&tables, 44100.0, lowShelfBoost(), true, settings);
    ASSERT_TRUE(engine.stage.analogIsAvailable());
    EXPECT_EQ(engine.stage.analogWeight(), 1.0f);

    std::vector<float> left = hostkit::uniformNoise(300, 21, 0.5f), right = hostkit::uniformNoise(300, 22, 0.5f);
    std::vector<float> expectLeft = left, expectRight = right;
    engine.block(left, right, 0, 300);

    auto reference = primedOverSilence(tables, 44100.0, settings);
    processInChunks(*reference, expectLeft, expectRight, 64);
    EXPECT_TRUE(sameBits(left.data(), expectLeft.data(), left.size() * sizeof(float)));
    EXPECT_TRUE(sameBits(right.data(), expectRight.data(), right.size() * sizeof(float)));
    EXPECT_TRUE(engine.stage.analogIsRunning());
    // Priming over silence was skipped: the first band saw only this block.
    EXPECT_FALSE(engine.stage.catchingUp());
    EXPECT_EQ(inside(engine.analog->band(kAnalogHP)).historyWrite, 300);
}

TEST(ModeSwitchingStage, BlocksAreCutIntoChunksOfSixtyFour) {
    // Two bands change selector at once. One warm-up runs at a time and the
    // next starts only in a later call, so the output shows where the chunks
    // begin: cut into chunks, LMF starts in the chunk after HMF has caught up
    // and crossfades within the block; as one call it would not start.
    const SyntheticTables tables(filteringShapes());
    Engine engine(&tables, 48000.0, ParameterSnapshot{}, true);
    const int frames = 64 + 800;
    std::vector<float> left = hostkit::uniformNoise(frames, 23, 0.5f), right = hostkit::uniformNoise(frames, 24, 0.5f);
    engine.block(left, right, 0, 64);  // running
    ASSERT_FALSE(engine.stage.catchingUp());

    AnalogSettings settings;
    settings.hmfSelector = 3;
    settings.lmfSelector = 5;
    engine.settings = settings;
    auto asChunks = std::make_unique<AnalogSection>(*engine.analog);
    auto asOneCall = std::make_unique<AnalogSection>(*engine.analog);
    asChunks->applySettings(settings);
    asOneCall->applySettings(settings);
    std::vector<float> chunkLeft(left.begin() + 64, left.end()), chunkRight(right.begin() + 64, right.end());
    std::vector<float> oneLeft = chunkLeft, oneRight = chunkRight;
    processInChunks(*asChunks, chunkLeft, chunkRight, 64);  // 12 x 64 + 32
    float* whole[2] = {oneLeft.data(), oneRight.data()};
    asOneCall->process(whole, 2, 800);

    engine.block(left, right, 64, 800);
    EXPECT_TRUE(sameBits(left.data() + 64, chunkLeft.data(), 800 * sizeof(float)));
    EXPECT_TRUE(sameBits(right.data() + 64, chunkRight.data(), 800 * sizeof(float)));
    EXPECT_FALSE(sameBits(left.data() + 64, oneLeft.data(), 800 * sizeof(float)));  // the fixture can tell
    EXPECT_TRUE(engine.analog->band(kAnalogHMF).isFading());
    EXPECT_TRUE(engine.analog->band(kAnalogLMF).isFading());
    EXPECT_FALSE(asOneCall->band(kAnalogLMF).isFading());
}

// Pure gains: the Analog section doubles the signal, the Digital one passes
// it, so the output of a DC input of 1 is 1 + modeFade.
std::array<SyntheticBand, kAnalogBandCount> doublingShapes() {
    std::array<SyntheticBand, kAnalogBandCount> shapes = realShapes();
    shapes[kAnalogHMF] = bandShape(21, 3, 2, PositionMapping::ArcCosine);
    shapes[kAnalogHMF].entryStep = 1.0;  // entry 1: gain 2
    return shapes;
}

AnalogSettings doublingSettings() {
    AnalogSettings s;
    s.hmfSelector = 2;
    return s;
}

// Each 64-frame chunk pays for four 64-frame pieces of the catch-up and adds
// one, the first half a piece less (the reset that begins): after b chunks
// 32 + b - (4b - 1) pieces are left. The chunk that ends the catch-up pays a
// quarter more for its own piece (it is mixed in), so it must begin with at
// most three left: 32 + b - (4(b - 1) - 1) <= 3, the twelfth.
constexpr int kCatchUpChunks = 12;

TEST(ModeSwitchingStage, DigitalToAnalogFadesLinearlyOnceCaughtUpAndTurnsAround) {
    const SyntheticTables tables(doublingShapes());
    Engine engine(&tables, 48000.0, ParameterSnapshot{}, false, doublingSettings());
    EXPECT_EQ(engine.stage.analogWeightStep(), 1.0f / 960.0f);
    std::vector<float> left(6000, 1.0f), right(6000, -1.0f);

    engine.block(left, right, 0, 256);
    for (int i = 0; i < 256; ++i) ASSERT_EQ(left[i], 1.0f);
    EXPECT_FALSE(engine.stage.analogIsRunning());

    // Analog from the next block on: the Digital section alone while the
    // Analog section catches up, then the weight rises by 1/960 per frame.
    engine.analogSelected = true;
    const int wait = 64 * (kCatchUpChunks - 1);
    for (std::size_t at = 256; at < 256 + 1728; at += 64) {
        engine.block(left, right, at, 64);
        EXPECT_EQ(engine.stage.catchingUp(), at - 256 < static_cast<std::size_t>(wait)) << at;
    }
    for (int i = 0; i < 1728; ++i) {
        const double expected = i < wait ? 0.0 : std::min(1.0, (i - wait + 1) / 960.0);
        ASSERT_NEAR(left[256 + i] - 1.0, expected, 2e-5) << i;
        if (i < wait) {
            ASSERT_EQ(left[256 + i], 1.0f) << i;
        }
        ASSERT_EQ(right[256 + i], -left[256 + i]);
    }
    EXPECT_EQ(left[256 + wait + 970], 2.0f);
    EXPECT_EQ(engine.stage.analogWeight(), 1.0f);

    // Back to Digital, then to Analog again 400 frames into the fade-out: the
    // fade turns around where it stands, and the section is not primed again.
    // Blocks of 100 frames are chunks of 64 and 36.
    const AnalogBandModel& hp = engine.analog->band(kAnalogHP);
    const int runningSince = inside(hp).historyWrite;
    engine.analogSelected = false;
    for (std::size_t at = 1984; at < 2384; at += 100) engine.block(left, right, at, 100);
    const float turnedAt = engine.stage.analogWeight();
    EXPECT_NEAR(turnedAt, 1.0 - 400 / 960.0, 1e-5);
    engine.analogSelected = true;
    engine.block(left, right, 2384, 100);
    EXPECT_FALSE(engine.stage.catchingUp());
    EXPECT_NEAR(left[2384] - 1.0f, turnedAt + 1 / 960.0, 1e-5);
    EXPECT_NEAR(left[2483] - 1.0f, turnedAt + 100 / 960.0, 1e-5);
    EXPECT_EQ(inside(hp).historyWrite, (runningSince + 500) % kAnalogHistoryLength);

    // A full fade-out ends the Analog section's run at the next chunk.
    engine.analogSelected = false;
    engine.block(left, right, 2484, 1000);
    EXPECT_EQ(engine.stage.analogWeight(), 0.0f);
    EXPECT_FALSE(engine.stage.analogIsRunning());
    EXPECT_EQ(left[3483], 1.0f);
}

TEST(ModeSwitchingStage, DigitalModeLeavesTheAnalogSectionAloneButRecordsHistory) {
    const SyntheticTables tables(filteringShapes());
    Engine engine(&tables, 48000.0, lowShelfBoost(), true);
    std::vector<float> left = hostkit::uniformNoise(8000, 25, 0.5f), right = hostkit::uniformNoise(8000, 26, 0.5f);
    std::vector<float> input = left;
    engine.block(left, right, 0, 1000);
    engine.analogSelected = false;
    engine.block(left, right, 1000, 1000);  // fades out within this block
    ASSERT_EQ(engine.stage.analogWeight(), 0.0f);
    engine.block(left, right, 2000, 64);  // the chunk that notices
    ASSERT_FALSE(engine.stage.analogIsRunning());

    auto before = std::make_unique<AnalogSection>(*engine.analog);
    engine.block(left, right, 2064, 3000);
    for (int b = 0; b < kAnalogBandCount; ++b) EXPECT_TRUE(sameBandState(engine.analog->band(b), before->band(b)));
    const int ring = ModeSwitchingStage::kRingFrames;
    EXPECT_EQ(inside(engine.stage).inputHistoryWrite, 5064 % ring);
    for (int i = 0; i < ring; ++i) {
        const int frame = 5064 - ring + i;
        ASSERT_EQ(inside(engine.stage).inputHistory[0][frame % ring], input[frame]) << frame;
    }
}

TEST(ModeSwitchingStage, StartingTheAnalogSectionPrimesItWithTheLast2048FramesOverTheNextChunks) {
    const SyntheticTables tables(filteringShapes());
    Engine engine(&tables, 48000.0, ParameterSnapshot{}, false);
    std::vector<float> left = hostkit::uniformNoise(5000, 27, 0.5f), right = hostkit::uniformNoise(5000, 28, 0.5f);
    const std::vector<float> input = left;
    engine.block(left, right, 0, 4000);
    engine.analogSelected = true;
    engine.block(left, right, 4000, 50);

    // The first band has seen the oldest of the last 2048 dry frames before
    // the block: the 50 frames paid for 200, less half a piece for the
    // reset that began the catch-up, two whole 64-frame pieces.
    const AnalogBandModel& hp = engine.analog->band(kAnalogHP);
    ASSERT_TRUE(engine.stage.catchingUp());
    ASSERT_EQ(inside(hp).historyWrite, 2 * 64);
    int at = 4050;
    while (engine.stage.catchingUp() && at < 5000) {
        engine.block(left, right, static_cast<std::size_t>(at), 50);
        at += 50;
    }
    // Caught up within some 700 frames (2048 / 3): by then it has seen those
    // frames and every frame since.
    EXPECT_LE(at - 4000, 750);
    const int seen = 2048 + (at - 4000);
    ASSERT_EQ(inside(hp).historyWrite, seen % kAnalogHistoryLength);
    for (int frame = std::max(0, seen - kAnalogHistoryLength); frame < seen; ++frame)
        ASSERT_EQ(inside(hp).history[2 * (frame % kAnalogHistoryLength)], static_cast<double>(input[4000 - 2048 + frame])) << frame;
}

TEST(ModeSwitchingStage, UnsupportedRateIsTheDigitalSectionAlone) {
    const SyntheticTables tables(filteringShapes());
    Engine engine(&tables, 96000.0, lowShelfBoost(), true);
    EXPECT_FALSE(engine.stage.analogIsAvailable());
    EXPECT_EQ(engine.stage.analogWeightStep(), 1.0f / 1920.0f);
    EXPECT_FALSE(engine.analog->isPrepared());

    DigitalSection reference;
    setUpDigital(reference, 96000.0, lowShelfBoost());
    std::vector<float> left = hostkit::uniformNoise(3000, 29, 0.5f), right = hostkit::uniformNoise(3000, 30, 0.5f);
    std::vector<float> expectLeft = left, expectRight = right;
    for (std::size_t at = 0; at < 3000; at += 500) {
        engine.analogSelected = (at / 500) % 2 == 0;
        engine.block(left, right, at, 500);
    }
    for (std::size_t at = 0; at < 3000; at += 64)
        reference.process(expectLeft.data() + at, expectRight.data() + at, static_cast<int>(std::min<std::size_t>(64, 3000 - at)));
    EXPECT_TRUE(sameBits(left.data(), expectLeft.data(), left.size() * sizeof(float)));
    EXPECT_TRUE(sameBits(right.data(), expectRight.data(), right.size() * sizeof(float)));
    EXPECT_FALSE(engine.stage.analogIsRunning());
}

TEST(ModeSwitchingStage, ProcessingAndPrimingAllocateNothing) {
    if (!VELTRA_COUNTS_ALLOCATIONS) GTEST_SKIP() << "malloc belongs to the sanitizer here";
    const SyntheticTables tables(filteringShapes());
    Engine engine(&tables, 44100.0, lowShelfBoost(), false);
    std::vector<float> left = hostkit::uniformNoise(512, 31, 0.5f), right = hostkit::uniformNoise(512, 32, 0.5f);
    AllocationCount count;
    for (int i = 0; i < 60; ++i) {
        engine.analogSelected = (i / 5) % 2 == 1;  // primes every tenth block
        engine.settings.hmfSelector = 2 + (i / 7) % 4;
        engine.block(left, right, 0, 512);
    }
    engine.stage.reset(*engine.analog, engine.settings, true);
    engine.block(left, right, 0, 512);
    EXPECT_EQ(count.allocations(), 0);
}

// Level of a sine in dB over a window.
double levelDb(const std::vector<float>& x, std::size_t from, std::size_t count) {
    double sum = 0.0;
    for (std::size_t i = from; i < from + count; ++i) sum += double(x[i]) * x[i];
    return 10.0 * std::log10(sum / count);
}

TEST(ModeSwitchingStage, ModeChangeKeepsPolarityWithRealTables) {
    if (analogTableDescriptors(kAnalogRate48000) == nullptr)
        GTEST_SKIP() << "the library was built without Analog table data";
    // All Analog bands out: the chain keeps polarity, so the crossfade to the
    // flat Digital section cancels nothing.
    Engine engine(nullptr, 48000.0, ParameterSnapshot{}, false);
    ASSERT_TRUE(engine.stage.analogIsAvailable());
    const int total = 48000;
    std::vector<float> left(total), right(total);
    for (int i = 0; i < total; ++i) left[i] = right[i] = static_cast<float>(0.5 * std::sin(2 * std::numbers::pi * 1000.0 * i / 48000.0));
    const std::vector<float> input = left;
    for (int at = 0; at < total; at += 480) {
        engine.analogSelected = at >= 12000 && at < 30000;  // in at 250 ms, out at 625 ms
        engine.block(left, right, static_cast<std::size_t>(at), 480);
    }
    // Levels over one period of the sine: Digital (flat) before, Analog
    // steady (its fixed responses at 1 kHz, a few tenths of a dB), and no dip
    // below either while they are mixed.
    const double digitalDb = levelDb(left, 11000, 48);
    const double analogDb = levelDb(left, 20000, 48);
    EXPECT_NEAR(digitalDb, levelDb(input, 0, 48), 1e-3);
    EXPECT_LT(std::fabs(analogDb - digitalDb), 1.0);
    double lowest = 0.0, highest = -200.0;
    for (std::size_t from = 9600; from + 48 <= static_cast<std::size_t>(total); from += 48) {
        lowest = std::min(lowest, levelDb(left, from, 48));
        highest = std::max(highest, levelDb(left, from, 48));
    }
    EXPECT_GT(lowest, std::min(digitalDb, analogDb) - 0.05);
    EXPECT_LT(highest, std::max(digitalDb, analogDb) + 0.05);
}

}  // namespace
