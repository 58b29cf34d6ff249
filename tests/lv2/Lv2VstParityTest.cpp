// The two editions side by side: the VST 2.4 library and the LV2 library,
// each opened as its hosts open it, given the same plain settings and the
// same input in the same blocks. The audio is the same to the bit, and every
// curve page the VST 2.4 edition publishes holds, in dB, the curve the LV2
// edition wrote for the block in which that page's cycle began; so does
// every meter value.
#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "engine/VeltraEQ.h"
#include "hostkit/EffectCalls.h"
#include "hostkit/Noise.h"
#include "hostkit/PluginLibrary.h"
#include "hostkit/RecordingHost.h"
#include "lv2/BuiltLv2Plugin.h"

using namespace veltra;

namespace {

constexpr int kValuesPerPage = eqparam::kCurvePointCount + 1;  // points, then the line

// A setting by parameter id and plain value, as both editions take it.
struct Setting {
    const char* id;
    float plain;
};

struct Case {
    const char* what;
    double rate;
    int block;
    std::vector<Setting> settings;
};

// The VST 2.4 edition's curve pages as its host sees them.
struct Pages {
    float values[2][kValuesPerPage] = {};
    bool sent[2][kValuesPerPage] = {};
    int cycleStart[2] = {-1, -1};  // the block whose curve the cycle publishes
};

double curveDb(float normalized) { return normalized * 50.0 - 70.0; }
double meterDb(float normalized) { return normalized * 90.0 - 90.0; }

class EditionParity : public ::testing::TestWithParam<Case> {};

TEST_P(EditionParity, SameAudioAndTheSameCurveInDb) {
    const Case& c = GetParam();
    BuiltLv2Library lv2Library;
    ASSERT_TRUE(lv2Library.loaded()) << lv2Library.reason();
    hostkit::PluginLibrary vstLibrary(VELTRA_PLUGIN_PATH);
    ASSERT_TRUE(vstLibrary.loaded()) << vstLibrary.reason();
    hostkit::RecordingHost host;
    AEffect* effect = vstLibrary.create(hostkit::RecordingHost::callback);
    ASSERT_NE(effect, nullptr);
    const auto descriptors = std::make_unique<VeltraEQ>();  // the plain-to-normalized mappings

    Lv2Session lv2(lv2Library.descriptor(), c.rate, c.block);
    ASSERT_TRUE(lv2.ok());
    hostkit::dispatch(effect, effSetSampleRate, 0, 0, nullptr, static_cast<float>(c.rate));
    hostkit::dispatch(effect, effSetBlockSize, 0, c.block);
    for (const Setting& s : c.settings) {
        lv2.control(s.id) = s.plain;
        const int index = lv2ports::parameterOfSetting(settingOf(s.id));
        effect->setParameter(effect, index, descriptors->parameterInfo(index).toNormalized(s.plain));
    }
    hostkit::dispatch(effect, effMainsChanged, 0, 1);
    lv2.activate();

    // Noise whose level moves, so the curve keeps changing and pages keep
    // flipping: 2.5 s, and at least the 330 blocks in which (at two values a
    // block at most) six pages are published.
    const int blocks = std::max(static_cast<int>(2.5 * c.rate / c.block), 330);
    std::vector<float> left(static_cast<std::size_t>(c.block)), right(left.size());
    std::vector<float> vstLeft(left.size()), vstRight(left.size());
    std::vector<std::vector<float>> lv2Curves;  // after each block: points, then the line
    Pages pages;
    int flips = 0, meters = 0;
    for (int b = 0; b < blocks; ++b) {
        const float level = 0.02f + 0.5f * static_cast<float>(0.5 + 0.5 * std::sin(b * 0.05));
        left = hostkit::uniformNoise(left.size(), 100u + static_cast<unsigned>(b), level);
        right = hostkit::uniformNoise(left.size(), 5000u + static_cast<unsigned>(b), level * 0.7f);
        std::copy(left.begin(), left.end(), lv2.inLeft.begin());
        std::copy(right.begin(), right.end(), lv2.inRight.begin());
        lv2.run(c.block);
        std::vector<float> shown(lv2.curve, lv2.curve + eqparam::kCurvePointCount);
        shown.push_back(lv2.line);
        lv2Curves.push_back(shown);

        float* inputs[2] = {left.data(), right.data()};
        float* outputs[2] = {vstLeft.data(), vstRight.data()};
        const std::size_t mark = host.mark();
        effect->processReplacing(effect, inputs, outputs, c.block);
        ASSERT_TRUE(std::equal(vstLeft.begin(), vstLeft.end(), lv2.outLeft.begin())) << c.what << " block " << b;
        ASSERT_TRUE(std::equal(vstRight.begin(), vstRight.end(), lv2.outRight.begin())) << c.what << " block " << b;

        for (const auto& call : host.automations(effect, mark)) {
            const int index = call.index;
            for (int p = 0; p < 2; ++p) {
                const int base = p == 0 ? eqparam::kCurveA : eqparam::kCurveB;
                if (index < base || index >= base + kValuesPerPage) continue;
                if (pages.cycleStart[p] < 0) pages.cycleStart[p] = b;
                pages.values[p][index - base] = call.opt;
                pages.sent[p][index - base] = true;
            }
            if (index == eqparam::kRms) {
                EXPECT_NEAR(meterDb(call.opt), lv2.rms, 1e-4) << c.what << " block " << b;
                ++meters;
            }
            if (index != eqparam::kPage) continue;
            const int p = call.opt >= 0.5f ? 1 : 0;
            if (pages.cycleStart[p] < 0) continue;  // the first announcement: nothing published yet
            // A complete page: the values sent in this cycle are the curve
            // of the cycle's first block; a value left out was within
            // 0.01 dB of it already.
            const std::vector<float>& curve = lv2Curves[static_cast<std::size_t>(pages.cycleStart[p])];
            for (int k = 0; k < kValuesPerPage; ++k) {
                const double tolerance = pages.sent[p][k] ? 1e-4 : 0.0101;
                EXPECT_NEAR(curveDb(pages.values[p][k]), curve[static_cast<std::size_t>(k)], tolerance)
                    << c.what << " page " << p << " value " << k << " block " << b;
                pages.sent[p][k] = false;
            }
            pages.cycleStart[p] = -1;
            ++flips;
        }
    }
    EXPECT_GE(flips, 5) << c.what;
    EXPECT_GE(meters, 5) << c.what;
    hostkit::dispatch(effect, effClose);
}

// Switches turned against their defaults as well: a port at 0 must switch off.
const std::vector<Setting> kDigital = {{"mode", 1.0f},      {"d_ls_gain", 6.0f}, {"d_lm_gain", -4.0f},
                                       {"d_hm_gain", 3.5f},  {"d_hs_gain", -6.0f}, {"d_lc_in", 1.0f},
                                       {"d_hs_in", 0.0f},    {"d_lc", 0.0f},       {"d_lm_freq", 250.0f}};
const std::vector<Setting> kAnalog = {{"mode", 0.0f},      {"a_lf_gain", 5.0f}, {"a_hm_gain", -3.0f},
                                      {"a_hp_in", 1.0f},    {"a_lm_in", 0.0f},   {"a_hf_freq", 0.0f}};

INSTANTIATE_TEST_SUITE_P(
    Sessions, EditionParity,
    ::testing::Values(Case{"Digital, 44.1 kHz, 512", 44100.0, 512, kDigital},
                      Case{"Analog, 48 kHz, 256", 48000.0, 256, kAnalog},
                      Case{"Analog, 44.1 kHz, 64", 44100.0, 64, kAnalog},
                      Case{"Analog asked for at 96 kHz, 1024", 96000.0, 1024, kAnalog},
                      Case{"Digital, 48 kHz, 4096", 48000.0, 4096, kDigital}),
    [](const ::testing::TestParamInfo<Case>& info) { return "session" + std::to_string(info.index); });

}  // namespace
