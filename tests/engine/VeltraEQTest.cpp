// The engine class driven directly and observed as a host observes it: its
// outputs and its audioMasterAutomate traffic. Covers what prepare derives,
// what reset returns to, and the per-block paths that the host boundary
// cannot reach (mono outputs, missing channels).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <utility>
#include <vector>

#include "dsp/analog/AnalogSection.h"
#include "engine/EqualizerParameters.h"
#include "engine/VeltraEQ.h"
#include "host/EffectCallbacks.h"
#include "host/HostBoundary.h"
#include "host/VstAutomation.h"
#include "host/VstInstance.h"
#include "hostkit/Noise.h"
#include "hostkit/RecordingHost.h"
#include "hostkit/StereoBuffers.h"

using namespace veltra;

namespace {

using hostkit::RecordingHost;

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

// An engine linked to a recording host, as the entry point links it.
struct Linked {
    Linked() : eq(std::make_unique<VeltraEQ>()) { eq->publishValuesTo(&automation); }
    // The (index, value) pairs the engine sent since mark.
    std::vector<std::pair<int, float>> sentSince(std::size_t mark) {
        std::vector<std::pair<int, float>> sent;
        for (const auto& call : host.automations(&record, mark)) sent.emplace_back(call.index, call.opt);
        return sent;
    }
    RecordingHost host;
    AEffect record{};
    VstAutomation automation{&record, RecordingHost::callback};
    std::unique_ptr<VeltraEQ> eq;
};

// Normalized "RMS" back to dB.
double meterDb(float normalized) { return normalized * 90.0 - 90.0; }

// The frames of a block whose output is not the dry input: where a Power
// fade still leaves some of the processed signal.
int lastFrameOffDry(const Buffers& b) {
    int last = -1;
    for (int j = 0; j < b.frames; ++j) {
        for (int c = 0; c < 2; ++c) {
            if (b.outputs[c][j] != b.inputs[c][j]) last = j;
        }
    }
    return last;
}

}  // namespace

TEST(VeltraEQ, IdentityAsTheHostSeesIt) {
    VeltraEQ eq;
    VstInstance instance(eq, nullptr);  // as the entry point makes it, without a host
    AEffect& record = instance.record;
    HostBoundary::describe(eq, record);
    record.object = &instance;
    EXPECT_EQ(record.uniqueID, ('Q' << 24) | ('v' << 16) | ('7' << 8) | 'k');
    EXPECT_EQ(record.version, 1300);
    EXPECT_EQ(record.numInputs, 2);
    EXPECT_EQ(record.numOutputs, 2);
    EXPECT_EQ(record.initialDelay, 0);
    EXPECT_EQ(record.numPrograms, 1);  // none registered: the host sees "Default"
    EXPECT_EQ(record.flags & effFlagsIsSynth, 0);
    char text[80] = {};
    dispatchEffect(&record, effGetEffectName, 0, 0, text, 0.0f);
    EXPECT_STREQ(text, "Veltra Lumora Equalizer");
    dispatchEffect(&record, effGetVendorString, 0, 0, text, 0.0f);
    EXPECT_STREQ(text, "Norrveld Audio");
    EXPECT_EQ(dispatchEffect(&record, effGetTailSize, 0, 0, nullptr, 0.0f), 44100);
    EXPECT_EQ(dispatchEffect(&record, effGetNumMidiInputChannels, 0, 0, nullptr, 0.0f), 0);
    EXPECT_EQ(dispatchEffect(&record, effGetNumMidiOutputChannels, 0, 0, nullptr, 0.0f), 0);
    EXPECT_EQ(HostBoundary::sampleRate(eq), 44100.0);
    EXPECT_EQ(HostBoundary::maxBlockSize(eq), 128);
    EXPECT_FALSE(eq.constructionFailed());
}

// After every reset the next block tells the host the controls (0..34) and
// "Power" again, in index order, with the cells as they are, after that
// block's own publication; the block after it does not.
TEST(VeltraEQ, TheBlockAfterAResetReannouncesTheControls) {
    Linked l;
    VeltraEQ& eq = *l.eq;
    eq.setParameterNormalized(eqparam::kLowShelfGain, 0.8f);
    eq.prepare(256, 44100.0);
    for (int round = 0; round < 2; ++round) {
        const std::size_t mark = l.host.mark();
        Buffers b(256, static_cast<unsigned>(round + 1));
        process(eq, b);
        const auto sent = l.sentSince(mark);
        ASSERT_GE(sent.size(), 36u);
        const std::vector<std::pair<int, float>> tail(sent.end() - 36, sent.end());
        for (int i = 0; i <= eqparam::kHighCut; ++i) {
            EXPECT_EQ(tail[static_cast<std::size_t>(i)], std::make_pair(i, eq.getParameterNormalized(i))) << i;
        }
        EXPECT_EQ(tail[35], std::make_pair(static_cast<int>(eqparam::kPower), 1.0f));
        for (std::size_t k = 0; k + 36 < sent.size(); ++k) EXPECT_GE(sent[k].first, eqparam::kPage);  // publication first
        EXPECT_EQ(eq.getParameterNormalized(eqparam::kLowShelfGain), 0.8f);  // announced, not written

        const std::size_t next = l.host.mark();
        Buffers c(256, 9);
        process(eq, c);
        for (const auto& [index, value] : l.sentSince(next)) EXPECT_GE(index, eqparam::kPage) << index;
        eq.reset();
    }
}

// What prepare derives, for the rates hosts use and for the ones they should
// not send: a rate that is not finite or not positive counts as 44100 Hz, one
// above 1.536 MHz as 1.536 MHz; block sizes of 0 or less ask for the minimum
// rings and huge ones stop at 65536-frame blocks (the ring sizes themselves:
// PowerBypassTest). Seen from outside: the length of a Power fade and the
// spacing of the meter checks, which follows the analyser's rate (44100 Hz
// below 1 kHz) like the curve schedule and the hold-off.
TEST(VeltraEQ, PrepareDerivesTheFadeAndTheMeterPace) {
    struct Case {
        int maxBlock;
        double rate;
        double powerFrames;  // frames of a full Power fade
        int rmsInterval;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const Case cases[] = {
        {512, 48000.0, 480, 6000},
        {8192, 44100.0, 441, 5513},
        {16384, 48000.0, 480, 6000},
        {256, 44100.4, 441.004, 5513},
        {256, 96000.0, 960, 12000},
        {256, 800.0, 8, 5513},  // the analyser times at 44100 Hz below 1 kHz
        {0, nan, 441, 5513},
        {-64, -48000.0, 441, 5513},
        {std::numeric_limits<int>::max(), inf, 441, 5513},
        {64, 1e12, 15360, 192000},
        {64, 0.0, 441, 5513},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "block " << c.maxBlock << " rate " << c.rate);
        Linked l;
        VeltraEQ& eq = *l.eq;
        eq.setParameterNormalized(eqparam::kMode, 1.0f);
        eq.setParameterNormalized(eqparam::kLoMidGain, 1.0f);  // processed differs from dry
        eq.prepare(c.maxBlock, c.rate);

        // The meter is checked in the first block and then every interval;
        // a signal that keeps growing moves it at every check.
        const std::size_t mark = l.host.mark();
        std::vector<int> checks;
        const int frames = 2 * c.rmsInterval + 1;
        for (int f = 0, step = 64; f < frames; f += step) {
            Buffers b(step, static_cast<unsigned>(f + 1));
            for (int ch = 0; ch < 2; ++ch) {
                for (int j = 0; j < step; ++j) b.inputs[ch][j] *= static_cast<float>(1e-4 * std::exp2((f + j) * 12.0 / frames));
            }
            const std::size_t before = l.host.mark();
            process(eq, b);
            for (const auto& [index, value] : l.sentSince(before)) {
                if (index == eqparam::kRms) checks.push_back(f);
            }
        }
        (void)mark;
        // Check k falls in the block that completes k intervals of frames.
        auto blockCompleting = [](int frame) { return frame <= 64 ? 0 : (frame - 64 + 63) / 64 * 64; };
        ASSERT_EQ(checks.size(), 3u);
        EXPECT_EQ(checks[0], 0);
        EXPECT_EQ(checks[1], blockCompleting(c.rmsInterval));
        EXPECT_EQ(checks[2], blockCompleting(2 * c.rmsInterval));

        // Power off: the processed share falls to nothing over the fade.
        eq.setParameterNormalized(eqparam::kPower, 0.0f);
        int faded = -1;
        for (int f = 0; faded < 0 && f < 40000; f += 512) {
            Buffers b(512, static_cast<unsigned>(f + 7));
            process(eq, b);
            const int last = lastFrameOffDry(b);
            if (last < 511) faded = f + last + 1;
        }
        EXPECT_NEAR(faded, c.powerFrames, 1.5);
        Buffers b(300);
        process(eq, b);
        for (int ch = 0; ch < 2; ++ch) {
            for (float v : b.output(ch)) ASSERT_TRUE(std::isfinite(v));
        }
    }
}

// reset returns everything to silence and re-reads the parameters: after
// it the engine sounds and publishes exactly as a fresh one prepared with the
// same settings.
TEST(VeltraEQ, ResetReturnsToSilenceAndRereadsTheParameters) {
    struct Case {
        float mode;
        float power;
    };
    for (const Case& c : {Case{0.0f, 1.0f}, Case{1.0f, 0.0f}}) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " power " << c.power);
        Linked used;
        used.eq->prepare(256, 44100.0);
        used.eq->setParameterNormalized(eqparam::kLowShelfGain, 0.8f);
        for (int i = 0; i < 40; ++i) {
            Buffers b(256, static_cast<unsigned>(i + 1));
            process(*used.eq, b);
        }
        auto settle = [&](VeltraEQ& eq) {
            eq.setParameterNormalized(eqparam::kMode, c.mode);
            eq.setParameterNormalized(eqparam::kPower, c.power);
            eq.setParameterNormalized(eqparam::kLowShelfGain, 0.8f);
            eq.setParameterNormalized(eqparam::kHiMidGain, 0.3f);
        };
        settle(*used.eq);
        used.eq->reset();
        const std::size_t usedMark = used.host.mark();
        std::vector<float> usedOut;
        for (int i = 0; i < 30; ++i) {
            Buffers b(256, static_cast<unsigned>(i + 200));
            process(*used.eq, b);
            for (int ch = 0; ch < 2; ++ch) usedOut.insert(usedOut.end(), b.outputs[ch], b.outputs[ch] + 256);
        }
        const auto usedSent = used.sentSince(usedMark);
        used.eq.reset();

        Linked fresh;
        settle(*fresh.eq);
        fresh.eq->prepare(256, 44100.0);
        const std::size_t freshMark = fresh.host.mark();
        std::vector<float> freshOut;
        for (int i = 0; i < 30; ++i) {
            Buffers b(256, static_cast<unsigned>(i + 200));
            process(*fresh.eq, b);
            for (int ch = 0; ch < 2; ++ch) freshOut.insert(freshOut.end(), b.outputs[ch], b.outputs[ch] + 256);
        }
        ASSERT_EQ(usedOut.size(), freshOut.size());
        EXPECT_EQ(std::memcmp(usedOut.data(), freshOut.data(), usedOut.size() * sizeof(float)), 0);
        EXPECT_EQ(usedSent, fresh.sentSince(freshMark));
        // The first block after either: the meter at its floor (-90 dB), "Page"
        // A, then the first point of page B at the floor (-70 dB).
        ASSERT_GE(usedSent.size(), 3u);
        EXPECT_EQ(usedSent[0], std::make_pair(static_cast<int>(eqparam::kRms), 0.0f));
        EXPECT_EQ(usedSent[1], std::make_pair(static_cast<int>(eqparam::kPage), 0.0f));
        EXPECT_EQ(usedSent[2], std::make_pair(static_cast<int>(eqparam::kCurveB), 0.0f));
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
    // Power: the fade toward the dry input runs the same as in stereo; it is
    // heard once the next stereo block finishes it, 441 - 220 frames on.
    eq.setParameterNormalized(eqparam::kPower, 0.0f);
    Buffers c(220, 2);
    process(eq, c, 1);
    EXPECT_EQ(c.output(0), c.input(0));  // dry and unfiltered are the same here
    Buffers d(440, 3);
    process(eq, d);
    EXPECT_NEAR(lastFrameOffDry(d) + 1, 441 - 220, 1);
}

// The analyser of a mono output hears channel 0 twice: the meter and curve
// come out as from a stereo output carrying channel 0 on both sides.
TEST(VeltraEQ, MonoOutputFeedsChannelZeroToBothAnalyserInputs) {
    RecordingHost host;  // one host serves both instances
    AEffect records[2] = {};
    VstAutomation automations[2] = {{&records[0], RecordingHost::callback}, {&records[1], RecordingHost::callback}};
    VeltraEQ engines[2];  // mono, stereo
    for (int e = 0; e < 2; ++e) {
        engines[e].publishValuesTo(&automations[e]);
        engines[e].setParameterNormalized(eqparam::kMode, 1.0f);  // Digital, flat: stereo passes bit for bit
        engines[e].prepare(256, 44100.0);
    }
    engines[0].setParameterNormalized(eqparam::kLoMidGain, 1.0f);  // unheard in mono
    for (int i = 0; i < 60; ++i) {
        Buffers m(256, static_cast<unsigned>(i + 1));
        Buffers s(256, static_cast<unsigned>(i + 1));
        std::copy(s.inputs[0], s.inputs[0] + 256, s.inputs[1]);
        process(engines[0], m, 1);
        process(engines[1], s);
    }
    // What the analyser produced: curve, lines, "Page" and the meter.
    std::vector<std::pair<int, float>> heard[2];
    for (int e = 0; e < 2; ++e) {
        for (const auto& call : host.automations(&records[e]))
            if (call.index >= eqparam::kPage && call.index != eqparam::kPower) heard[e].emplace_back(call.index, call.opt);
    }
    ASSERT_GT(heard[0].size(), 100u);
    EXPECT_EQ(heard[0], heard[1]);
}

// The interface answers null buffers with no action: a missing output array
// writes nothing, and a missing first or second output keeps the sections
// from running (they filter both channels or none).
TEST(VeltraEQ, MissingOutputsAreSkipped) {
    VeltraEQ eq;
    eq.setParameterNormalized(eqparam::kMode, 1.0f);
    eq.setParameterNormalized(eqparam::kLoMidGain, 1.0f);
    eq.prepare(128, 48000.0);

    RecordingHost host;
    AEffect record{};
    VstAutomation automation{&record, RecordingHost::callback};
    eq.publishValuesTo(&automation);
    Buffers all(128);
    AudioBlock none = blockOf(all.inputs, 2, nullptr, 2, 128);
    eq.process(none);
    EXPECT_EQ(all.output(0), std::vector<float>(128, 0.0f));
    EXPECT_GE(host.automations(&record).size(), 36u);  // the block's bookkeeping ran: the re-announcement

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

// "Clear" empties the analyser and recomputes the curve at once: the host
// sees the cell return to 0 in the same block, and the next meter reading is
// the floor, though the music goes on.
TEST(VeltraEQ, ClearEmptiesTheAnalyserAndRecomputesTheCurveInTheSameBlock) {
    Linked l;
    VeltraEQ& eq = *l.eq;
    eq.prepare(512, 44100.0);
    double lastMeter = -90.0;
    auto run = [&](int blocks, unsigned seed) {
        for (int i = 0; i < blocks; ++i) {
            const std::size_t mark = l.host.mark();
            Buffers b(512, seed + static_cast<unsigned>(i));
            process(eq, b);
            for (const auto& [index, value] : l.sentSince(mark))
                if (index == eqparam::kRms) lastMeter = meterDb(value);
        }
    };
    run(30, 11);
    ASSERT_GT(lastMeter, -30.0);

    eq.setParameterNormalized(eqparam::kClear, 1.0f);
    const std::size_t mark = l.host.mark();
    Buffers b(512, 99);
    process(eq, b);
    EXPECT_EQ(eq.getParameterNormalized(eqparam::kClear), 0.0f);
    const auto sent = l.sentSince(mark);
    EXPECT_NE(std::find(sent.begin(), sent.end(), std::make_pair(static_cast<int>(eqparam::kClear), 0.0f)), sent.end());
    // The next meter check (at most 125 ms on) reads the floor: no data yet.
    const std::size_t after = l.host.mark();
    run(11, 500);
    bool floorSent = false;
    for (const auto& [index, value] : l.sentSince(after)) {
        if (index == eqparam::kRms) {
            floorSent = value == 0.0f;
            break;
        }
    }
    EXPECT_TRUE(floorSent);
}

// "Infinite" restarts from the fast average in the block where any of
// parameters 2..34 changes; "1 s", or a change elsewhere, leaves it alone.
// Seen on the meter: after a loud second and a quiet one, the restarted
// average reads the quiet level, the running one stays far above it.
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
    auto meterAfter = [](const Case& c, bool change) {
        Linked l;
        VeltraEQ& eq = *l.eq;
        eq.setParameterNormalized(eqparam::kMode, 1.0f);  // Digital and flat: Power changes nothing heard
        eq.setParameterNormalized(eqparam::kAcqTime, c.infinite ? 1.0f : 0.0f);
        eq.prepare(1024, 44100.0);
        for (int i = 0; i < 80; ++i) {
            Buffers b(1024, static_cast<unsigned>(i + 1));
            if (i >= 40) {  // 40 dB quieter
                for (int ch = 0; ch < 2; ++ch) {
                    for (int j = 0; j < 1024; ++j) b.inputs[ch][j] *= 0.01f;
                }
            }
            process(eq, b);
        }
        if (change) {
            const float old = eq.getParameterNormalized(c.index);
            eq.setParameterNormalized(c.index, old > 0.5f ? old - 0.25f : old + 0.25f);
        }
        double meter = 0.0;
        for (int i = 0; i < 8; ++i) {  // past the next meter check
            const std::size_t mark = l.host.mark();
            Buffers b(1024, static_cast<unsigned>(i + 300));
            for (int ch = 0; ch < 2; ++ch) {
                for (int j = 0; j < 1024; ++j) b.inputs[ch][j] *= 0.01f;
            }
            process(eq, b);
            for (const auto& [index, value] : l.sentSince(mark))
                if (index == eqparam::kRms) meter = meterDb(value);
        }
        return meter;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "index " << c.index << (c.infinite ? " infinite" : " 1 s"));
        const double unchanged = meterAfter(c, false);
        const double changed = meterAfter(c, true);
        if (c.restarts) {
            EXPECT_LT(changed, unchanged - 10.0);
        } else {
            EXPECT_NEAR(changed, unchanged, 0.5);
        }
    }
}

// The engine's side of the Analog start spread over the blocks after a
// switch: the catch-up makes room for the analyser's transform units and the
// curve in the blocks that run them, so it ends later than on its own; a
// "Clear" abandons the analyser's transform, leaving more room, and changes
// nothing else: the catch-up ends no later, and from the end of both fades
// on the audio is the same; a new sample rate (prepare, then reset) drops it,
// and in the Analog mode the Analog section is then heard from the first
// frame.
TEST(VeltraEQ, AnalogCatchUpMakesRoomForTheAnalyserAndEndsWithPrepare) {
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
        for (int i = 0; i < 60; ++i) {
            if (clearDuringCatchUp && i == 3) eq->setParameterNormalized(eqparam::kClear, 1.0f);
            Buffers b(64, static_cast<unsigned>(i + 100));
            process(*eq, b);
            for (int c = 0; c < 2; ++c) heard->insert(heard->end(), b.outputs[c], b.outputs[c] + 64);
            if (caughtUpAfter < 0 && !eq->analogCatchingUp()) caughtUpAfter = i;
        }
        return caughtUpAfter;
    };
    std::vector<float> plain, cleared;
    const int plainCatchUp = run(false, &plain);
    // 704 frames on its own (the eleventh 64-frame block); here some of the
    // blocks run a transform unit, and then the catch-up goes at half pace.
    EXPECT_GE(plainCatchUp, 10);
    EXPECT_LE(plainCatchUp, 10 + SpectrumAnalyzer::kUnitsPerTransform);
    const int clearedCatchUp = run(true, &cleared);
    EXPECT_LE(clearedCatchUp, plainCatchUp);
    // Up to the first block of the catch-up that differs, the audio is the same
    // (the Digital section's), and again from the end of the later fade on.
    const std::size_t settled = 2 * 64 * static_cast<std::size_t>(plainCatchUp + 16);
    ASSERT_LT(settled, plain.size());
    EXPECT_EQ(std::memcmp(plain.data(), cleared.data(), 2 * 64 * (clearedCatchUp) * sizeof(float)), 0);
    EXPECT_EQ(std::memcmp(plain.data() + settled, cleared.data() + settled, (plain.size() - settled) * sizeof(float)), 0);

    // After the new rate the Analog mode sounds at once as on a fresh engine
    // (44100 Hz), or, where the Analog mode is unavailable (96000 Hz), as the
    // Digital mode does.
    for (double rate : {44100.0, 96000.0}) {
        VeltraEQ eq;
        eq.setParameterNormalized(eqparam::kMode, 1.0f);
        eq.setParameterNormalized(eqparam::kAnalogLfGain, 0.9f);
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
        ASSERT_TRUE(eq.analogCatchingUp());
        eq.prepare(64, rate);
        EXPECT_FALSE(eq.analogCatchingUp()) << rate;

        VeltraEQ reference;
        reference.setParameterNormalized(eqparam::kMode, rate == 44100.0 ? 0.0f : 1.0f);
        reference.setParameterNormalized(eqparam::kAnalogLfGain, 0.9f);
        reference.prepare(64, rate);
        for (int i = 0; i < 4; ++i) {
            Buffers b(64, static_cast<unsigned>(i + 77));
            Buffers r(64, static_cast<unsigned>(i + 77));
            process(eq, b);
            process(reference, r);
            EXPECT_FALSE(eq.analogCatchingUp()) << rate;
            EXPECT_EQ(b.output(0), r.output(0)) << rate;
            EXPECT_EQ(b.output(1), r.output(1)) << rate;
        }
    }
}
