// The engine class driven directly: identity, what prepare and reset leave
// behind, and the per-block paths that the host boundary cannot reach (mono
// outputs, missing channels) or that need the engine's inner state to be
// seen exactly (the analyser's clear and restart).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <vector>

#include "dsp/analog/AnalogSection.h"
#include "engine/EqualizerParameters.h"
#include "engine/VeltraEQ.h"
#include "hostkit/Noise.h"
#include "hostkit/StereoBuffers.h"

namespace {

// Two input and two output channels of n frames of noise, with guard values
// around each buffer, so a write past the block shows.
struct Buffers : hostkit::StereoBuffers {
    explicit Buffers(int n, unsigned seed = 1) : hostkit::StereoBuffers(n) {
        const std::vector<float> noise = hostkit::uniformNoise(2 * static_cast<std::size_t>(n), seed, 0.5f);
        fillInputs([&](int c, int j) { return noise[static_cast<std::size_t>(c * n + j)]; });
    }
};

AudioBlock blockOf(float* const* inputs, int numInputs, float* const* outputs, int numOutputs, int frames) {
    AudioBlock block;
    block.inputs = inputs;
    block.outputs = outputs;
    block.numInputs = numInputs;
    block.numOutputs = numOutputs;
    block.numFrames = frames;
    return block;
}

void process(VeltraEQ& eq, Buffers& b, int numOutputs = 2) {
    AudioBlock block = blockOf(b.inputs, 2, b.outputs, numOutputs, b.frames);
    eq.process(block);
}

}  // namespace

TEST(VeltraEQ, IdentityAsTheHostSeesIt) {
    VeltraEQ eq;
    EXPECT_STREQ(eq.effectName, "Veltra Lumora Equalizer");
    EXPECT_STREQ(eq.vendorName, "Norrveld Audio");
    EXPECT_EQ(eq.uniqueId, ('Q' << 24) | ('v' << 16) | ('7' << 8) | 'k');
    EXPECT_EQ(eq.version, 1300);
    EXPECT_EQ(eq.numInputs, 2);
    EXPECT_EQ(eq.numOutputs, 2);
    EXPECT_EQ(eq.latency, 0);
    EXPECT_EQ(eq.tailSize, 44100);
    EXPECT_EQ(eq.sampleRate, 44100.0);
    EXPECT_EQ(eq.maxBlockSize, 128);
    EXPECT_FALSE(eq.isSynth);
    EXPECT_FALSE(eq.receivesMidi);
    EXPECT_FALSE(eq.sendsMidi);
    EXPECT_TRUE(eq.programs.empty());
}

TEST(VeltraEQ, ConstructionLeavesTheEngineUnpreparedWithItsDefaults) {
    VeltraEQ eq;
    EXPECT_FALSE(eq.constructionFailed());
    ASSERT_NE(eq.analogSection, nullptr);
    EXPECT_EQ(eq.powerBypass.size, 0);
    EXPECT_EQ(eq.powerBypass.gain, 1.0f);
    EXPECT_EQ(eq.powerBypass.step, 1.0f / 441.0f);
    EXPECT_FALSE(eq.stage.analogAvailable);
    EXPECT_FALSE(eq.stage.analogRunning);
    EXPECT_EQ(eq.stage.modeFadeStep, 1.0f / 882.0f);
    EXPECT_EQ(eq.publisher.analysisRate, 44100.0);
    EXPECT_EQ(eq.publisher.holdOffLength, 882);
    EXPECT_EQ(eq.publisher.lastPublishedRms, -1000.0f);
    EXPECT_EQ(eq.curveInterval, 882);
    EXPECT_EQ(eq.rmsInterval, 5512);
    EXPECT_EQ(eq.curveComputation.lineFirstPoint, 23);
    EXPECT_EQ(eq.curveComputation.lineLastPoint, 85);
    EXPECT_EQ(eq.curveComputation.rmsLevel, -90.0f);
    EXPECT_FALSE(eq.announceAll);
}

// What prepare derives, for the rates hosts use and for the ones they should
// not send: a rate that is not finite or not positive counts as 44100 Hz, one
// above 1.536 MHz as 1.536 MHz; block sizes of 0 or less ask for the minimum
// rings and huge ones stop at 65536-frame blocks.
TEST(VeltraEQ, PrepareSizesTheRingsAndDerivesEveryTiming) {
    struct Case {
        int maxBlock;
        double rate;
        int ringSize;
        double powerFrames;  // frames of a full Power fade
        double modeFrames;   // frames of a full mode fade
        int curveInterval;
        int rmsInterval;
        int holdOff;
        bool analog;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const Case cases[] = {
        {512, 48000.0, 16384, 480, 960, 960, 6000, 960, true},
        {8192, 44100.0, 16384, 441, 882, 882, 5513, 882, true},
        {8193, 48000.0, 16384, 480, 960, 960, 6000, 960, true},
        {16384, 48000.0, 32768, 480, 960, 960, 6000, 960, true},
        {256, 44100.4, 16384, 441.004, 882, 882, 5513, 882, true},
        {256, 96000.0, 16384, 960, 1920, 1920, 12000, 1920, false},
        {256, 800.0, 16384, 8, 16, 882, 5513, 882, false},  // the analyser times at 44100 Hz below 1 kHz
        {0, nan, 16384, 441, 882, 882, 5513, 882, true},
        {-64, -48000.0, 16384, 441, 882, 882, 5513, 882, true},
        {std::numeric_limits<int>::max(), inf, 131072, 441, 882, 882, 5513, 882, true},
        {1 << 20, -inf, 131072, 441, 882, 882, 5513, 882, true},
        {64, 1e12, 16384, 15360, 30720, 30720, 192000, 30720, false},
        {64, 0.0, 16384, 441, 882, 882, 5513, 882, true},
    };
    for (const Case& c : cases) {
        VeltraEQ eq;
        eq.prepare(c.maxBlock, c.rate);
        SCOPED_TRACE(testing::Message() << "block " << c.maxBlock << " rate " << c.rate);
        EXPECT_EQ(eq.powerBypass.size, c.ringSize);
        EXPECT_EQ(eq.powerBypass.mask, c.ringSize - 1);
        EXPECT_NEAR(eq.powerBypass.step, 1.0 / c.powerFrames, 1e-6 / c.powerFrames);
        EXPECT_NEAR(eq.stage.modeFadeStep, 1.0 / c.modeFrames, 1e-6 / c.modeFrames);
        EXPECT_EQ(eq.curveInterval, c.curveInterval);
        EXPECT_EQ(eq.rmsInterval, c.rmsInterval);
        EXPECT_EQ(eq.publisher.holdOffLength, c.holdOff);
        EXPECT_EQ(eq.stage.analogAvailable, c.analog);
        EXPECT_TRUE(std::isfinite(eq.analyzer.sampleRate));
        EXPECT_TRUE(std::isfinite(eq.digitalSection.sampleRate));
        EXPECT_TRUE(eq.announceAll);  // prepare ends in reset

        Buffers b(300);
        process(eq, b);
        for (int ch = 0; ch < 2; ++ch) {
            for (float v : b.output(ch)) ASSERT_TRUE(std::isfinite(v));
        }
    }
}

TEST(VeltraEQ, ResetReturnsToSilenceAndRereadsTheParameters) {
    VeltraEQ eq;
    eq.prepare(256, 44100.0);
    eq.setParameterNormalized(eqparam::kLowShelfGain, 0.8f);
    for (int i = 0; i < 40; ++i) {
        Buffers b(256, static_cast<unsigned>(i + 1));
        process(eq, b);
    }
    ASSERT_GT(eq.analyzer.framesSinceClear, 0);
    ASSERT_FALSE(eq.announceAll);

    struct Case {
        float mode;
        float power;
    };
    for (const Case& c : {Case{0.0f, 1.0f}, Case{1.0f, 0.0f}}) {
        eq.setParameterNormalized(eqparam::kMode, c.mode);
        eq.setParameterNormalized(eqparam::kPower, c.power);
        eq.setParameterNormalized(eqparam::kHiMidGain, 0.3f);
        eq.reset();
        EXPECT_EQ(eq.analyzer.framesSinceClear, 0);
        EXPECT_EQ(eq.analyzer.fftStage, -1);
        for (double level : eq.analyzer.bandLevels) ASSERT_EQ(level, -140.0);
        for (float v : eq.curveComputation.curve) ASSERT_EQ(v, -70.0f);
        EXPECT_EQ(eq.curveComputation.line, -70.0f);
        EXPECT_EQ(eq.curveComputation.rmsLevel, -90.0f);
        for (double level : eq.curveComputation.smoothedLevels) ASSERT_EQ(level, -140.0);
        for (float v : eq.publisher.staging) ASSERT_EQ(v, -70.0f);
        for (const auto& page : eq.publisher.published) {
            for (float v : page) ASSERT_EQ(v, -1000.0f);
        }
        EXPECT_FALSE(eq.publisher.publishing);
        EXPECT_EQ(eq.publisher.targetPage, 0);
        EXPECT_EQ(eq.publisher.shownPage, -1);
        EXPECT_EQ(eq.publisher.publishIndex, 0);
        EXPECT_EQ(eq.publisher.holdOff, 0);
        EXPECT_EQ(eq.publisher.publishTokens, 0.0);
        EXPECT_EQ(eq.publisher.lastPublishedRms, -1000.0f);
        EXPECT_EQ(eq.curveCountdown, 0);
        EXPECT_EQ(eq.rmsCountdown, 0);

        EXPECT_TRUE(eq.digitalSection.primed);
        EXPECT_EQ(eq.digitalSection.updateCountdown, 0);
        EXPECT_EQ(eq.digitalSection.bands[2].currentGainDb, eq.parameters[eqparam::kHiMidGain].toPlain(0.3f));
        for (int i = 0; i < VeltraEQ::kWatchedCount; ++i)
            ASSERT_EQ(eq.parameterCache[i], eq.getParameterNormalized(VeltraEQ::kWatchedFirst + i));

        EXPECT_FALSE(eq.stage.analogRunning);
        EXPECT_EQ(eq.stage.modeFade, c.mode == 0.0f ? 1.0f : 0.0f);
        EXPECT_EQ(eq.stage.inputHistoryWrite, 0);
        for (const auto& ring : eq.stage.inputHistory) {
            for (float v : ring) ASSERT_EQ(v, 0.0f);
        }
        EXPECT_EQ(eq.powerBypass.gain, c.power);
        EXPECT_EQ(eq.powerBypass.writePosition, 0);
        for (const auto& ring : eq.powerBypass.rings) {
            for (float v : ring) ASSERT_EQ(v, 0.0f);
        }
        EXPECT_TRUE(eq.announceAll);
    }
}

TEST(VeltraEQ, NothingInThePathPassesStereoBitForBit) {
    VeltraEQ eq;
    eq.setParameterNormalized(eqparam::kMode, 1.0f);  // Digital, every band at 0 dB
    eq.prepare(64, 48000.0);
    for (int i = 0; i < 4; ++i) {
        Buffers b(64, static_cast<unsigned>(i + 3));
        process(eq, b);
        EXPECT_EQ(b.output(0), b.input(0));
        EXPECT_EQ(b.output(1), b.input(1));
        EXPECT_TRUE(b.guardsIntact());
    }
}

TEST(VeltraEQ, MonoOutputPassesUnfilteredHonoursPowerAndFeedsBothAnalyserInputs) {
    VeltraEQ eq;
    eq.setParameterNormalized(eqparam::kMode, 1.0f);
    eq.setParameterNormalized(eqparam::kLoMidGain, 1.0f);  // +16 dB, were the sections to run
    eq.prepare(256, 44100.0);
    Buffers b(220);
    process(eq, b, 1);
    EXPECT_EQ(b.output(0), b.input(0));
    EXPECT_EQ(b.output(1), std::vector<float>(220, 0.0f));  // not an output of this block
    EXPECT_TRUE(b.guardsIntact());
    // The analyser holds channel 0 in both rings.
    for (int j = 0; j < 220; ++j) {
        ASSERT_EQ(eq.analyzer.ringSample(0, j), b.inputs[0][j]);
        ASSERT_EQ(eq.analyzer.ringSample(1, j), b.inputs[0][j]);
    }
    // Power: the fade toward the dry input runs the same as in stereo.
    eq.setParameterNormalized(eqparam::kPower, 0.0f);
    Buffers c(220, 2);
    process(eq, c, 1);
    EXPECT_NEAR(eq.powerBypass.gain, 1.0 - 220.0 / 441.0, 1e-5);
    EXPECT_EQ(c.output(0), c.input(0));  // dry and unfiltered are the same here
}

// The interface answers null buffers with no action: a missing output array
// writes nothing, and a missing first or second output keeps the sections
// from running (they filter both channels or none).
TEST(VeltraEQ, MissingOutputsAreSkipped) {
    VeltraEQ eq;
    eq.setParameterNormalized(eqparam::kMode, 1.0f);
    eq.setParameterNormalized(eqparam::kLoMidGain, 1.0f);
    eq.prepare(128, 48000.0);

    Buffers all(128);
    AudioBlock none = blockOf(all.inputs, 2, nullptr, 2, 128);
    eq.process(none);
    EXPECT_EQ(all.output(0), std::vector<float>(128, 0.0f));
    EXPECT_EQ(eq.powerBypass.writePosition, 128);  // the dry input is still recorded
    EXPECT_FALSE(eq.announceAll);                  // and the block's bookkeeping ran

    for (int missing = 0; missing < 2; ++missing) {
        Buffers b(128, static_cast<unsigned>(missing + 5));
        float* outputs[2] = {b.outputs[0], b.outputs[1]};
        outputs[missing] = nullptr;
        AudioBlock block = blockOf(b.inputs, 2, outputs, 2, 128);
        eq.process(block);
        const int present = 1 - missing;
        EXPECT_EQ(b.output(present), b.input(present)) << "channel " << present << " passes unfiltered";
        EXPECT_EQ(b.output(missing), std::vector<float>(128, 0.0f));
        EXPECT_TRUE(b.guardsIntact());
    }

    // With both present the +16 dB band is heard again.
    Buffers b(128, 9);
    process(eq, b);
    EXPECT_NE(b.output(0), b.input(0));
}

TEST(VeltraEQ, ClearEmptiesTheAnalyserAndRecomputesTheCurveInTheSameBlock) {
    VeltraEQ eq;
    eq.prepare(512, 44100.0);
    for (int i = 0; i < 30; ++i) {
        Buffers b(512, static_cast<unsigned>(i + 11));
        process(eq, b);
    }
    ASSERT_GT(eq.curveComputation.rmsLevel, -30.0f);
    ASSERT_GT(eq.curveComputation.curve[60], -70.0f);
    eq.setParameterNormalized(eqparam::kClear, 1.0f);
    Buffers b(512, 99);
    process(eq, b);
    EXPECT_EQ(eq.getParameterNormalized(eqparam::kClear), 0.0f);
    EXPECT_EQ(eq.analyzer.framesSinceClear, 0);
    EXPECT_EQ(eq.analyzer.filledSamples, 512);  // cleared before this block's output went in
    for (float v : eq.curveComputation.curve) ASSERT_EQ(v, -70.0f);
    EXPECT_EQ(eq.curveComputation.line, -70.0f);
    EXPECT_EQ(eq.curveComputation.rmsLevel, -90.0f);
    EXPECT_EQ(eq.curveCountdown, eq.curveInterval - 512 + 0);
}

// "Infinite" restarts from the fast average in the block where any of
// parameters 2..34 changes; "1 s", or a change elsewhere, leaves it alone.
TEST(VeltraEQ, InfiniteAverageRestartsWhenAnEqualizerSettingChanges) {
    struct Case {
        bool infinite;
        int index;
        bool restarts;
    };
    const Case cases[] = {
        {true, eqparam::kMode, true},         {true, eqparam::kAnalogHpIn, true},
        {true, eqparam::kLowShelfFreq, true}, {true, eqparam::kHighCut, true},
        {false, eqparam::kLowShelfFreq, false}, {true, eqparam::kPower, false},
        {true, eqparam::kClear + 100, false},  // an output parameter ("Curve A64")
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "index " << c.index << (c.infinite ? " infinite" : " 1 s"));
        auto eq = std::make_unique<VeltraEQ>();
        eq->setParameterNormalized(eqparam::kAcqTime, c.infinite ? 1.0f : 0.0f);
        eq->prepare(1024, 44100.0);
        for (int i = 0; i < 40; ++i) {
            Buffers b(1024, static_cast<unsigned>(i + 1));
            process(*eq, b);
        }
        const std::int64_t before = eq->analyzer.nonSilentFrames;
        ASSERT_GT(before, 10);
        const float old = eq->getParameterNormalized(c.index);
        eq->setParameterNormalized(c.index, old > 0.5f ? old - 0.25f : old + 0.25f);
        Buffers b(64, 77);  // too short to reach a hop boundary
        process(*eq, b);
        EXPECT_EQ(eq->analyzer.nonSilentFrames, c.restarts ? 1 : before);
        if (c.restarts) {
            for (int i = 0; i < SpectrumAnalyzer::kBandCount; ++i)
                ASSERT_EQ(eq->analyzer.cumulativeBandPower[i], eq->analyzer.fastBandPower[i]);
            EXPECT_EQ(eq->curveCountdown, eq->curveInterval - 64);  // the curve was recomputed now
        }
    }
}

// The engine's side of the Analog start spread over the blocks after a
// switch: "Clear" concerns the analyser alone and leaves the catch-up and the
// audio as they are; a new sample rate (prepare, then reset) drops it, and in
// the Analog mode the Analog section is then heard from the first frame.
TEST(VeltraEQ, AnalogCatchUpIgnoresClearAndEndsWithPrepare) {
    auto run = [](bool clearDuringCatchUp, std::vector<float>* heard) {
        auto eq = std::make_unique<VeltraEQ>();
        eq->setParameterNormalized(eqparam::kMode, 1.0f);  // "Digital"
        eq->prepare(64, 48000.0);
        eq->setParameterNormalized(eqparam::kAnalogLfGain, 0.9f);  // the Analog section audibly differs
        for (int i = 0; i < 60; ++i) {
            Buffers b(64, static_cast<unsigned>(i + 1));
            process(*eq, b);
        }
        eq->setParameterNormalized(eqparam::kMode, 0.0f);  // "Analog"
        int caughtUpAfter = -1;
        for (int i = 0; i < 20; ++i) {
            if (clearDuringCatchUp && i == 3) eq->setParameterNormalized(eqparam::kClear, 1.0f);
            Buffers b(64, static_cast<unsigned>(i + 100));
            process(*eq, b);
            for (int c = 0; c < 2; ++c) heard->insert(heard->end(), b.outputs[c], b.outputs[c] + 64);
            if (caughtUpAfter < 0 && !eq->stage.catchingUp()) caughtUpAfter = i;
        }
        return caughtUpAfter;
    };
    std::vector<float> plain, cleared;
    const int plainCatchUp = run(false, &plain);
    EXPECT_EQ(plainCatchUp, 10);  // the eleventh 64-frame block
    EXPECT_EQ(run(true, &cleared), plainCatchUp);
    EXPECT_EQ(std::memcmp(plain.data(), cleared.data(), plain.size() * sizeof(float)), 0);

    for (double rate : {44100.0, 96000.0}) {
        VeltraEQ eq;
        eq.setParameterNormalized(eqparam::kMode, 1.0f);
        eq.prepare(64, 48000.0);
        for (int i = 0; i < 40; ++i) {
            Buffers b(64, static_cast<unsigned>(i + 1));
            process(eq, b);
        }
        eq.setParameterNormalized(eqparam::kMode, 0.0f);
        for (int i = 0; i < 3; ++i) {
            Buffers b(64, static_cast<unsigned>(i + 50));
            process(eq, b);
        }
        ASSERT_TRUE(eq.stage.catchingUp());
        eq.prepare(64, rate);
        EXPECT_FALSE(eq.stage.catchingUp()) << rate;
        Buffers b(64, 77);
        process(eq, b);
        EXPECT_FALSE(eq.stage.catchingUp()) << rate;
        EXPECT_EQ(eq.stage.analogRunning, rate == 44100.0) << rate;
        EXPECT_EQ(eq.stage.modeFade, rate == 44100.0 ? 1.0f : 0.0f) << rate;
    }
}
