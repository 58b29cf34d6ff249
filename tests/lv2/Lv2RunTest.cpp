// The LV2 library through its C interface, as an LV2 host drives it: the
// descriptor, runs of any length, buffers in place, the control ports' rules
// (defaults, rounding, clamping, non-finite values, the "Clear" trigger), the
// display outputs and the calls in odd orders and at odd rates.
#include <algorithm>
#include <cstring>
#include <limits>
#include <vector>

#include "hostkit/Noise.h"
#include "lv2/BuiltLv2Plugin.h"

namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// Digital mode with every band doing something, and the cuts in.
void digitalSettings(Lv2Session& s) {
    s.control("mode") = 1.0f;
    s.control("d_lc_in") = 1.0f;
    s.control("d_ls_gain") = 6.0f;
    s.control("d_lm_gain") = -4.5f;
    s.control("d_hm_freq") = 2500.0f;
    s.control("d_hm_gain") = 3.0f;
    s.control("d_hs_gain") = -6.0f;
    s.control("d_hc_in") = 1.0f;
}

void analogSettings(Lv2Session& s) {
    s.control("mode") = 0.0f;
    s.control("a_hp_in") = 1.0f;
    s.control("a_lf_gain") = 5.0f;
    s.control("a_hm_gain") = -3.0f;
    s.control("a_hf_gain") = 2.5f;
}

struct Signal {
    std::vector<float> left, right;
};

Signal noise(int frames, unsigned seed, float peak = 0.5f) {
    return {hostkit::uniformNoise(static_cast<std::size_t>(frames), seed, peak),
            hostkit::uniformNoise(static_cast<std::size_t>(frames), seed + 1000, peak)};
}

}  // namespace

TEST_F(Lv2LibraryTest, OneDescriptorWithTheUriAndEveryCallback) {
    const LV2_Descriptor* d = descriptor();
    ASSERT_NE(d, nullptr);
    EXPECT_STREQ(d->URI, kLv2Uri);
    EXPECT_NE(d->instantiate, nullptr);
    EXPECT_NE(d->connect_port, nullptr);
    EXPECT_NE(d->activate, nullptr);
    EXPECT_NE(d->run, nullptr);
    EXPECT_NE(d->deactivate, nullptr);
    EXPECT_NE(d->cleanup, nullptr);
    ASSERT_NE(d->extension_data, nullptr);
    EXPECT_EQ(d->extension_data("http://lv2plug.in/ns/ext/state#interface"), nullptr);  // the ports are the state
    EXPECT_EQ(d->extension_data(""), nullptr);
    for (std::uint32_t index : {1u, 2u, 139u, 0xFFFFFFFFu}) EXPECT_EQ(library.descriptor(index), nullptr) << index;
}

// Features are ignored, whatever a host offers; a bad port index is ignored.
TEST_F(Lv2LibraryTest, InstantiatesWithAnyFeaturesAndIgnoresBadPorts) {
    const LV2_Descriptor* d = descriptor();
    LV2_Feature unknown{"urn:example:unknown", nullptr};
    const LV2_Feature* features[] = {&unknown, nullptr};
    LV2_Handle h = d->instantiate(d, 48000.0, nullptr, features);
    ASSERT_NE(h, nullptr);
    float dummy = 123.0f;
    for (std::uint32_t port : {static_cast<std::uint32_t>(lv2ports::kPortCount), 1000u, 0xFFFFFFFFu})
        d->connect_port(h, port, &dummy);
    d->activate(h);
    d->run(h, 0);
    d->deactivate(h);
    d->cleanup(h);
    EXPECT_EQ(dummy, 123.0f);
}

// The engine's audio does not depend on how a host cuts the stream, also when
// a run is longer than the pieces the engine is prepared for.
TEST_F(Lv2LibraryTest, EveryRunLengthGivesTheSameAudio) {
    const Signal in = noise(3 * 8192 + 1000, 11);
    for (bool analog : {false, true}) {
        std::vector<float> reference;
        for (int block : {64, 0, 1, 7, 4096, 8192, 12345}) {
            Lv2Session s(descriptor(), 48000.0);
            ASSERT_TRUE(s.ok());
            analog ? analogSettings(s) : digitalSettings(s);
            s.activate();
            const std::vector<float> out = s.render(in.left, in.right, block);
            ASSERT_TRUE(allFinite(out));
            if (reference.empty()) {
                reference = out;
                EXPECT_NE(std::vector<float>(out.begin(), out.begin() + 1000),
                          std::vector<float>(in.left.begin(), in.left.begin() + 1000))
                    << "the settings filter";
            } else {
                EXPECT_EQ(out, reference) << "runs of " << block << (analog ? ", Analog" : ", Digital");
            }
        }
    }
}

// In place (each output on its own input) and crossed (each output on the
// other channel's input) give what separate buffers give.
TEST_F(Lv2LibraryTest, BuffersSharedBetweenInputsAndOutputsGiveTheSameAudio) {
    const Signal in = noise(8192, 21);
    Lv2Session separate(descriptor(), 44100.0);
    digitalSettings(separate);
    separate.activate();
    const std::vector<float> expected = separate.render(in.left, in.right, 512);

    for (bool crossed : {false, true}) {
        Lv2Session s(descriptor(), 44100.0);
        digitalSettings(s);
        std::vector<float> a(512), b(512);  // a carries the left input, b the right
        s.connect(lv2ports::kInLeft, a.data());
        s.connect(lv2ports::kInRight, b.data());
        s.connect(lv2ports::kOutLeft, crossed ? b.data() : a.data());
        s.connect(lv2ports::kOutRight, crossed ? a.data() : b.data());
        s.activate();
        std::vector<float> out(2 * in.left.size());
        for (std::size_t start = 0; start < in.left.size(); start += 512) {
            std::copy_n(in.left.begin() + static_cast<long>(start), 512, a.begin());
            std::copy_n(in.right.begin() + static_cast<long>(start), 512, b.begin());
            s.run(512);
            const std::vector<float>& left = crossed ? b : a;
            const std::vector<float>& right = crossed ? a : b;
            std::copy(left.begin(), left.end(), out.begin() + static_cast<long>(start));
            std::copy(right.begin(), right.end(), out.begin() + static_cast<long>(in.left.size() + start));
        }
        EXPECT_EQ(out, expected) << (crossed ? "crossed" : "in place");
    }
}

// A control port the host never connected reads its default; an unconnected
// audio input is silence and an unconnected output is not written.
TEST_F(Lv2LibraryTest, UnconnectedPortsReadDefaultsAndSilence) {
    const Signal in = noise(4096, 31);
    Lv2Session connected(descriptor(), 48000.0);
    connected.activate();
    const std::vector<float> expected = connected.render(in.left, in.right, 256);

    Lv2Session bare(descriptor(), 48000.0);
    for (int s = 0; s < lv2ports::kSettingCount; ++s) bare.disconnect(lv2ports::kFirstSetting + s);
    bare.activate();
    EXPECT_EQ(bare.render(in.left, in.right, 256), expected);

    // The defaults are Analog: a Digital setting does not show, a changed
    // Analog one does.
    Lv2Session changed(descriptor(), 48000.0);
    changed.control("a_lf_gain") = 4.0f;
    changed.activate();
    EXPECT_NE(changed.render(in.left, in.right, 256), expected);

    // No audio ports at all: nothing to read or write, the display still runs.
    Lv2Session silent(descriptor(), 48000.0);
    for (int p = 0; p < lv2ports::kAudioPortCount; ++p) silent.disconnect(p);
    silent.activate();
    silent.curveCount = -1.0f;
    for (int i = 0; i < 8; ++i) silent.run(1024);
    EXPECT_GT(silent.curveCount, 0.0f);
    EXPECT_EQ(silent.rms, eqparam::kRmsFloorDb);
    EXPECT_EQ(silent.line, eqparam::kCurveFloorDb);

    // Only the left output connected: it is the left channel of the full
    // render (the right one goes to a buffer of the plug-in's own).
    Lv2Session half(descriptor(), 48000.0);
    half.disconnect(lv2ports::kOutRight);
    half.activate();
    const std::vector<float> out = half.render(in.left, in.right, 256);
    EXPECT_TRUE(std::equal(out.begin(), out.begin() + 4096, expected.begin()));
}

// What a host may send: values outside a port's range, between list entries,
// NaN and infinities. Each gives the audio of the plain value the rules name
// (rounded, clamped, on above 0, NaN the default), and never a non-finite
// sample.
TEST_F(Lv2LibraryTest, OddControlValuesRoundClampOrFallBackToTheDefault) {
    struct Case {
        const char* id;
        float sent;
        float means;
    };
    const auto& gain = eqparam::factOf(eqparam::kLowShelfGain);
    const auto& hiMid = eqparam::factOf(eqparam::kHiMidFreq);
    const Case cases[] = {
        {"mode", 0.6f, 1.0f},          {"mode", 1.49f, 1.0f},
        {"mode", 7.0f, 1.0f},          {"mode", -3.0f, 0.0f},
        {"mode", kNaN, 0.0f},          {"mode", kInf, 1.0f},
        {"d_lc", 2.5f, 3.0f},          {"d_lc", 2.49f, 2.0f},
        {"d_lc", -kInf, 0.0f},         {"d_lc", 1e30f, 6.0f},
        {"d_hc_in", 0.2f, 1.0f},       {"d_hc_in", -0.5f, 0.0f},
        {"d_hc_in", kNaN, 0.0f},       {"d_lm_in", 1e-30f, 1.0f},
        {"d_lm_in", 0.0f, 0.0f},       {"d_lm_in", kNaN, 1.0f},
        {"d_ls_gain", 100.0f, gain.maxValue},   {"d_ls_gain", -kInf, gain.minValue},
        {"d_ls_gain", kNaN, 0.0f},              {"d_hm_freq", kInf, hiMid.maxValue},
        {"d_hm_freq", -5.0f, hiMid.minValue},   {"d_hm_freq", kNaN, hiMid.defaultValue},
        {"power", 0.5f, 1.0f},         {"power", -kInf, 0.0f},
        {"power", kNaN, 1.0f},
    };
    const Signal in = noise(4096, 41);
    for (const Case& c : cases) {
        std::vector<float> got, want;
        for (bool sent : {true, false}) {
            Lv2Session s(descriptor(), 48000.0);
            digitalSettings(s);
            s.control(c.id) = sent ? c.sent : c.means;
            s.activate();
            (sent ? got : want) = s.render(in.left, in.right, 1024);
        }
        EXPECT_TRUE(allFinite(got)) << c.id << " = " << c.sent;
        EXPECT_EQ(got, want) << c.id << " = " << c.sent << " should mean " << c.means;
    }
}

// A live change to an odd value, mid-stream, behaves as the plain value too.
TEST_F(Lv2LibraryTest, LiveChangesToOddValuesMatchTheirPlainValues) {
    const Signal in = noise(8192, 43);
    std::vector<float> outs[2];
    for (int v = 0; v < 2; ++v) {
        Lv2Session s(descriptor(), 44100.0);
        digitalSettings(s);
        s.activate();
        std::vector<float> a(in.left.begin(), in.left.begin() + 4096), b(in.right.begin(), in.right.begin() + 4096);
        std::vector<float> first = s.render(a, b, 512);
        s.control("d_ls_gain") = v == 0 ? kInf : 18.0f;
        s.control("d_lc") = v == 0 ? 4.6f : 5.0f;
        s.control("mode") = v == 0 ? 0.7f : 1.0f;
        std::vector<float> c(in.left.begin() + 4096, in.left.end()), d(in.right.begin() + 4096, in.right.end());
        std::vector<float> second = s.render(c, d, 512);
        outs[v] = first;
        outs[v].insert(outs[v].end(), second.begin(), second.end());
    }
    EXPECT_TRUE(allFinite(outs[0]));
    EXPECT_EQ(outs[0], outs[1]);
}

// "Clear" acts at its rising edge only: held high for many runs it clears
// once, exactly as a one-run pulse does. With an "Infinite" average the
// difference would show: clearing in every run would forget the noise.
TEST_F(Lv2LibraryTest, ClearHeldHighClearsOnce) {
    const Signal loud = noise(44100, 51);
    const std::vector<float> quiet(44100, 0.0f);
    struct Display {
        std::vector<float> curve;
        float line;
    };
    auto session = [&](bool held, bool pressed) {
        std::vector<Display> seen;
        Lv2Session s(descriptor(), 44100.0);
        s.control("acqtime") = 1.0f;  // Infinite
        s.activate();
        s.render(loud.left, loud.right, 2048);
        s.control("clear") = pressed ? 1.0f : 0.0f;
        s.render(quiet, quiet, 2048);  // the edge: the average restarts on silence
        seen.push_back({std::vector<float>(s.curve, s.curve + 96), s.line});
        if (!held) s.control("clear") = 0.0f;
        s.render(loud.left, loud.right, 2048);
        s.render(quiet, quiet, 2048);
        seen.push_back({std::vector<float>(s.curve, s.curve + 96), s.line});
        return seen;
    };
    const auto heldHigh = session(true, true);
    const auto pulse = session(false, true);
    const auto never = session(false, false);
    EXPECT_EQ(heldHigh[0].line, eqparam::kCurveFloorDb);        // cleared: an average of silence
    EXPECT_GT(never[0].line, heldHigh[0].line + 10.0f);         // not cleared: the noise is in the average
    EXPECT_GT(heldHigh[1].line, heldHigh[0].line + 10.0f);      // the later noise stays in: no second clear
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(heldHigh[i].curve, pulse[i].curve) << i;
        EXPECT_EQ(heldHigh[i].line, pulse[i].line) << i;
    }
}

// The curve points, the line and the counter are written together, in the
// run that computed a new curve (every 20 ms, or every run when runs are
// longer), and the counter steps by one each time; the meter every run.
TEST_F(Lv2LibraryTest, CurveLineAndCounterAreWrittenTogetherOncePerNewCurve) {
    const float kUnwritten = -12345.0f;
    for (int block : {64, 300, 882, 2048, 8192}) {
        Lv2Session s(descriptor(), 44100.0);
        s.activate();
        const Signal in = noise(block, 61);
        std::copy(in.left.begin(), in.left.end(), s.inLeft.begin());
        std::copy(in.right.begin(), in.right.end(), s.inRight.begin());
        float lastCount = 0.0f;
        long frames = 0;
        int written = 0;
        for (int run = 0; run < 60; ++run) {
            std::fill(std::begin(s.curve), std::end(s.curve), kUnwritten);
            s.line = s.rms = s.curveCount = kUnwritten;
            s.run(block);
            frames += block;
            EXPECT_NE(s.rms, kUnwritten);
            const int points = static_cast<int>(std::count_if(std::begin(s.curve), std::end(s.curve),
                                                              [&](float v) { return v != kUnwritten; }));
            const bool counted = s.curveCount != kUnwritten;
            ASSERT_TRUE(points == 0 || points == 96) << block << " run " << run;
            ASSERT_EQ(points == 96, counted) << block << " run " << run;
            ASSERT_EQ(s.line != kUnwritten, counted) << block << " run " << run;
            if (!counted) continue;
            ++written;
            EXPECT_EQ(s.curveCount, lastCount + 1.0f) << block << " run " << run;
            lastCount = s.curveCount;
            for (float v : s.curve) {
                EXPECT_GE(v, eqparam::kCurveFloorDb);
                EXPECT_LE(v, eqparam::kCurveCeilingDb);
            }
        }
        // A curve each 882 frames (20 ms), at most one per run; the first run
        // after activation computes one at once.
        const long expected = block >= 882 ? 60 : 1 + (frames - 1) / 882;
        EXPECT_NEAR(written, expected, 1) << block;
    }
}

// Unconnected display outputs are not written; connecting them later shows
// the next curve.
TEST_F(Lv2LibraryTest, UnconnectedDisplayOutputsAreNotWritten) {
    Lv2Session s(descriptor(), 48000.0);
    for (int p = lv2ports::kFirstCurvePoint; p < lv2ports::kPortCount; ++p) s.disconnect(p);
    s.activate();
    const Signal in = noise(4096, 71);
    s.render(in.left, in.right, 1024);
    EXPECT_EQ(s.curveCount, 0.0f);
    EXPECT_EQ(s.rms, 0.0f);
    s.connect(lv2ports::kCurveCount, &s.curveCount);
    s.connect(lv2ports::kRms, &s.rms);
    s.run(1024);
    EXPECT_EQ(s.curveCount, 5.0f);  // four curves went unseen
    EXPECT_GT(s.rms, -20.0f);
}

// Hosts that break the order (run before activate, twice activated, run after
// deactivate, cleanup of a never-activated instance) get no crash and audio
// that is finite; activate always starts from the same state.
TEST_F(Lv2LibraryTest, CallsInOddOrdersStayFiniteAndActivateResets) {
    const Signal in = noise(4096, 81);
    Lv2Session fresh(descriptor(), 48000.0);
    digitalSettings(fresh);
    fresh.activate();
    const std::vector<float> expected = fresh.render(in.left, in.right, 512);

    Lv2Session s(descriptor(), 48000.0);
    digitalSettings(s);
    EXPECT_TRUE(allFinite(s.render(in.left, in.right, 512)));  // before activate
    s.deactivate();
    s.deactivate();
    EXPECT_TRUE(allFinite(s.render(in.left, in.right, 333)));  // after deactivate
    s.activate();
    s.activate();
    EXPECT_EQ(s.render(in.left, in.right, 512), expected);  // activation forgets the past
    s.deactivate();
    s.activate();
    s.run(0);
    EXPECT_EQ(s.render(in.left, in.right, 512), expected);

    { Lv2Session unused(descriptor(), 48000.0); }  // instantiate, cleanup
    {
        Lv2Session once(descriptor(), 48000.0);
        once.run(100);  // never activated
    }
}

// Any rate a host may pass gives a working instance and finite output; NaN,
// zero and negative rates count as 44100 Hz, as in the VST 2.4 edition.
TEST_F(Lv2LibraryTest, OddRatesGiveWorkingInstances) {
    const Signal in = noise(8192, 91);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    std::vector<float> at44100;
    for (double rate : {44100.0, 1.0, 8000.0, 48000.0, 96000.0, 384000.0, 1e9, nan, 0.0, -48000.0,
                        std::numeric_limits<double>::infinity()}) {
        Lv2Session s(descriptor(), rate);
        ASSERT_TRUE(s.ok()) << rate;
        digitalSettings(s);
        s.activate();
        const std::vector<float> out = s.render(in.left, in.right, 1024);
        EXPECT_TRUE(allFinite(out)) << rate;
        for (float v : s.curve) {
            EXPECT_GE(v, eqparam::kCurveFloorDb) << rate;
            EXPECT_LE(v, eqparam::kCurveCeilingDb) << rate;
        }
        EXPECT_GT(s.curveCount, 0.0f) << rate;
        if (rate == 44100.0) at44100 = out;
        if (!std::isfinite(rate) || rate <= 0.0) {
            EXPECT_EQ(out, at44100) << rate;
        }
    }
}
