// The control ports' rules, checked on the cells themselves: a port's plain
// value lands in its parameter's cell as the descriptor's own mapping puts
// it, which is the very value a VST 2.4 host sets for that plain value.
#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <string_view>

#include "engine/VeltraEQ.h"
#include "lv2/ControlInputs.h"

using namespace veltra;

namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

int settingOf(std::string_view id) {
    for (int s = 0; s < lv2ports::kSettingCount; ++s)
        if (id == eqparam::factOf(lv2ports::parameterOfSetting(s)).id) return s;
    ADD_FAILURE() << id;
    return 0;
}

class ControlInputsTest : public ::testing::Test {
protected:
    void SetUp() override {
        controls.describe(*eq);
        for (int s = 0; s < lv2ports::kSettingCount; ++s) {
            ports[s] = eqparam::factOf(lv2ports::parameterOfSetting(s)).defaultValue;
            controls.connect(s, &ports[s]);
        }
    }
    float& port(std::string_view id) { return ports[settingOf(id)]; }
    float cell(std::string_view id) { return eq->getParameterNormalized(lv2ports::parameterOfSetting(settingOf(id))); }
    float expected(std::string_view id, float plain) {
        return clamp01(eq->parameterInfo(lv2ports::parameterOfSetting(settingOf(id))).toNormalized(plain));
    }

    std::unique_ptr<VeltraEQ> eq = std::make_unique<VeltraEQ>();
    ControlInputs controls;
    float ports[lv2ports::kSettingCount] = {};
};

TEST_F(ControlInputsTest, CellsHoldTheDescriptorsNormalizedValueOfTheRuledPlainValue) {
    struct Case {
        const char* id;
        float sent;
        float plain;  // what the rules make of it
    };
    const auto& lowGain = eqparam::factOf(eqparam::kLowShelfGain);
    const auto& hiMid = eqparam::factOf(eqparam::kHiMidFreq);
    const Case cases[] = {
        {"d_hm_freq", 2500.0f, 2500.0f},      {"d_hm_freq", kInf, hiMid.maxValue},
        {"d_hm_freq", 0.0f, hiMid.minValue},  {"d_hm_freq", kNaN, hiMid.defaultValue},
        {"d_ls_gain", -7.25f, -7.25f},        {"d_ls_gain", 1e9f, lowGain.maxValue},
        {"d_ls_gain", -kInf, lowGain.minValue}, {"a_lf_gain", 3.3f, 3.3f},
        {"a_lf_gain", 11.0f, 10.0f},          {"a_lf_gain", kNaN, 0.0f},
        {"a_lm_freq", 4.5f, 5.0f},            {"a_lm_freq", 4.4999f, 4.0f},
        {"a_lm_freq", -0.5f, 0.0f},           {"a_lm_freq", 99.0f, 9.0f},
        {"acqtime", 0.51f, 1.0f},             {"d_hc", kNaN, 4.0f},
        {"a_hp_in", 0.001f, 1.0f},            {"a_hp_in", 0.0f, 0.0f},
        {"a_hp_in", -1.0f, 0.0f},             {"a_lf_in", kNaN, 1.0f},
    };
    for (const Case& c : cases) {
        port(c.id) = c.sent;
        controls.apply(*eq);
        EXPECT_EQ(cell(c.id), expected(c.id, c.plain)) << c.id << " = " << c.sent;
    }
}

TEST_F(ControlInputsTest, UnconnectedPortsGiveTheDefaultCells) {
    for (int s = 0; s < lv2ports::kSettingCount; ++s) controls.connect(s, nullptr);
    port("mode") = 1.0f;  // not connected: not read
    controls.apply(*eq);
    const auto fresh = std::make_unique<VeltraEQ>();
    for (int s = 0; s < lv2ports::kSettingCount; ++s) {
        const int index = lv2ports::parameterOfSetting(s);
        EXPECT_EQ(eq->getParameterNormalized(index), fresh->getParameterNormalized(index)) << index;
    }
}

// The engine turns "Clear" off once it has cleared; the port held high must
// not turn it on again, a new rising edge must.
TEST_F(ControlInputsTest, ClearIsWrittenAtItsRisingEdgeOnly) {
    const int clear = eqparam::kClear;
    controls.apply(*eq);
    EXPECT_EQ(eq->getParameterNormalized(clear), 0.0f);
    port("clear") = 1.0f;
    controls.apply(*eq);
    EXPECT_EQ(eq->getParameterNormalized(clear), 1.0f);
    eq->setParameterNormalized(clear, 0.0f);  // what the engine does after clearing
    for (float held : {1.0f, 1.0f, 0.7f, kInf}) {
        port("clear") = held;
        controls.apply(*eq);
        EXPECT_EQ(eq->getParameterNormalized(clear), 0.0f) << held;
    }
    port("clear") = kNaN;  // the default: low
    controls.apply(*eq);
    port("clear") = 0.5f;
    controls.apply(*eq);
    EXPECT_EQ(eq->getParameterNormalized(clear), 1.0f);
}

}  // namespace
