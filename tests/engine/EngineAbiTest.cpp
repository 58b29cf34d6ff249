// The whole plug-in through its C ABI, as a host sees it: the audio it
// returns and every audioMasterAutomate it sends. Runs natively and under
// qemu, so the signals are kept short where the behaviour allows.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <limits>
#include <vector>

#include "PluginInstance.h"
#include "engine/EqualizerParameters.h"

using namespace veltra;

namespace {

using Call = hostkit::RecordingHost::Call;

class EngineAbi : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(library.loaded()) << library.reason(); }
    // Every test reads the whole record.
    void TearDown() override { EXPECT_EQ(host.dropped(), 0u); }

    // audioMasterAutomate (index, value) pairs an instance sent since mark.
    std::vector<std::pair<int, float>> sent(const PluginInstance& p, std::size_t mark) {
        std::vector<std::pair<int, float>> pairs;
        for (const Call& c : host.automations(p.effect, mark)) pairs.emplace_back(c.index, c.opt);
        return pairs;
    }

    hostkit::RecordingHost host;
    BuiltPlugin library;
};

// The curve page "Page" names, as the host holds it: the values it was sent.
struct HostModel {
    float cells[eqparam::kCount];
    int shown = -1;
    HostModel() { std::fill(std::begin(cells), std::end(cells), -1.0f); }
    static int pageOf(int index) {
        if (index >= eqparam::kCurveA && index <= eqparam::kLineA) return 0;
        if (index >= eqparam::kCurveB && index <= eqparam::kLineB) return 1;
        return -1;
    }
    int base(int page) const { return page == 0 ? eqparam::kCurveA : eqparam::kCurveB; }
};

constexpr float kDigital = 1.0f;  // "EQ Mode" at "Digital", as the host writes it

}  // namespace

// After a reset in silence at 44100 Hz and 512-frame blocks: the meter and
// "Page" = A, Curve B1, then the re-announce of 0..34 and 231; two page-B
// values per block up to "Line B"; then "Page" = B; then quiet.
TEST_F(EngineAbi, FirstBlocksAfterAResetAnnounceAndPublishFrameExactly) {
    PluginInstance p(library, 44100.0f, 512);
    ASSERT_TRUE(p.open());
    p.set(eqparam::kLowShelfGain, 0.7f);
    p.set(eqparam::kPower, 0.0f);
    p.switchOn();
    Stereo silence(512 * 90);
    std::vector<std::vector<std::pair<int, float>>> perBlock;
    std::size_t blockMark = 0;
    p.run(silence, 512, [&](int b, int) {
        if (b > 0) perBlock.push_back(sent(p, blockMark));
        blockMark = host.mark();
    });

    std::vector<std::pair<int, float>> first = {{eqparam::kRms, 0.0f}, {eqparam::kPage, 0.0f}, {eqparam::kCurveB, 0.0f}};
    for (int i = 0; i <= eqparam::kHighCut; ++i) first.emplace_back(i, p.get(i));
    first.emplace_back(eqparam::kPower, 0.0f);
    EXPECT_EQ(perBlock[0], first);
    EXPECT_EQ(p.get(eqparam::kLowShelfGain), 0.7f);  // announced, not written

    for (int b = 1; b < 49; ++b) {
        const int k = eqparam::kCurveB + 1 + 2 * (b - 1);
        EXPECT_EQ(perBlock[b], (std::vector<std::pair<int, float>>{{k, 0.0f}, {k + 1, 0.0f}})) << "block " << b;
    }
    EXPECT_EQ(perBlock[48].back().first, eqparam::kLineB);
    EXPECT_EQ(perBlock[49], (std::vector<std::pair<int, float>>{{eqparam::kPage, 1.0f}}));
    for (std::size_t b = 50; b < perBlock.size(); ++b) EXPECT_TRUE(perBlock[b].empty()) << "block " << b;

    // A chunk load resets at the next block, which announces again.
    const std::vector<std::uint8_t> chunk = chunkOf(p.effect);
    ASSERT_FALSE(chunk.empty());
    ASSERT_TRUE(hostkit::loadChunk(p.effect, chunk));
    const std::size_t mark = host.mark();
    Stereo out(512);
    p.block(silence, out, 0, 512);
    const auto again = sent(p, mark);
    ASSERT_EQ(again.size(), first.size());
    EXPECT_EQ(again, first);
}

// Curve point j lies at 20 * 2^(2j/19) Hz: 956 Hz for point 53, 1028 Hz for 54.
TEST_F(EngineAbi, FullScaleSineAtOneKilohertzPeaksAtTheNearestCurvePoints) {
    PluginInstance p(library, 44100.0f, 256);
    ASSERT_TRUE(p.open());
    p.set(eqparam::kMode, kDigital);  // nothing in the path: the analyser sees the pure sine
    p.switchOn();
    p.run(sine(44100, 1000.0, 44100.0, 1.0f), 256);  // two cycles: page B silent, then page A with the sine
    const int base = p.get(eqparam::kPage) > 0.5f ? eqparam::kCurveB : eqparam::kCurveA;
    std::vector<float> curve;
    for (int j = 0; j < 96; ++j) curve.push_back(-70.0f + 50.0f * p.get(base + j));
    const int peak = static_cast<int>(std::max_element(curve.begin(), curve.end()) - curve.begin());
    EXPECT_TRUE(peak == 53 || peak == 54) << "peak at point " << peak;
    EXPECT_GT(curve[peak], -30.0f);
    for (int j = 40; j < peak; ++j) EXPECT_LE(curve[j], curve[j + 1]) << j;
    for (int j = peak; j < 70; ++j) EXPECT_GE(curve[j], curve[j + 1]) << j;
    // A full-scale sine in both channels measures -3.01 dB.
    EXPECT_NEAR(-90.0f + 90.0f * p.get(eqparam::kRms), -3.01f, 0.05f);
}

// Loud noise, then quiet noise; a quarter second into the quiet part
// "Low Freq" moves (inaudible at 0 dB). In "Infinite" the average restarts
// from the recent fast average, so the meter soon reads near the quiet level;
// without the change, or with the change made in "1 s" mode and "Infinite"
// chosen only later, the loud part still weighs in the average.
TEST_F(EngineAbi, InfiniteAverageRestartsOnASettingChangeAndOneSecondModeDoesNot) {
    struct Case {
        const char* what;
        bool startInfinite;
        bool change;
        bool lowMeter;
    };
    const Case cases[] = {
        {"Infinite, setting changed", true, true, true},
        {"Infinite, nothing changed", true, false, false},
        {"1 s when changed, Infinite later", false, true, false},
    };
    for (const Case& c : cases) {
        PluginInstance p(library, 44100.0f, 256);
        ASSERT_TRUE(p.open());
        p.set(eqparam::kMode, kDigital);
        p.set(eqparam::kAcqTime, c.startInfinite ? 1.0f : 0.0f);
        p.switchOn();
        p.run(noise(22050, 0.5f, 3), 256);
        p.run(noise(44100, 0.005f, 4), 256, [&](int, int start) {
            if (start == 11008 && c.change) p.set(eqparam::kLowShelfFreq, 0.9f);
            if (start == 22016) p.set(eqparam::kAcqTime, 1.0f);
        });
        const float meter = -90.0f + 90.0f * p.get(eqparam::kRms);
        // Loud part alone: -10.8 dB; measured: about -26 dB restarted, -15 dB not.
        EXPECT_EQ(meter < -20.0f, c.lowMeter) << c.what << ": " << meter << " dB";
    }
}

// Power off at 44100 Hz: the processed share falls linearly to 0 over 441
// frames, across blocks, and from then on the output is the input sample for
// sample; back on, it fades in and then leaves the processed signal alone.
TEST_F(EngineAbi, PowerCrossfadesToTheDryInputAndBack) {
    PluginInstance reference(library, 44100.0f, 100);
    PluginInstance p(library, 44100.0f, 100);
    PluginInstance inPlace(library, 44100.0f, 100);
    for (PluginInstance* q : {&reference, &p, &inPlace}) {
        ASSERT_TRUE(q->open());
        q->set(eqparam::kMode, kDigital);
        q->set(eqparam::kLoMidGain, 1.0f);  // +16 dB at 400 Hz: processed and dry differ
        q->switchOn();
    }
    const Stereo in = noise(3000, 0.25f, 21);
    const Stereo processed = reference.run(in, 100);
    const auto power = [&](PluginInstance& q) {
        return [&q](int, int start) {
            if (start == 200) q.set(eqparam::kPower, 0.0f);  // off from frame 200, back on from 1500
            if (start == 1500) q.set(eqparam::kPower, 1.0f);
        };
    };
    const Stereo out = p.run(in, 100, power(p));
    Stereo shared = in;
    for (int start = 0, b = 0; start < shared.frames; start += 100, ++b) {
        power(inPlace)(b, start);
        float* channels[2] = {shared.at(0, start), shared.at(1, start)};
        inPlace.effect->processReplacing(inPlace.effect, channels, channels, 100);
    }

    const double step = 1.0 / 441.0;
    for (int j = 0; j < in.frames; ++j) {
        double weight = 1.0;  // share of the processed signal
        if (j >= 200 && j < 1500) weight = std::max(0.0, 1.0 - (j - 199) * step);
        if (j >= 1500) weight = std::min(1.0, (j - 1499) * step);
        for (int c = 0; c < 2; ++c) {
            const double dry = in.ch[c][j];
            const double expected = dry + (processed.ch[c][j] - dry) * weight;
            SCOPED_TRACE(testing::Message() << "frame " << j << " channel " << c);
            if (j < 200 || j >= 2000) {
                ASSERT_EQ(out.ch[c][j], processed.ch[c][j]);  // untouched
            } else if (j >= 200 + 441 && j < 1500) {
                ASSERT_EQ(out.ch[c][j], in.ch[c][j]);  // the dry input itself
                ASSERT_EQ(shared.ch[c][j], in.ch[c][j]);
            } else {
                ASSERT_NEAR(out.ch[c][j], expected, 2e-5);
            }
            ASSERT_EQ(shared.ch[c][j], out.ch[c][j]);  // in place gives the same
        }
    }
}

// Announced 256, then blocks of 40000 frames: longer than the announcement
// and than the 16384-frame dry rings. The Power fade still blends with the
// right dry frames and the sections give what short blocks give.
TEST_F(EngineAbi, BlocksLongerThanAnnouncedAndThanTheRingsWork) {
    PluginInstance whole(library, 44100.0f, 256);
    PluginInstance pieces(library, 44100.0f, 320);
    for (PluginInstance* q : {&whole, &pieces}) {
        ASSERT_TRUE(q->open());
        q->set(eqparam::kLoMidGain, 1.0f);
        q->switchOn();
    }
    Stereo in = noise(80000, 0.25f, 5);
    const auto powerOffAtTheSecondLongBlock = [](PluginInstance& q) {
        return [&q](int, int start) {
            if (start == 40000) q.set(eqparam::kPower, 0.0f);
        };
    };
    const Stereo a = whole.run(in, 40000, powerOffAtTheSecondLongBlock(whole));
    const Stereo b = pieces.run(in, 320, powerOffAtTheSecondLongBlock(pieces));
    for (int c = 0; c < 2; ++c) {
        for (int j = 0; j < 40000; ++j) ASSERT_EQ(a.ch[c][j], b.ch[c][j]) << "frame " << j;
        for (int j = 40000; j < 40441; ++j) ASSERT_NEAR(a.ch[c][j], b.ch[c][j], 2e-5) << "frame " << j;
        for (int j = 40441; j < 80000; ++j) ASSERT_EQ(a.ch[c][j], in.ch[c][j]) << "frame " << j;
    }
}

TEST_F(EngineAbi, AtNinetySixKilohertzAnalogSoundsExactlyLikeDigital) {
    PluginInstance analog(library, 96000.0f, 256);
    PluginInstance digital(library, 96000.0f, 256);
    for (PluginInstance* q : {&analog, &digital}) {
        ASSERT_TRUE(q->open());
        q->set(eqparam::kHiMidGain, 0.8f);
        q->set(eqparam::kLowCutIn, 1.0f);
        q->switchOn();
    }
    digital.set(eqparam::kMode, kDigital);
    ASSERT_EQ(analog.get(eqparam::kMode), 0.0f);  // "Analog"
    const Stereo in = noise(256 * 40, 0.25f, 8);
    const Stereo a = analog.run(in, 256, [&](int b, int) {
        if (b == 10) analog.set(eqparam::kMode, 1.0f);  // and back: no fade either way
        if (b == 20) analog.set(eqparam::kMode, 0.0f);
    });
    const Stereo d = digital.run(in, 256);
    EXPECT_EQ(a.ch[0], d.ch[0]);
    EXPECT_EQ(a.ch[1], d.ch[1]);
    EXPECT_NE(d.ch[0], in.ch[0]);
}

// "Clear" set by the host: in the same block the cell returns to Off with an
// automation to the host; the meter reads the floor at its next reading (at
// most 125 ms on), and the next complete page shows the floor too.
TEST_F(EngineAbi, ClearReturnsToOffAndThePublishedLevelsFallToTheirFloors) {
    PluginInstance p(library, 44100.0f, 512);
    ASSERT_TRUE(p.open());
    p.set(eqparam::kMode, kDigital);  // silence in, silence out: no filter tails
    p.switchOn();
    p.run(noise(88200, 0.5f, 13), 512);  // long enough for a page with the noise on it
    ASSERT_GT(p.get(eqparam::kRms), 0.5f);
    const int loudBase = p.get(eqparam::kPage) > 0.5f ? eqparam::kCurveB : eqparam::kCurveA;
    ASSERT_GT(p.get(loudBase + 60), 0.0f);

    p.set(eqparam::kClear, 1.0f);
    const std::size_t mark = host.mark();
    Stereo silence(44100);
    Stereo out(512);
    p.block(silence, out, 0, 512);
    const auto inClearBlock = sent(p, mark);
    EXPECT_NE(std::find(inClearBlock.begin(), inClearBlock.end(), std::make_pair(eqparam::kClear, 0.0f)),
              inClearBlock.end());
    EXPECT_EQ(p.get(eqparam::kClear), 0.0f);

    p.run(Stereo(5120), 512);  // with the clear block, the meter's 5513-frame interval
    std::vector<float> meter;
    for (const auto& [index, value] : sent(p, mark)) {
        if (index == eqparam::kRms) meter.push_back(value);
    }
    EXPECT_EQ(meter, std::vector<float>{0.0f});
    p.run(silence, 512);  // a cycle in progress finishes; the next one publishes the floor
    const int base = p.get(eqparam::kPage) > 0.5f ? eqparam::kCurveB : eqparam::kCurveA;
    for (int k = 0; k < 97; ++k) EXPECT_EQ(p.get(base + k), 0.0f) << k;
}

// The interface answers null buffers with no action: a null output array is
// left alone, and a missing first or second output channel keeps the
// sections from running while the other channel gets its input.
TEST_F(EngineAbi, NullOutputsAreSkipped) {
    PluginInstance p(library, 48000.0f, 64);
    ASSERT_TRUE(p.open());
    p.set(eqparam::kMode, kDigital);
    p.set(eqparam::kLoMidGain, 1.0f);
    p.switchOn();
    Stereo in = noise(64, 0.25f, 2);
    float* inputs[2] = {in.at(0, 0), in.at(1, 0)};
    p.effect->processReplacing(p.effect, inputs, nullptr, 64);
    for (int missing = 0; missing < 2; ++missing) {
        Stereo out(64);
        float* outputs[2] = {out.at(0, 0), out.at(1, 0)};
        outputs[missing] = nullptr;
        p.effect->processReplacing(p.effect, inputs, outputs, 64);
        EXPECT_EQ(out.ch[1 - missing], in.ch[1 - missing]) << "channel " << 1 - missing << " unfiltered";
    }
    Stereo out(64);
    p.block(in, out, 0, 64);
    EXPECT_NE(out.ch[0], in.ch[0]);
}

// Rates and block sizes no host should send: each is taken in a documented
// way (see VeltraEQ::prepare), and the plug-in keeps producing finite audio
// and answering the host.
TEST_F(EngineAbi, BadSampleRatesAndBlockSizesAreSurvived) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const float rates[] = {0.0f, -44100.0f, nan, inf, -inf, 1e30f, 800.0f};
    const VstIntPtr blocks[] = {0, -256, INT_MAX, 1 << 26, 64};
    const Stereo in = noise(3000, 0.25f, 1);
    for (std::size_t i = 0; i < std::size(rates); ++i) {
        for (const bool switchOn : {true, false}) {
            PluginInstance p(library, 48000.0f, 64);
            ASSERT_TRUE(p.open());
            dispatch(p.effect, effSetSampleRate, 0, 0, nullptr, rates[i]);
            dispatch(p.effect, effSetBlockSize, 0, blocks[i % std::size(blocks)]);
            if (switchOn) p.switchOn();  // otherwise the first block prepares
            Stereo buffers = in;
            const Stereo out = p.run(buffers, 1000);
            SCOPED_TRACE(testing::Message() << "rate " << rates[i] << " block " << blocks[i % std::size(blocks)]);
            for (int c = 0; c < 2; ++c) {
                for (float v : out.ch[c]) ASSERT_TRUE(std::isfinite(v));
            }
            EXPECT_EQ(textOf(p.effect, effGetParamDisplay, eqparam::kPower), "On");
        }
    }
}

// A host that draws the page "Page" names, from the values it was sent, over
// a long run with a changing signal and changing settings: it never sees a
// value arrive for the page it is showing, every flip comes after the hidden
// page was written in one ascending pass, the plug-in keeps to two values per
// block and pauses 20 ms after each flip, and what the host holds is what
// the plug-in's cells hold.
TEST_F(EngineAbi, AHostFollowingPageAlwaysReadsACompleteCurve) {
    constexpr int kBlock = 128;
    PluginInstance p(library, 44100.0f, kBlock);
    ASSERT_TRUE(p.open());
    p.switchOn();
    const int frames = 44100 * 6;
    Stereo in(frames);
    for (int j = 0; j < frames; ++j) {
        const double t = j / 44100.0;
        // An exponential sweep from 60 Hz rising 1.5 octaves a second, and a swell.
        const double phase = 2.0 * M_PI * 60.0 * (std::pow(2.0, t * 1.5) - 1.0) / (1.5 * std::log(2.0));
        const double level = 0.05 + 0.45 * (0.5 + 0.5 * std::sin(2.0 * M_PI * 0.7 * t));
        const auto v = static_cast<float>(level * std::sin(phase));
        in.ch[0][j] = v;
        in.ch[1][j] = 0.5f * v;
    }
    HostModel model;
    for (int i = 0; i < eqparam::kCount; ++i) model.cells[i] = p.get(i);  // what the host reads at the start
    int flips = 0;
    int lastFlipBlock = -1000;
    int writingPage = -1;
    int lastIndex = -1;
    std::size_t mark = host.mark();
    p.run(in, kBlock, [&](int b, int start) {
        if (start % 44100 == 0) p.set(eqparam::kHiMidGain, static_cast<float>(start / 44100 % 3) * 0.4f);
        const auto calls = sent(p, mark);
        mark = host.mark();
        int curveValues = 0;
        for (const auto& [index, value] : calls) {
            if (index == eqparam::kPage || HostModel::pageOf(index) >= 0) ++curveValues;
            if (index == eqparam::kPage) {
                const int page = value > 0.5f ? 1 : 0;
                if (model.shown >= 0 && page != model.shown) {
                    ++flips;
                    EXPECT_TRUE(writingPage == -1 || writingPage == page) << "flipped to a page it was not writing";
                    lastFlipBlock = b - 1;
                }
                model.shown = page;
                writingPage = -1;
                lastIndex = -1;
                // What the host shows is what the plug-in holds.
                for (int k = 0; k < 97; ++k) ASSERT_EQ(model.cells[model.base(page) + k], p.get(model.base(page) + k));
                continue;
            }
            const int page = HostModel::pageOf(index);
            if (page < 0) continue;
            ASSERT_NE(page, model.shown) << "a value for the page on show, block " << b - 1;
            if (writingPage < 0) {
                // The first value after a flip comes 20 ms (882 frames) later at the earliest.
                if (flips > 0) {
                    EXPECT_GE((b - 1 - lastFlipBlock - 1) * kBlock, 882) << "block " << b - 1;
                }
                writingPage = page;
            }
            EXPECT_EQ(page, writingPage);
            EXPECT_GT(index, lastIndex) << "one ascending pass per cycle";
            lastIndex = index;
            model.cells[index] = value;
        }
        EXPECT_LE(curveValues, 2) << "block " << b - 1;
    });
    EXPECT_GE(flips, 10);
}
