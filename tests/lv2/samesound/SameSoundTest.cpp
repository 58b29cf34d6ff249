// The two editions sound the same: the VST 2.4 library and the LV2 library,
// each opened as its hosts open it, play the same input through the same
// scripted sessions (mode switches, Power, cut crossfades, glides, restarts,
// blocks of 1 to 8192 frames) and must return bit-identical audio.
//
// A session's first settings are in place before the plug-in is switched on
// (before effMainsChanged on, before the first run after activate); later
// ones arrive between blocks.
//
// The LV2 side is set with plain values on its control ports; the VST side
// with the normalized values the LV2 edition's own conversion gives for them
// (its port rules, then the parameter's plain-to-normalized mapping), which
// is what the LV2 edition stores.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "engine/EqualizerParameters.h"
#include "engine/VeltraEQ.h"
#include "hostkit/PluginLibrary.h"
#include "hostkit/RecordingHost.h"
#include "lv2/BuiltLv2Plugin.h"
#include "lv2/ControlInputs.h"
#include "lv2/Lv2Abi.h"
#include "lv2/PortLayout.h"

using namespace veltra;

namespace {

constexpr int kMaxBlock = 8192;

struct Change {
    const char* id;
    float plain;
};

enum class Action { Play, Restart };

struct Step {
    std::vector<Change> changes;  // applied before the step's first block
    int blocks = 0;
    std::vector<int> sizes = {64};  // block lengths in turn
    Action action = Action::Play;
};

enum class Wiring {
    Separate,      // every port connected, outputs apart from inputs
    InPlace,       // the LV2 outputs are its inputs
    Unconnected,   // the LV2 edition's control ports are never connected
};

struct Session {
    const char* name;
    double rate;
    std::vector<Step> steps;
    Wiring wiring = Wiring::Separate;
};

// Noise at about -12 dBFS with a low sine under it, the same for both editions.
class Signal {
public:
    void fill(float* left, float* right, int n) {
        for (int i = 0; i < n; ++i) {
            seed = seed * 1664525u + 1013904223u;
            const float a = static_cast<float>(static_cast<std::int32_t>(seed)) * (0.25f / 2147483648.0f);
            seed = seed * 1664525u + 1013904223u;
            const float b = static_cast<float>(static_cast<std::int32_t>(seed)) * (0.25f / 2147483648.0f);
            phase += 0.011;
            const auto sine = static_cast<float>(0.1 * std::sin(phase));
            left[i] = a + sine;
            right[i] = b - sine;
        }
    }

private:
    std::uint32_t seed = 99;
    double phase = 0.0;
};

// The VST 2.4 edition, driven as its hosts drive it.
class VstEdition {
public:
    VstEdition(const hostkit::PluginLibrary& library, double rate) {
        portRules.describe(descriptors);
        effect = library.create(hostkit::silentHost);
        if (effect == nullptr) return;
        dispatch(effOpen);
        dispatch(effSetSampleRate, 0, nullptr, static_cast<float>(rate));
        dispatch(effSetBlockSize, kMaxBlock);
    }
    ~VstEdition() {
        if (effect != nullptr) dispatch(effClose);
    }
    bool ready() const { return effect != nullptr; }
    void start() { dispatch(effMainsChanged, 1); }

    void set(int setting, float plain) {
        const int index = lv2ports::parameterOfSetting(setting);
        const float rounded = portRules.plainValue(setting, plain);
        effect->setParameter(effect, index, descriptors.parameterInfo(index).toNormalized(rounded));
    }
    void restart() {
        dispatch(effMainsChanged, 0);
        dispatch(effMainsChanged, 1);
    }
    void run(float* inLeft, float* inRight, float* outLeft, float* outRight, int n) {
        float* inputs[2] = {inLeft, inRight};
        float* outputs[2] = {outLeft, outRight};
        effect->processReplacing(effect, inputs, outputs, n);
    }

private:
    void dispatch(VstInt32 opcode, VstIntPtr value = 0, void* ptr = nullptr, float opt = 0.0f) {
        effect->dispatcher(effect, opcode, 0, value, ptr, opt);
    }
    AEffect* effect = nullptr;
    VeltraEQ descriptors;      // the parameters' own mappings from plain to normalized
    ControlInputs portRules;   // the LV2 edition's rules for what a port holds
};

// The LV2 edition, driven as an LV2 host drives it.
class Lv2Edition {
public:
    Lv2Edition(const LV2_Descriptor* descriptor, double rate, Wiring wiring) : d(descriptor) {
        const LV2_Feature* const features[] = {nullptr};
        handle = d->instantiate(d, rate, "/nonexistent/veltra-lumora.lv2/", features);
        if (handle == nullptr) return;
        for (int s = 0; s < lv2ports::kSettingCount; ++s)
            controls[s] = eqparam::factOf(lv2ports::parameterOfSetting(s)).defaultValue;
        if (wiring != Wiring::Unconnected) {
            for (int s = 0; s < lv2ports::kSettingCount; ++s)
                d->connect_port(handle, static_cast<std::uint32_t>(lv2ports::kFirstSetting + s), &controls[s]);
            for (int p = 0; p < lv2ports::kCurvePointCount; ++p)
                d->connect_port(handle, static_cast<std::uint32_t>(lv2ports::kFirstCurvePoint + p), &curve[p]);
            d->connect_port(handle, lv2ports::kLine, &line);
            d->connect_port(handle, lv2ports::kRms, &rms);
            d->connect_port(handle, lv2ports::kCurveCount, &curveCount);
        }
    }
    ~Lv2Edition() {
        if (handle == nullptr) return;
        d->deactivate(handle);
        d->cleanup(handle);
    }
    bool ready() const { return handle != nullptr; }
    void start() { d->activate(handle); }

    void set(int setting, float plain) { controls[setting] = plain; }
    void restart() {
        d->deactivate(handle);
        d->activate(handle);
    }
    void run(float* inLeft, float* inRight, float* outLeft, float* outRight, int n) {
        d->connect_port(handle, lv2ports::kInLeft, inLeft);
        d->connect_port(handle, lv2ports::kInRight, inRight);
        d->connect_port(handle, lv2ports::kOutLeft, outLeft);
        d->connect_port(handle, lv2ports::kOutRight, outRight);
        d->run(handle, static_cast<std::uint32_t>(n));
    }

private:
    const LV2_Descriptor* d;
    LV2_Handle handle = nullptr;
    float controls[lv2ports::kSettingCount];
    float curve[lv2ports::kCurvePointCount] = {};
    float line = 0.0f, rms = 0.0f, curveCount = 0.0f;
};

struct Rendered {
    std::vector<float> left, right;
};

// Plays a session through one edition; both see the same input and changes.
template <typename Edition>
Rendered render(Edition& edition, const Session& session) {
    Signal signal;
    Rendered r;
    std::vector<float> in[2], out[2];
    for (auto* v : {&in[0], &in[1], &out[0], &out[1]}) v->assign(kMaxBlock, 0.0f);
    const bool inPlace = session.wiring == Wiring::InPlace && std::is_same_v<Edition, Lv2Edition>;
    for (const Step& step : session.steps) {
        for (const Change& change : step.changes) edition.set(settingOf(change.id), change.plain);
        // The first step's settings are the state the edition starts in, as
        // a host restores a session before switching the plug-in on; every
        // later change arrives between blocks and fades or glides in.
        if (&step == &session.steps.front()) edition.start();
        if (step.action == Action::Restart) edition.restart();
        for (int b = 0; b < step.blocks; ++b) {
            const int n = step.sizes[static_cast<std::size_t>(b) % step.sizes.size()];
            signal.fill(in[0].data(), in[1].data(), n);
            float* outLeft = inPlace ? in[0].data() : out[0].data();
            float* outRight = inPlace ? in[1].data() : out[1].data();
            edition.run(in[0].data(), in[1].data(), outLeft, outRight, n);
            r.left.insert(r.left.end(), outLeft, outLeft + n);
            r.right.insert(r.right.end(), outRight, outRight + n);
        }
    }
    return r;
}

std::uint32_t bitsOf(float x) {
    std::uint32_t b;
    std::memcpy(&b, &x, sizeof b);
    return b;
}

// Sizes that cover the smallest, odd, usual and largest blocks.
const std::vector<int> kMixed = {1, 7, 64, 512, 33, 8192, 100, 4096, 2, 256};

const Session kSessions[] = {
    {"analog_knobs_and_selectors", 44100.0,
     {{{}, 40, {1, 7, 64}},
      {{{"a_lf_gain", 5.0f}, {"a_hm_gain", -6.0f}, {"a_hf_freq", 3.0f}}, 30, {64, 512, 100}},
      {{{"a_hp_in", 1.0f}, {"a_hp", 2.0f}, {"a_lp_in", 1.0f}, {"a_lp", 1.0f}}, 30, {64, 33, 256}},
      // Between entries and beyond the ends: rounded and clamped alike.
      {{{"a_lm_freq", 4.4f}, {"a_lm_gain", 11.0f}, {"a_hf_freq", -1.0f}, {"a_lf_freq", 99.0f}}, 30, kMixed},
      {{{"a_lf_gain", -2.5f}}, 30, {64}}}},
    {"mode_switches", 48000.0,
     {{{{"d_ls_gain", 6.0f}, {"a_lf_gain", -4.0f}}, 20, {64}},
      {{{"mode", 1.0f}}, 12, {64, 7, 256}},
      {{{"mode", 0.0f}}, 3, {64}},  // back before the fade ends
      {{{"mode", 1.0f}}, 20, {512}},
      {{{"mode", 0.0f}}, 10, {8192, 1, 100}},
      {{{"mode", 1.0f}}, 20, kMixed}}},
    {"digital_glides", 48000.0,
     {{{{"mode", 1.0f}}, 20, {64}},
      {{{"d_ls_gain", 6.0f}, {"d_lm_gain", -4.5f}, {"d_hm_freq", 2500.0f}, {"d_hs_gain", 9.0f}}, 20, {64, 1, 7}},
      {{{"d_ls_gain", -3.0f}, {"d_lm_freq", 1234.5f}}, 15, {33, 256}},  // retargeted mid-glide
      {{{"d_hm_gain", 12.0f}, {"d_ls_freq", 150.0f}, {"d_ls_in", 0.0f}}, 15, kMixed},
      {{{"d_ls_in", 1.0f}, {"d_hs_freq", 20000.0f}, {"d_hm_gain", 30.0f}}, 20, {64, 512}}}},
    {"cut_crossfades", 44100.0,
     {{{{"mode", 1.0f}, {"d_lc_in", 1.0f}, {"d_hc_in", 1.0f}}, 20, {64}},
      {{{"d_lc", 5.0f}, {"d_hc", 0.0f}}, 5, {64, 7}},
      {{{"d_lc", 1.0f}}, 5, {64}},  // a new step before the fade ends
      {{{"d_lc", 6.0f}, {"d_hc", 3.0f}}, 10, {1, 33, 512}},
      {{{"d_lc_in", 0.0f}}, 8, {64}},
      {{{"d_lc_in", 1.0f}, {"d_lc", 2.6f}}, 20, kMixed}}},
    {"power_toggles", 96000.0,
     {{{{"mode", 1.0f}, {"d_hm_gain", 8.0f}}, 20, {64}},
      {{{"power", 0.0f}}, 20, {64, 7}},
      {{{"power", 1.0f}}, 3, {64}},
      {{{"power", 0.0f}}, 3, {64}},  // off again within the fade
      {{{"power", 1.0f}}, 20, {1, 7, 64, 512, 33, 4096, 100, 2}}}},
    {"analog_power_at_48k", 48000.0,
     {{{{"a_hm_gain", 7.0f}}, 10, {512}},
      {{{"power", 0.0f}}, 10, {1, 64, 511}},
      {{{"power", 1.0f}}, 10, kMixed}}},
    {"every_block_length", 48000.0,
     {{{{"mode", 1.0f}, {"d_ls_gain", 4.0f}, {"d_lc_in", 1.0f}}, 10, {1, 2, 3, 7, 64, 511, 512, 4096, 8191, 8192}},
      {{{"d_ls_gain", -8.0f}, {"d_lc", 4.0f}}, 10, {8192, 1, 4096, 2, 512, 3}},
      {{{"mode", 0.0f}}, 10, {8192, 7, 4095}}}},
    {"restart_between", 44100.0,
     {{{{"mode", 1.0f}, {"d_hs_gain", -6.0f}}, 20, {64}},
      {{{"d_hs_gain", 6.0f}, {"mode", 0.0f}}, 20, {64, 512}, Action::Restart},
      {{{"power", 0.0f}}, 10, {64}, Action::Restart},
      {{{"power", 1.0f}}, 20, kMixed}}},
    {"in_place", 48000.0,
     {{{{"a_hf_gain", 6.0f}}, 20, kMixed}, {{{"mode", 1.0f}, {"d_lm_gain", -9.0f}}, 20, kMixed}},
     Wiring::InPlace},
    // What hosts may write: NaN (the default), infinities, toggles between 0
    // and 1 (on above 0), lists between entries and past their ends.
    {"odd_port_values", 48000.0,
     {{{{"mode", 0.7f}, {"d_ls_gain", std::numeric_limits<float>::infinity()}}, 20, {64, 7}},
      {{{"d_lc_in", 0.2f}, {"d_lc", 3.5f}, {"d_hm_freq", -std::numeric_limits<float>::infinity()}}, 20, kMixed},
      {{{"d_ls_gain", std::numeric_limits<float>::quiet_NaN()}, {"d_hs_in", -0.5f}, {"power", 1e30f}}, 20, {64}},
      {{{"mode", -2.5f}, {"a_lm_freq", 1e9f}, {"a_lf_gain", -1e9f}, {"a_hp_in", 0.01f}}, 20, kMixed}}},
    {"unconnected_controls_read_defaults", 44100.0, {{{}, 30, kMixed}}, Wiring::Unconnected},
};

// Names the session in a failure message instead of dumping its bytes.
void PrintTo(const Session& session, std::ostream* os) { *os << session.name; }

// A Power fade that ends inside a long block (up to 8192 frames). The engine's
// last fading block blends every frame after the fade's end as
// dry + 1 x (wet - dry), which can differ from the wet frame in the last bit,
// so the editions agree only while the LV2 edition hands such a block to the
// engine whole, as a VST 2.4 host does.
const Session kLongBlockPowerSessions[] = {
    {"power", 96000.0,
     {{{{"mode", 1.0f}, {"d_hm_gain", 8.0f}}, 20, {64}},
      {{{"power", 0.0f}}, 20, {64, 7}},
      {{{"power", 1.0f}}, 3, {64}},
      {{{"power", 0.0f}}, 3, {64}},  // off again within the fade
      {{{"power", 1.0f}}, 20, kMixed}}},
    // The fade ends inside the first 4096 frames of a longer block.
    {"power_fade_ending_in_a_long_block", 48000.0,
     {{{{"mode", 1.0f}, {"d_lm_gain", 5.0f}}, 20, {64}},
      {{{"power", 0.0f}}, 10, {64}},
      {{{"power", 1.0f}}, 2, {8192}}}},
};

class SameSound : public ::testing::TestWithParam<Session> {
protected:
    void SetUp() override {
        ASSERT_TRUE(vst.loaded()) << vst.reason();
        ASSERT_TRUE(lv2.loaded()) << lv2.reason();
        descriptor = lv2.descriptor(0);
        ASSERT_NE(descriptor, nullptr);
        ASSERT_STREQ(descriptor->URI, kLv2Uri);
    }
    hostkit::PluginLibrary vst{VELTRA_PLUGIN_PATH};
    BuiltLv2Library lv2;
    const LV2_Descriptor* descriptor = nullptr;
};

TEST_P(SameSound, AudioIsBitIdentical) {
    const Session& session = GetParam();
    VstEdition vstEdition(vst, session.rate);
    ASSERT_TRUE(vstEdition.ready());
    if (session.wiring == Wiring::Separate || session.wiring == Wiring::InPlace) {
        // Both start from every setting written, as a host restoring a session does.
        for (int s = 0; s < lv2ports::kSettingCount; ++s)
            vstEdition.set(s, eqparam::factOf(lv2ports::parameterOfSetting(s)).defaultValue);
    }
    Lv2Edition lv2Edition(descriptor, session.rate, session.wiring);
    ASSERT_TRUE(lv2Edition.ready());

    const Rendered a = render(vstEdition, session);
    const Rendered b = render(lv2Edition, session);
    ASSERT_EQ(a.left.size(), b.left.size());
    ASSERT_FALSE(a.left.empty());

    double energy = 0.0;
    for (std::size_t i = 0; i < a.left.size(); ++i) {
        ASSERT_EQ(bitsOf(a.left[i]), bitsOf(b.left[i])) << "left, frame " << i << ": " << a.left[i] << " (VST) vs "
                                                        << b.left[i] << " (LV2)";
        ASSERT_EQ(bitsOf(a.right[i]), bitsOf(b.right[i])) << "right, frame " << i << ": " << a.right[i]
                                                          << " (VST) vs " << b.right[i] << " (LV2)";
        ASSERT_TRUE(std::isfinite(a.left[i]) && std::isfinite(a.right[i])) << "frame " << i;
        energy += static_cast<double>(a.left[i]) * a.left[i];
    }
    // The effect was heard, not bypassed throughout.
    EXPECT_GT(energy / static_cast<double>(a.left.size()), 1e-4);
}

std::string nameOf(const ::testing::TestParamInfo<Session>& info) { return info.param.name; }
INSTANTIATE_TEST_SUITE_P(Sessions, SameSound, ::testing::ValuesIn(kSessions), nameOf);
INSTANTIATE_TEST_SUITE_P(LongBlockPower, SameSound, ::testing::ValuesIn(kLongBlockPowerSessions), nameOf);

}  // namespace
