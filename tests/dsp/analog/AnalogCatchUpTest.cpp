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
// plain design has it, except that the mode fade waits for the chunk in which
// the stage under test has caught up (`heard`).
struct PrimedAtOnce {
    DigitalSection digital;
    std::unique_ptr<AnalogSection> analog = std::make_unique<AnalogSection>();
    std::vector<float> history[2];  // dry input since the last reset
    bool running = false;
    float fade = 0.0f;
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
        fade = selected ? 1.0f : 0.0f;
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
    // One chunk, in place.
    void chunk(float* left, float* right, int n, const AnalogSettings& settings, bool selected, bool heard) {
        analog->applySettings(settings);
        const bool path = selected || fade > 0.0f;
        if (path && !running) prime(settings);
        running = path;
        std::vector<float> al(left, left + n), ar(right, right + n);
        history[0].insert(history[0].end(), left, left + n);
        history[1].insert(history[1].end(), right, right + n);
        digital.process(left, right, n);
        if (!path) {
            fade = 0.0f;
            return;
        }
        float* channels[2] = {al.data(), ar.data()};
        analog->process(channels, 2, n);
        if (!heard) return;  // the Digital section alone until caught up
        if (selected && fade == 1.0f) {
            std::copy(al.begin(), al.end(), left);
            std::copy(ar.begin(), ar.end(), right);
            return;
        }
        const float target = selected ? 1.0f : 0.0f;
        for (int i = 0; i < n; ++i) {
            fade = fade < target ? std::min(target, fade + step) : (fade > target ? std::max(target, fade - step) : fade);
            left[i] = left[i] + fade * (al[i] - left[i]);
            right[i] = right[i] + fade * (ar[i] - right[i]);
        }
    }
};

// The stage under test and the model side by side, block by block; blocks of
// at most 64 frames, so that a block is one chunk.
struct SideBySide {
    DigitalSection digital;
    std::unique_ptr<AnalogSection> analog = std::make_unique<AnalogSection>();
    ModeSwitchingStage stage;
    PrimedAtOnce model;
    const SyntheticTables& tables;
    AnalogSettings settings;
    bool selected = false;
    int frame = 0;
    int switchedAt = -1;   // frame of the last start of the Analog section
    int caughtUpAt = -1;   // frame of the chunk in which it caught up
    int mismatches = 0;

    SideBySide(const SyntheticTables& t, double rate) : model(t, rate), tables(t) {
        tables.install(*analog);
        prepare(rate);
    }
    void prepare(double rate) {
        setUpDigital(digital, rate);
        stage.prepare(*analog, rate);
        const bool available = model.prepare(rate);
        EXPECT_EQ(stage.analogIsAvailable(), available);
        reset();
    }
    void reset() {
        stage.reset(*analog, settings, selected);
        model.reset(settings, selected && stage.analogIsAvailable());
        if (!stage.analogIsAvailable()) model.fade = 0.0f;
    }
    void block(const float* inLeft, const float* inRight, int n) {
        std::vector<float> left(inLeft, inLeft + n), right(inRight, inRight + n);
        std::vector<float> expectLeft = left, expectRight = right;
        const bool wasRunning = stage.analogIsRunning();
        stage.process(digital, *analog, settings, selected, left.data(), right.data(), n);
        if (stage.analogIsRunning() && !wasRunning) switchedAt = frame;
        const bool available = stage.analogIsAvailable();
        if (!available) {
            model.digital.process(expectLeft.data(), expectRight.data(), n);
        } else {
            const bool heard = !stage.catchingUp();
            if (stage.analogIsRunning() && heard && caughtUpAt < switchedAt) caughtUpAt = frame;
            model.chunk(expectLeft.data(), expectRight.data(), n, settings, selected, heard);
        }
        if (!sameBits(left.data(), expectLeft.data(), sizeof(float) * n) ||
            !sameBits(right.data(), expectRight.data(), sizeof(float) * n))
            ++mismatches;
        frame += n;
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
    for (int seed = 1; seed <= 6; ++seed) {
        SideBySide run(tables, seed % 2 ? 48000.0 : 44100.0);
        std::mt19937 rng(static_cast<unsigned>(seed));
        std::uniform_int_distribution<int> blockSize(1, 64);
        const std::vector<float> left = hostkit::uniformNoise(60000, 100 + seed, 0.5f), right = hostkit::uniformNoise(60000, 200 + seed, 0.5f);
        int switches = 0, warmUpsInReplay = 0;
        while (run.frame < 56000) {
            // Mode changes now and then, some of them during a catch-up.
            if (rng() % (run.stage.catchingUp() ? 40 : 90) == 0) {
                run.selected = !run.selected;
                switches += run.selected;
            }
            // Settings changes: often while catching up, so the replay has
            // to give each chunk its own and runs band warm-ups.
            if (rng() % (run.stage.catchingUp() ? 3 : 25) == 0) changeSomething(run.settings, rng);
            const int n = seed == 6 ? 64 : blockSize(rng);
            run.block(left.data() + run.frame, right.data() + run.frame, n);
            if (run.stage.catchingUp())
                for (int b = 0; b < kAnalogBandCount; ++b) warmUpsInReplay += run.analog->band(b).isWarmingUp();
        }
        EXPECT_EQ(run.mismatches, 0) << "seed " << seed;
        EXPECT_GT(switches, 2) << seed;
        EXPECT_GT(warmUpsInReplay, 0) << seed;
    }
}

TEST(AnalogCatchUp, CatchesUpWithinAboutFifteenMillisecondsWhateverTheBlockLength) {
    // Steady settings: four frames of Analog processing per frame arriving,
    // in whole 64-frame pieces; tiny blocks save up for a piece.
    const SyntheticTables tables(filteringShapes());
    struct Case {
        int block;
        int caughtUpBy;  // frames after the switch, the chunk that caught up included
    };
    const Case cases[] = {{64, 704}, {32, 704}, {100, 700}, {37, 703}, {16, 688}, {5, 685}, {1, 683}};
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

TEST(AnalogCatchUp, BackToDigitalBeforeTheFadeDropsTheCatchUp) {
    const SyntheticTables tables(filteringShapes());
    SideBySide run(tables, 48000.0);
    const std::vector<float> left = hostkit::uniformNoise(8000, 11, 0.5f), right = hostkit::uniformNoise(8000, 12, 0.5f);
    while (run.frame < 3000) run.block(left.data() + run.frame, right.data() + run.frame, 64);
    run.selected = true;
    for (int i = 0; i < 5; ++i) run.block(left.data() + run.frame, right.data() + run.frame, 64);
    ASSERT_TRUE(run.stage.catchingUp());
    run.selected = false;
    run.block(left.data() + run.frame, right.data() + run.frame, 64);
    EXPECT_FALSE(run.stage.catchingUp());
    EXPECT_FALSE(run.stage.analogIsRunning());
    EXPECT_EQ(run.stage.analogWeight(), 0.0f);
    // The next start primes afresh from the 2048 frames before it.
    run.selected = true;
    const int again = run.frame;
    while (run.frame < 6000) run.block(left.data() + run.frame, right.data() + run.frame, 64);
    EXPECT_EQ(run.switchedAt, again);
    EXPECT_EQ(run.caughtUpAt, again + 640);
    EXPECT_EQ(run.mismatches, 0);
}

TEST(AnalogCatchUp, MoreSettingsThanKeptTheNewestWin) {
    // 4-frame blocks with a knob moving in every block: some 170 different
    // settings during one catch-up, more than the 32 it keeps. The replay
    // then gives the chunks after the 31st change the newest settings seen
    // so far; the catch-up takes as long as ever and ends on the settings of
    // the block that caught up.
    const SyntheticTables tables(filteringShapes());
    SideBySide run(tables, 48000.0);
    const std::vector<float> left = hostkit::uniformNoise(8000, 13, 0.5f), right = hostkit::uniformNoise(8000, 14, 0.5f);
    while (run.frame < 3000) run.block(left.data() + run.frame, right.data() + run.frame, 64);
    run.settings.hfSelector = 3;
    run.selected = true;
    const int from = run.frame;
    int blocks = 0;
    while (blocks == 0 || run.stage.catchingUp()) {
        run.settings.hfPosition = 0.5 + 0.4 * std::sin(0.05 * blocks);  // HF has no table jumps
        run.block(left.data() + run.frame, right.data() + run.frame, 4);
        ++blocks;
    }
    EXPECT_GT(blocks, 2 * AnalogCatchUp::kMaxSettings);
    EXPECT_EQ(run.frame - from, 684);
    EXPECT_EQ(run.analog->appliedSettings(), run.settings);
    // The model gave every chunk its own settings: the output now differs a
    // little (the unheard section glided along another path), and stays finite.
    std::vector<float> l(left.begin() + run.frame, left.begin() + run.frame + 2000);
    std::vector<float> r(right.begin() + run.frame, right.begin() + run.frame + 2000);
    run.stage.process(run.digital, *run.analog, run.settings, true, l.data(), r.data(), 2000);
    for (float x : l) ASSERT_TRUE(std::isfinite(x));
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
