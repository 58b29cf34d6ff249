// The built libraries (VST 2.4 and LV2) make no math-library call per sample,
// steady or while a transition runs: design work happens at control rate
// (every 16 frames) or less often, and per-sample curves come from
// recurrences. This program
// defines the math functions the plug-in imports, so the dynamic linker binds
// the dlopened library to these counting versions, which then call the real
// ones. A call per sample would add at least one call per frame.
#include <dlfcn.h>

#include <atomic>
#include <memory>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "host/BuiltPlugin.h"
#include "hostkit/EffectCalls.h"
#include "hostkit/RecordingHost.h"
#include "lv2/BuiltLv2Plugin.h"

namespace {

// Total calls through the counting functions. Relaxed increments are enough, as only differences
// of the total are used and nothing else is ordered by it.
std::atomic<long> mathCalls{0};

// Finds the definition after this program's own in the search order. A plain lookup would find the
// counting version again and recurse without end.
template <typename F>
F real(const char* name) {
    static_assert(sizeof(F) == sizeof(void*));
    void* symbol = dlsym(RTLD_NEXT, name);
    // A counting function has no result to give without the real one, so a missing symbol ends the
    // program.
    if (symbol == nullptr) std::abort();
    F f;
    // Copies the bits, since dlsym returns an object pointer and a direct cast to a function
    // pointer is only conditionally supported in C++.
    std::memcpy(&f, &symbol, sizeof f);
    return f;
}

}  // namespace

// C linkage keeps the symbol name plain, which is what the dynamic linker matches. The static
// looks the real function up on the first call only, and its initialization is thread-safe.
#define COUNTED_1(type, name)                                                    \
    extern "C" type name(type x) {                                               \
        static const auto f = real<type (*)(type)>(#name);                        \
        mathCalls.fetch_add(1, std::memory_order_relaxed);                       \
        return f(x);                                                             \
    }
#define COUNTED_2(type, name)                                                    \
    extern "C" type name(type x, type y) {                                       \
        static const auto f = real<type (*)(type, type)>(#name);                  \
        mathCalls.fetch_add(1, std::memory_order_relaxed);                       \
        return f(x, y);                                                          \
    }

// Only functions defined here are counted: a math function the library imports but this list lacks
// would go unseen, so the two must be kept in step. An operation compiled to an instruction makes
// no call and is not counted either.
COUNTED_1(double, sin)
COUNTED_1(double, cos)
COUNTED_1(double, tan)
COUNTED_1(double, acos)
COUNTED_1(double, exp)
COUNTED_1(double, exp2)
COUNTED_1(double, log)
COUNTED_1(double, log2)
COUNTED_1(double, log10)
COUNTED_1(double, sqrt)
COUNTED_1(float, logf)
COUNTED_1(float, expf)
COUNTED_1(float, log10f)
COUNTED_1(float, sqrtf)
COUNTED_2(double, pow)
COUNTED_2(float, powf)

extern "C" void sincos(double x, double* s, double* c) {
    // Counts as one call, although it delivers both a sine and a cosine.
    static const auto f = real<void (*)(double, double*, double*)>("sincos");
    mathCalls.fetch_add(1, std::memory_order_relaxed);
    f(x, s, c);
}

extern "C" float fmaf(float x, float y, float z) {
    static const auto f = real<float (*)(float, float, float)>("fmaf");
    mathCalls.fetch_add(1, std::memory_order_relaxed);
    return f(x, y, z);
}

namespace {

using hostkit::dispatch;

constexpr int kRate = 48000;
// Four control steps of 16 frames, so a call made once per block adds only 1/64 per frame.
constexpr int kBlock = 64;

// Parameter indices of the effect record.
constexpr int kMode = 2, kAnalogHpIn = 3, kAnalogLfFreq = 6, kAnalogLpIn = 17;
constexpr int kLowCutIn = 19, kLowCut = 20, kPower = 231;
constexpr int kGains[] = {23, 26, 29, 32};

// One parameter write, with the value normalized to 0..1 as setParameter takes it.
struct Setting {
    int index;
    float value;
};

// Sets the built plug-in to a busy, settled state before each test, so what is counted later comes
// from steady processing or from the changes the test makes.
class MathCalls : public OpenedPluginTest {
protected:
    void SetUp() override {
        OpenedPluginTest::SetUp();
        // A failed ASSERT in the base SetUp returns only from that function, so without this check
        // a null effect would be used below.
        if (HasFatalFailure()) return;
        // Rate and block size go first, because switching on prepares the plug-in with whatever is
        // set by then.
        dispatch(effect, effSetSampleRate, 0, 0, nullptr, static_cast<float>(kRate));
        dispatch(effect, effSetBlockSize, 0, kBlock);
        dispatch(effect, effMainsChanged, 0, 1);
        // Six Digital bands in, every gain away from 0 dB.
        for (Setting s : {Setting{kMode, 1.0f}, Setting{kLowCutIn, 1.0f}, Setting{kLowCut, 0.5f},
                          Setting{21, 1.0f}, Setting{24, 1.0f}, Setting{27, 1.0f}, Setting{30, 1.0f},
                          Setting{33, 1.0f}, Setting{34, 0.75f}})
            effect->setParameter(effect, s.index, s.value);
        for (int g : kGains) effect->setParameter(effect, g, 0.6f);
        run(kRate);  // a second to settle every glide
    }
    // Runs about `frames` frames of noise-like input in 64-frame blocks.
    void run(int frames) {
        for (int done = 0; done < frames; done += kBlock) {
            for (int c = 0; c < 2; ++c)
                for (int j = 0; j < kBlock; ++j) {
                    // A linear congruential step that wraps at 32 bits. The seed starts at 1 for
                    // each test, so the input is the same on every run.
                    seed = seed * 1664525u + 1013904223u;
                    // The top 24 bits, centred and scaled to -0.5 up to just under 0.5. The first
                    // step from seed 1 gives 1015568748, whose top bits are 3967065, hence about
                    // -0.264.
                    in[c][j] = static_cast<float>(static_cast<int>(seed >> 8) - (1 << 23)) * 0x1p-24f;
                }
            effect->processReplacing(effect, inputs, outputs, kBlock);
            // Drops what the host recorded, so its log does not grow over thousands of blocks.
            host.clear();
        }
    }

    // Math calls per frame over `frames`, with `changes` toggled every
    // `period` blocks so the transition they start keeps running.
    double callsPerFrame(const std::vector<std::vector<Setting>>& changes, int period, int frames) {
        // Works on the difference, so calls made during setup and earlier cases do not matter.
        const long before = mathCalls.load();
        int block = 0;
        for (int done = 0; done < frames; done += kBlock, ++block) {
            // The sets take turns. With two sets and period 10, block 0 applies the first, block
            // 10 the second and block 20 the first again. An empty list measures steady
            // processing.
            if (!changes.empty() && block % period == 0)
                for (Setting s : changes[static_cast<std::size_t>(block / period) % changes.size()])
                    effect->setParameter(effect, s.index, s.value);
            run(kBlock);
        }
        // Blocks are whole, so frames should be a multiple of kBlock for an exact rate; 48000 is
        // 750 blocks.
        return static_cast<double>(mathCalls.load() - before) / frames;
    }

    hostkit::RecordingHost host;
    std::uint32_t seed = 1;
    float in[2][kBlock] = {}, out[2][kBlock] = {};
    float* inputs[2] = {in[0], in[1]};
    float* outputs[2] = {out[0], out[1]};
};

TEST_F(MathCalls, NoTransitionCallsTheMathLibraryPerSample) {
    // Measured before any case runs, while the state from SetUp is still settled.
    const double steady = callsPerFrame({}, 1, kRate);
    // Control-rate design for four gliding bands stays well below one call per
    // frame; a per-sample call would put a transition at least one above steady.
    struct Case {
        const char* name;
        std::vector<std::vector<Setting>> changes;
        int period;
    };
    std::vector<Setting> gainsDown, gainsUp;
    for (int g : kGains) gainsDown.push_back({g, 0.4f}), gainsUp.push_back({g, 0.6f});
    // Periods are in blocks: 20 is 1280 frames, about 27 ms at 48 kHz, and 7 is about 9 ms. The
    // cases share one instance, so each starts from the settings the one before left.
    const Case cases[] = {
        {"cut crossfade", {{{kLowCut, 0.36f}}, {{kLowCut, 0.5f}}}, 20},
        {"Power fade", {{{kPower, 0.0f}}, {{kPower, 1.0f}}}, 7},
        {"one gain gliding", {{{kGains[0], 0.4f}}, {{kGains[0], 0.6f}}}, 10},
        {"four gains gliding", {gainsDown, gainsUp}, 10},
        {"mode fade", {{{kMode, 0.0f}, {kAnalogHpIn, 1.0f}, {kAnalogLpIn, 1.0f}}, {{kMode, 1.0f}}}, 30},
    };
    for (const Case& c : cases) {
        const double during = callsPerFrame(c.changes, c.period, kRate);
        std::printf("%-20s %.3f math calls per frame (steady %.3f)\n", c.name, during, steady);
        // Half a call per frame lies between the two outcomes: a per-sample call adds at least
        // 1.0, while control-rate work has to fit in 32 calls per block.
        EXPECT_LT(during - steady, 0.5) << c.name << ": " << during << " calls per frame, steady " << steady;
    }
    // Needed besides the differences above: a per-sample call made in both states would cancel out
    // there.
    EXPECT_LT(steady, 0.5);
}

// Here the mode stays Analog, and moving one frequency back and forth keeps starting new
// transitions.
TEST_F(MathCalls, AnalogWarmUpsCallTheMathLibraryAtMostPerBlock) {
    for (Setting s : {Setting{kMode, 0.0f}, Setting{kAnalogHpIn, 1.0f}, Setting{kAnalogLpIn, 1.0f}})
        effect->setParameter(effect, s.index, s.value);
    // Half a second lets the mode change finish, so its fade does not count as steady cost.
    run(kRate / 2);
    const double steady = callsPerFrame({}, 1, kRate);
    const double warmingUp = callsPerFrame({{{kAnalogLfFreq, 0.1f}}, {{kAnalogLfFreq, 0.7f}}}, 10, kRate);
    std::printf("Analog warm-ups %.3f math calls per frame (steady %.3f)\n", warmingUp, steady);
    EXPECT_LT(warmingUp - steady, 0.5) << warmingUp << " calls per frame, steady " << steady;
}

// The same through the LV2 library: 64-frame runs, plain values on the ports.
class Lv2MathCalls : public ::testing::Test {
protected:
    // A control port by its name, with a value in plain units rather than normalized.
    struct PortValue {
        const char* id;
        float plain;
    };
    void SetUp() override {
        ASSERT_TRUE(library.loaded()) << library.reason();
        session = std::make_unique<Lv2Session>(library.descriptor(), kRate, kBlock);
        ASSERT_TRUE(session->ok());
        // The same kind of setup as for the VST library: both cut filters in, and below them the
        // four gains moved away from 0.
        for (PortValue p : {PortValue{"mode", 1.0f}, PortValue{"d_lc_in", 1.0f}, PortValue{"d_lc", 3.0f},
                            PortValue{"d_hc_in", 1.0f}, PortValue{"d_hc", 3.0f}})
            session->control(p.id) = p.plain;
        for (const char* gain : kGainIds) session->control(gain) = 3.6f;
        // The ports are set before activation, so processing starts from these values; the second
        // that follows lets them settle.
        session->activate();
        run(kRate);
    }
    void run(int frames) {
        for (int done = 0; done < frames; done += kBlock) {
            for (int j = 0; j < kBlock; ++j) {
                // Draws left and right in turn for each frame, so the two channels get different
                // noise.
                for (std::vector<float>* channel : {&session->inLeft, &session->inRight}) {
                    seed = seed * 1664525u + 1013904223u;
                    (*channel)[static_cast<std::size_t>(j)] =
                        static_cast<float>(static_cast<int>(seed >> 8) - (1 << 23)) * 0x1p-24f;
                }
            }
            session->run(kBlock);
        }
    }
    double callsPerFrame(const std::vector<std::vector<PortValue>>& changes, int period, int frames) {
        const long before = mathCalls.load();
        int block = 0;
        for (int done = 0; done < frames; done += kBlock, ++block) {
            // Writes go straight to the port memory, which the next run() reads. The sets take
            // turns as in the VST fixture.
            if (!changes.empty() && block % period == 0)
                for (PortValue p : changes[static_cast<std::size_t>(block / period) % changes.size()])
                    session->control(p.id) = p.plain;
            run(kBlock);
        }
        return static_cast<double>(mathCalls.load() - before) / frames;
    }

    static constexpr const char* kGainIds[] = {"d_ls_gain", "d_lm_gain", "d_hm_gain", "d_hs_gain"};
    // Declared before the session so that it is destroyed after it: the library must still be
    // loaded while the session is torn down.
    BuiltLv2Library library;
    std::unique_ptr<Lv2Session> session;
    std::uint32_t seed = 1;
};

TEST_F(Lv2MathCalls, NoTransitionCallsTheMathLibraryPerSample) {
    const double steady = callsPerFrame({}, 1, kRate);
    std::vector<PortValue> gainsDown, gainsUp;
    for (const char* g : kGainIds) gainsDown.push_back({g, -3.6f}), gainsUp.push_back({g, 3.6f});
    struct Case {
        const char* name;
        std::vector<std::vector<PortValue>> changes;
        int period;
    };
    // In the last case the first set also selects Analog. Later rounds write the same mode again,
    // so from then on only the frequency moves.
    const Case cases[] = {
        {"cut crossfade", {{{"d_lc", 2.2f}}, {{"d_lc", 3.0f}}}, 20},
        {"Power fade", {{{"power", 0.0f}}, {{"power", 1.0f}}}, 7},
        {"four gains gliding", {gainsDown, gainsUp}, 10},
        {"mode fade", {{{"mode", 0.0f}, {"a_hp_in", 1.0f}, {"a_lp_in", 1.0f}}, {{"mode", 1.0f}}}, 30},
        {"Analog warm-ups", {{{"mode", 0.0f}, {"a_lf_freq", 0.0f}}, {{"a_lf_freq", 4.0f}}}, 10},
    };
    for (const Case& c : cases) {
        const double during = callsPerFrame(c.changes, c.period, kRate);
        std::printf("LV2 %-20s %.3f math calls per frame (steady %.3f)\n", c.name, during, steady);
        EXPECT_LT(during - steady, 0.5) << c.name << ": " << during << " calls per frame, steady " << steady;
    }
    // Guards the baseline itself, which the comparisons in the loop only subtract.
    EXPECT_LT(steady, 0.5);
}

}  // namespace
