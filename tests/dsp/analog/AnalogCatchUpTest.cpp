// The Analog section's start spread over the chunks after a switch: until it
// has caught up the output is the Digital section's, bit for bit; from then on
// it is what a section primed at once in the switch chunk gives, bit for bit,
// with the mode fade starting in the chunk that caught up. Checked against a
// model of the stage that primes at once, over mode changes, settings changes
// (with band warm-ups inside the replay), chunk lengths from 1 to 64, resets,
// rate changes and more settings than a catch-up keeps.
#include "AnalogTestSupport.h"
#include "dsp/analog/ModeSwitchingStage.h"
#include "dsp/digital/DigitalSection.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

using namespace veltra;

namespace {

ParameterSnapshot lowShelfBoost() {
    ParameterSnapshot s;
    s.bands[DigitalBand::LowShelf].gainDb = 6.0;
    s.bands[DigitalBand::LowShelf].frequencyHz = 300.0;
    return s;
}

void setUpDigital(DigitalSection& digital, double rate) {
    digital.setSampleRate(rate);
    digital.reset(lowShelfBoost());
}

// Filtering bands with table jumps in HMF and LMF, so that knob moves and
// selector changes start warm-ups inside a replay.
std::array<SyntheticBand, kAnalogBandCount> filteringShapes() {
    std::array<SyntheticBand, kAnalogBandCount> shapes = realShapes();
    for (SyntheticBand& b : shapes) {
        b.pole = 0.95;
        b.filterStages = true;
        b.entryStep = 0.1;
        b.positionStep = b.positions > 1 ? 0.5 / (b.positions - 1) : 0.0;
        b.jump = 0.2;
    }
    shapes[kAnalogHMF].flaggedPositions = {20, 40};
    shapes[kAnalogLMF].flaggedPositions = {32};
    return shapes;
}

// The stage with the Analog section primed at once when it starts, as the
// plain design has it: the section runs while the Analog mode is selected or
// the fade of a section primed at once (`plainFade`, rising from the chunk
// of the switch) is above 0. What is heard mixes with `fade`, which waits
// for the chunk in which the stage under test has caught up (`heard`); with
// `heard` always true the two fades are one and this is the plain design.
struct PrimedAtOnce {
    DigitalSection digital;
    std::unique_ptr<AnalogSection> analog = std::make_unique<AnalogSection>();
    std::vector<float> history[2];  // dry input since the last reset
    bool running = false;
    float fade = 0.0f;
    float plainFade = 0.0f;
    float step = 1.0f;

    PrimedAtOnce(const SyntheticTables& tables, double rate) {
        tables.install(*analog);
        prepare(rate);
    }
    bool prepare(double rate) {
        setUpDigital(digital, rate);
        step = 1.0f / static_cast<float>(std::lround(rate * 0.02));
        return analog->prepare(16, rate);
    }
    void reset(const AnalogSettings& settings, bool selected) {
        history[0].clear();
        history[1].clear();
        running = false;
        fade = plainFade = selected ? 1.0f : 0.0f;
        analog->applySettings(settings);
        analog->reset();
    }
    void prime(const AnalogSettings& settings) {
        analog->applySettings(settings);
        analog->reset();
        std::vector<float> piece[2] = {std::vector<float>(2048), std::vector<float>(2048)};
        for (int c = 0; c < 2; ++c) {
            const int have = std::min<int>(2048, static_cast<int>(history[c].size()));
            std::copy(history[c].end() - have, history[c].end(), piece[c].end() - have);
        }
        processInChunks(*analog, piece[0], piece[1], 64);
    }
    float towards(float weight, float target) const {
        return weight < target ? std::min(target, weight + step) : (weight > target ? std::max(target, weight - step) : weight);
    }
    // One chunk, in place.
    void chunk(float* left, float* right, int n, const AnalogSettings& settings, bool selected, bool heard) {
        analog->applySettings(settings);
        const bool path = selected || plainFade > 0.0f;
        if (path && !running) prime(settings);
        running = path;
        std::vector<float> al(left, left + n), ar(right, right + n);
        history[0].insert(history[0].end(), left, left + n);
        history[1].insert(history[1].end(), right, right + n);
        digital.process(left, right, n);
        if (!path) {
            fade = plainFade = 0.0f;
            return;
        }
        float* channels[2] = {al.data(), ar.data()};
        analog->process(channels, 2, n);
        const float target = selected ? 1.0f : 0.0f;
        for (int i = 0; i < n; ++i) plainFade = towards(plainFade, target);
        if (!heard) {
            fade = 0.0f;  // the Digital section alone until caught up
            return;
        }
        if (selected && fade == 1.0f) {
            std::copy(al.begin(), al.end(), left);
            std::copy(ar.begin(), ar.end(), right);
            return;
        }
        for (int i = 0; i < n; ++i) {
            fade = towards(fade, target);
            left[i] = left[i] + fade * (al[i] - left[i]);
            right[i] = right[i] + fade * (ar[i] - right[i]);
        }
    }
};

// The stage under test, the model and the plain design side by side, block
// by block; blocks of at most 64 frames, so that a block is one chunk. Every
// block must equal the model's; and wherever neither the stage's fade nor
// the plain design's is moving (both at 0, or both at 1, through the block),
// the plain design's too.
struct SideBySide {
    DigitalSection digital;
    std::unique_ptr<AnalogSection> analog = std::make_unique<AnalogSection>();
    ModeSwitchingStage stage;
    PrimedAtOnce model;
    PrimedAtOnce plain;
    const SyntheticTables& tables;
    AnalogSettings settings;
    bool selected = false;
    std::int64_t otherWork = 0;  // what each block claims from a catch-up
    int frame = 0;
    int switchedAt = -1;   // frame of the last start of the Analog section
    int caughtUpAt = -1;   // frame of the chunk in which it caught up
    int mismatches = 0;
    int settledAnalogBlocks = 0;  // blocks compared with the plain design at weight 1
    int settledMismatches = 0;

    SideBySide(const SyntheticTables& t, double rate) : model(t, rate), plain(t, rate), tables(t) {
        tables.install(*analog);
        prepare(rate);
    }
    void prepare(double rate) {
        setUpDigital(digital, rate);
        stage.prepare(*analog, rate);
        const bool available = model.prepare(rate);
        plain.prepare(rate);
        EXPECT_EQ(stage.analogIsAvailable(), available);
        reset();
    }
    void reset() {
        stage.reset(*analog, settings, selected);
        for (PrimedAtOnce* m : {&model, &plain}) {
            m->reset(settings, selected && stage.analogIsAvailable());
            if (!stage.analogIsAvailable()) m->fade = m->plainFade = 0.0f;
        }
    }
    void block(const float* inLeft, const float* inRight, int n) {
        std::vector<float> left(inLeft, inLeft + n), right(inRight, inRight + n);
        std::vector<float> expectLeft = left, expectRight = right, plainLeft = left, plainRight = right;
        const bool wasRunning = stage.analogIsRunning();
        const float stageBefore = stage.analogWeight(), plainBefore = plain.fade;
        stage.process(digital, *analog, settings, selected, left.data(), right.data(), n, [this] { return otherWork; });
        if (stage.analogIsRunning() && !wasRunning) switchedAt = frame;
        const bool available = stage.analogIsAvailable();
        if (!available) {
            model.digital.process(expectLeft.data(), expectRight.data(), n);
            plain.digital.process(plainLeft.data(), plainRight.data(), n);
        } else {
            const bool heard = !stage.catchingUp();
            if (stage.analogIsRunning() && heard && caughtUpAt < switchedAt) caughtUpAt = frame;
            model.chunk(expectLeft.data(), expectRight.data(), n, settings, selected, heard);
            plain.chunk(plainLeft.data(), plainRight.data(), n, settings, selected, true);
        }
        const auto same = [n](const std::vector<float>& a, const std::vector<float>& b) {
            return sameBits(a.data(), b.data(), sizeof(float) * n);
        };
        if (!same(left, expectLeft) || !same(right, expectRight)) ++mismatches;
        const float w = stage.analogWeight();
        const bool settled = (w == 0.0f || w == 1.0f) && stageBefore == w && plainBefore == w && plain.fade == w;
        if (settled && !stage.catchingUp()) {
            if (!same(left, plainLeft) || !same(right, plainRight)) ++settledMismatches;
            settledAnalogBlocks += w == 1.0f && available;
        }
        frame += n;
    }
    void run(const std::vector<float>& left, const std::vector<float>& right, int until, int n) {
        while (frame < until) block(left.data() + frame, right.data() + frame, std::min(n, until - frame));
    }
};

// A random walk of settings that changes selectors (warm-ups), knob
// positions (glides, table jumps) and variants.
void changeSomething(AnalogSettings& s, std::mt19937& rng) {
    std::uniform_real_distribution<double> knob(0.0, 1.0);
    switch (rng() % 4) {
        case 0: s.hmfSelector = 2 + static_cast<int>(rng() % 10), s.hmfPosition = knob(rng); break;
        case 1: s.lmfPosition = knob(rng), s.lmfVariant = s.lmfPosition < 0.5; break;
        case 2: s.lfSelector = 1 + static_cast<int>(rng() % 6); break;
        default: s.hpSelector = 1 + static_cast<int>(rng() % 6); break;
    }
}

TEST(AnalogCatchUp, DigitalUntilCaughtUpThenWhatAnAtOncePrimedSectionGives) {
    const SyntheticTables tables(filteringShapes());
    int settledAnalogBlocks = 0;  // blocks compared with the plain design in the Analog mode
    for (int seed = 1; seed <= 6; ++seed) {
        SideBySide run(tables, seed % 2 ? 48000.0 : 44100.0);
        std::mt19937 rng(static_cast<unsigned>(seed));
        std::uniform_int_distribution<int> blockSize(1, 64);
        const std::vector<float> left = hostkit::uniformNoise(60000, 100 + seed, 0.5f), right = hostkit::uniformNoise(60000, 200 + seed, 0.5f);
        int switches = 0, warmUpsInReplay = 0;
        while (run.frame < 56000) {
            // Mode changes now and then, some of them during a catch-up and
            // quick ones while a fade runs.
            const float w = run.stage.analogWeight();
            const bool fading = w > 0.0f && w < 1.0f;
            if (rng() % (run.stage.catchingUp() ? 40 : fading ? 12 : 90) == 0) {
                run.selected = !run.selected;
                switches += run.selected;
            }
            // Settings changes: often while catching up, so the replay has
            // to give each chunk its own and runs band warm-ups.
            if (rng() % (run.stage.catchingUp() ? 3 : 25) == 0) changeSomething(run.settings, rng);
            // Other work of the block claiming part of a catch-up's pay now and then.
            run.otherWork = rng() % 4 == 0 ? static_cast<std::int64_t>(rng() % 4000) : 0;
            const int n = seed == 6 ? 64 : blockSize(rng);
            run.block(left.data() + run.frame, right.data() + run.frame, n);
            if (run.stage.catchingUp())
                for (int b = 0; b < kAnalogBandCount; ++b) warmUpsInReplay += run.analog->band(b).isWarmingUp();
        }
        EXPECT_EQ(run.mismatches, 0) << "seed " << seed;
        EXPECT_EQ(run.settledMismatches, 0) << "seed " << seed;
        settledAnalogBlocks += run.settledAnalogBlocks;
        EXPECT_GT(switches, 2) << seed;
        EXPECT_GT(warmUpsInReplay, 0) << seed;
    }
    EXPECT_GT(settledAnalogBlocks, 500);
}

TEST(AnalogCatchUp, CatchesUpWithinAboutFifteenMillisecondsWhateverTheBlockLength) {
    // Steady settings: four frames of Analog processing per frame arriving,
    // in whole 64-frame pieces, less half a piece for the reset that begins;
    // tiny blocks save up for a piece. The chunk that ends it spends no more
    // than its own pay, a quarter more for its own piece (the mix).
    const SyntheticTables tables(filteringShapes());
    struct Case {
        int block;
        int caughtUpBy;  // frames after the switch, the chunk that caught up included
    };
    const Case cases[] = {{64, 768}, {32, 704}, {100, 764}, {37, 740}, {16, 704}, {5, 695}, {1, 694}};
    for (const Case& c : cases) {
        SideBySide run(tables, 48000.0);
        const std::vector<float> left = hostkit::uniformNoise(8000, 7, 0.5f), right = hostkit::uniformNoise(8000, 8, 0.5f);
        while (run.frame < 3000) run.block(left.data() + run.frame, right.data() + run.frame, std::min(64, c.block));
        run.selected = true;
        int chunks = 0;
        const int from = run.frame;
        while (run.frame < 7000 && (chunks == 0 || run.stage.catchingUp())) {
            // 100-frame blocks are chunks of 64 and 36.
            const int n = c.block > 64 ? (chunks % 2 ? c.block - 64 : 64) : c.block;
            run.block(left.data() + run.frame, right.data() + run.frame, n);
            ++chunks;
        }
        EXPECT_EQ(run.frame - from, c.caughtUpBy) << c.block;
        EXPECT_EQ(run.caughtUpAt, run.frame - (c.block > 64 ? (chunks % 2 ? 64 : c.block - 64) : c.block)) << c.block;
        EXPECT_EQ(run.mismatches, 0) << c.block;
    }
}

TEST(AnalogCatchUp, ResetOrRateChangeDuringTheCatchUpStartsAfresh) {
    const SyntheticTables tables(filteringShapes());
    struct Case {
        const char* what;
        double rate;  // 0: a reset at the same rate
        bool analogAfter;
    };
    const Case cases[] = {
        {"reset in the Analog mode: Analog from the first frame", 0.0, true},
        {"reset in the Digital mode", 0.0, false},
        {"prepare at 44100 Hz", 44100.0, true},
        {"prepare at 96000 Hz: Digital alone", 96000.0, true},
    };
    for (const Case& c : cases) {
        SideBySide run(tables, 48000.0);
        const std::vector<float> left = hostkit::uniformNoise(8000, 9, 0.5f), right = hostkit::uniformNoise(8000, 10, 0.5f);
        while (run.frame < 3000) run.block(left.data() + run.frame, right.data() + run.frame, 64);
        run.selected = true;
        for (int i = 0; i < 4; ++i) run.block(left.data() + run.frame, right.data() + run.frame, 64);
        ASSERT_TRUE(run.stage.catchingUp());
        run.selected = c.analogAfter;
        if (c.rate > 0.0)
            run.prepare(c.rate);
        else
            run.reset();
        EXPECT_FALSE(run.stage.catchingUp()) << c.what;
        const int resetAt = run.frame;
        while (run.frame < 6000) run.block(left.data() + run.frame, right.data() + run.frame, 64);
        EXPECT_EQ(run.mismatches, 0) << c.what;
        // No catch-up after a reset: priming over the cleared history is skipped.
        EXPECT_FALSE(run.stage.catchingUp()) << c.what;
        if (run.stage.analogIsAvailable() && c.analogAfter) {
            EXPECT_EQ(run.switchedAt, resetAt) << c.what;
            EXPECT_EQ(run.caughtUpAt, resetAt) << c.what;
        }
    }
}

// Back to "Digital" while catching up: a section primed at once would be
// fading out from where its fade stood, so the catch-up goes on, unheard,
// for as long; when that fade is over it is dropped, and a later start
// primes afresh.
TEST(AnalogCatchUp, BackToDigitalWhileCatchingUpRunsOnForThePrimedSectionsFadeOut) {
    const SyntheticTables tables(filteringShapes());
    SideBySide run(tables, 48000.0);
    const std::vector<float> left = hostkit::uniformNoise(8000, 11, 0.5f), right = hostkit::uniformNoise(8000, 12, 0.5f);
    run.run(left, right, 3008, 64);
    run.selected = true;
    run.run(left, right, 3008 + 5 * 64, 64);
    ASSERT_TRUE(run.stage.catchingUp());
    run.selected = false;
    // 320 frames of fade in, as many of fade out (a step more or less as
    // the float steps round), then the chunk that finds it over.
    int blocksOut = 0;
    while (run.stage.analogIsRunning() && blocksOut < 20) {
        if (blocksOut < 5) {
            EXPECT_TRUE(run.stage.catchingUp()) << blocksOut;  // it may catch up, unheard, later
        }
        EXPECT_EQ(run.stage.analogWeight(), 0.0f);
        run.block(left.data() + run.frame, right.data() + run.frame, 64);
        ++blocksOut;
    }
    EXPECT_GE(blocksOut, 6);
    EXPECT_LE(blocksOut, 7);
    EXPECT_FALSE(run.stage.catchingUp());
    run.selected = true;
    const int again = run.frame;
    run.run(left, right, 6000, 64);
    EXPECT_EQ(run.switchedAt, again);
    EXPECT_GT(run.caughtUpAt, again);
    EXPECT_EQ(run.mismatches, 0);
    EXPECT_EQ(run.settledMismatches, 0);
}

// Analog, Digital and Analog again before a section primed at once would
// have faded out: it is still running when the mode comes back, as that one
// would be, however early the fade heard has ended; from the end of the
// fades on the output is the plain design's, bit for bit. Back and forth
// while catching up, during the fade in and during the fade out, and once
// after the primed fade is over (where both prime again).
TEST(AnalogCatchUp, QuickBackAndForthKeepsTheSectionAPrimedOneWouldKeep) {
    const SyntheticTables tables(filteringShapes());
    struct Case {
        const char* what;
        int analogFor;   // frames in the Analog mode before going back
        int digitalFor;  // frames in the Digital mode before coming back
        bool primesAgain;
    };
    const Case cases[] = {
        {"back while catching up, again at once", 320, 64, false},
        {"back while catching up, again after the heard fade", 512, 448, false},
        {"back early in the fade in, again after it faded out", 832, 640, false},
        {"back late in the fade in", 1280, 896, false},
        {"back after the fade in, again while fading out", 3200, 640, false},
        {"back after the primed fade out is over", 832, 896, true},
    };
    for (const Case& c : cases) {
        for (const int n : {64, 16, 5}) {
            SideBySide run(tables, 48000.0);
            const std::vector<float> left = hostkit::uniformNoise(12000, 15, 0.5f),
                                     right = hostkit::uniformNoise(12000, 16, 0.5f);
            run.run(left, right, 3000, n);
            run.selected = true;
            run.run(left, right, 3000 + c.analogFor, n);
            const int started = run.switchedAt;
            run.selected = false;
            run.run(left, right, 3000 + c.analogFor + c.digitalFor, n);
            run.selected = true;
            run.run(left, right, 11000, n);
            EXPECT_EQ(run.switchedAt != started, c.primesAgain) << c.what << ", blocks of " << n;
            EXPECT_EQ(run.stage.analogWeight(), 1.0f) << c.what << ", blocks of " << n;
            EXPECT_EQ(run.mismatches, 0) << c.what << ", blocks of " << n;
            EXPECT_EQ(run.settledMismatches, 0) << c.what << ", blocks of " << n;
            EXPECT_GT(run.settledAnalogBlocks, 3000 / n) << c.what << ", blocks of " << n;
        }
    }
}

// Tiny blocks with a knob moving in every block: hundreds of different
// settings during one catch-up, each replayed with its own chunk, so the
// output is the model's throughout and the plain design's after the fades.
TEST(AnalogCatchUp, EverySettingDuringTheCatchUpIsReplayed) {
    const SyntheticTables tables(filteringShapes());
    for (const int n : {4, 1}) {
        SideBySide run(tables, 48000.0);
        const std::vector<float> left = hostkit::uniformNoise(8000, 13, 0.5f), right = hostkit::uniformNoise(8000, 14, 0.5f);
        run.run(left, right, 3008, 64);
        run.settings.hfSelector = 3;
        run.selected = true;
        int blocks = 0;
        while (blocks == 0 || run.stage.catchingUp()) {
            run.settings.hfPosition = 0.5 + 0.4 * std::sin(0.05 * blocks);  // HF has no table jumps
            run.block(left.data() + run.frame, right.data() + run.frame, n);
            ++blocks;
        }
        EXPECT_GT(blocks, 150) << n;
        EXPECT_EQ(run.analog->appliedSettings(), run.settings) << n;
        run.run(left, right, 8000, n);
        EXPECT_EQ(run.mismatches, 0) << n;
        EXPECT_EQ(run.settledMismatches, 0) << n;
        EXPECT_GT(run.settledAnalogBlocks, 2000 / n) << n;
    }
}

// What other work claims is given up from the catch-up's pay, never below
// twice the frames arriving: with every block claiming more than it can
// give, 64-frame blocks replay two pieces each (the backlog falls by 64
// frames a block), and the output stays what the model gives.
TEST(AnalogCatchUp, ClaimedWorkLeavesTwiceThePace) {
    const SyntheticTables tables(filteringShapes());
    SideBySide run(tables, 48000.0);
    const std::vector<float> left = hostkit::uniformNoise(12000, 17, 0.5f), right = hostkit::uniformNoise(12000, 18, 0.5f);
    run.run(left, right, 3008, 64);
    run.selected = true;
    run.otherWork = std::int64_t{1} << 40;
    run.block(left.data() + run.frame, right.data() + run.frame, 64);
    int last = run.stage.catchUpBacklog();
    int blocks = 1, held = 0;
    while (run.stage.catchingUp() && blocks < 100) {
        run.block(left.data() + run.frame, right.data() + run.frame, 64);
        ++blocks;
        if (!run.stage.catchingUp()) break;
        // Once, at the end, the chunk that would end it waits for the room to mix itself in.
        if (run.stage.catchUpBacklog() == last) {
            ++held;
        } else {
            EXPECT_EQ(run.stage.catchUpBacklog(), last - 64) << "block " << blocks;
        }
        last = run.stage.catchUpBacklog();
    }
    EXPECT_LE(held, 1);
    // Two pieces a block: each 64 frames arriving replayed, and 64 of the history.
    EXPECT_EQ(blocks - held, 2048 / 64 + 1);
    run.otherWork = 0;
    run.run(left, right, 8000, 64);
    EXPECT_EQ(run.mismatches, 0);
    EXPECT_EQ(run.settledMismatches, 0);
}

TEST(AnalogCatchUp, AfterAResetPrimingOverSilenceChangesNothingWithRealTables) {
    // Why the stage skips it: a reset section run over 2048 zero frames gives
    // the same output as one that was not, here with every band in, at both
    // rates, through a later selector change and its warm-up. Some of its
    // states are -0 where the other's are +0, so while the input stays exactly
    // silent an output may differ in the sign of zero; from the first sample
    // that is not zero on, they agree bit for bit.
    for (AnalogTableRate rate : {kAnalogRate44100, kAnalogRate48000}) {
        if (analogTableDescriptors(rate) == nullptr) GTEST_SKIP() << "the library was built without Analog table data";
        for (int variant = 0; variant < 4; ++variant) {
            AnalogSettings settings;
            settings.hpSelector = 2 + variant;
            settings.lpSelector = 1 + variant;
            settings.hfSelector = 2 + variant;
            settings.hfPosition = 0.1 + 0.25 * variant;
            settings.hmfSelector = 3 + 2 * variant;
            settings.hmfPosition = 0.9 - 0.3 * variant;
            settings.hmfVariant = settings.hmfPosition < 0.5;
            settings.lmfSelector = 11 - variant;
            settings.lmfPosition = 0.2 + 0.2 * variant;
            settings.lmfVariant = settings.lmfPosition < 0.5;
            settings.lfSelector = 6 - variant;
            settings.lfPosition = 1.0 - 0.25 * variant;
            auto primed = std::make_unique<AnalogSection>();
            auto notPrimed = std::make_unique<AnalogSection>();
            for (AnalogSection* section : {primed.get(), notPrimed.get()}) {
                ASSERT_TRUE(section->prepare(16, rate == kAnalogRate48000 ? 48000.0 : 44100.0));
                section->applySettings(settings);
                section->reset();
            }
            std::vector<float> silenceLeft(2048), silenceRight(2048);
            processInChunks(*primed, silenceLeft, silenceRight, 64);

            std::vector<float> left = hostkit::uniformNoise(6000, 15 + variant, 0.5f), right = hostkit::uniformNoise(6000, 25 + variant, 0.5f);
            std::fill(left.begin(), left.begin() + 100, 0.0f);
            std::fill(right.begin(), right.begin() + 100, 0.0f);
            std::vector<float> otherLeft = left, otherRight = right;
            for (int at = 0; at < 6000; at += 64) {
                if (at == 1984) {
                    settings.lfSelector = 2 + (settings.lfSelector + 1) % 5;
                    settings.hmfPosition = 1.0 - settings.hmfPosition;
                    primed->applySettings(settings);
                    notPrimed->applySettings(settings);
                }
                float* a[2] = {left.data() + at, right.data() + at};
                float* b[2] = {otherLeft.data() + at, otherRight.data() + at};
                primed->process(a, 2, std::min(64, 6000 - at));
                notPrimed->process(b, 2, std::min(64, 6000 - at));
            }
            for (int i = 0; i < 100; ++i) ASSERT_TRUE(left[i] == otherLeft[i] && right[i] == otherRight[i]) << i;
            EXPECT_TRUE(sameBits(left.data() + 100, otherLeft.data() + 100, 5900 * sizeof(float))) << variant;
            EXPECT_TRUE(sameBits(right.data() + 100, otherRight.data() + 100, 5900 * sizeof(float))) << variant;
            for (int b = 0; b < kAnalogBandCount; ++b)
                for (int k = 0; k < kAnalogMaxStages; ++k) {
                    const BiquadSection& x = primed->band(b).activeCascade().stage(k);
                    const BiquadSection& y = notPrimed->band(b).activeCascade().stage(k);
                    EXPECT_TRUE(sameBits(x.s1, y.s1, sizeof x.s1) && sameBits(x.s2, y.s2, sizeof x.s2)) << b << " " << k;
                }
        }
    }
}

}  // namespace
