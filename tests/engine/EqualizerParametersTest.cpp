/*
 * Pins down the plug-in's parameter list and the rule that turns a stored 0..1 value into a list
 * entry or a switch state. A hand-written table is compared with the descriptors of a freshly
 * built VeltraEQ, and its stored defaults are read back through the same stepping functions that
 * the later tests probe on their own. The curve points between the table's sample rows are covered
 * by id and name in a loop. The last test sweeps one list parameter and requires the engine's
 * reading and the displayed text to agree at each step. Each test that needs an engine builds its
 * own, so no state passes between them.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "engine/EqualizerParameters.h"
#include "engine/SteppedPosition.h"
#include "engine/VeltraEQ.h"

using namespace veltra;

namespace {

// One expected descriptor. For a list, the values are entry positions, so maxValue is the number
// of entries minus one and defaultValue picks an entry; toggles run from 0 to 1 and, like
// continuous parameters, leave entries empty.
struct Expected {
    int index;
    const char* id;
    const char* name;
    ParameterKind kind;
    float minValue, maxValue, defaultValue;
    const char* label;
    int precision;
    bool logarithmic;
    std::vector<const char*> entries;
};

constexpr auto C = ParameterKind::Continuous;
constexpr auto T = ParameterKind::Toggle;
constexpr auto L = ParameterKind::List;

// The rows name their index explicitly because the table has gaps: of each curve page only the
// first and last point appear (36 and 131, 133 and 228). The table is built on the first call and
// lives until the program ends, so the returned reference stays valid.
const std::vector<Expected>& controlTable() {
    static const std::vector<Expected> table = {
        {0, "acqtime", "Acq Time", L, 0, 1, 0, "", 2, false, {"1 s", "Infinite"}},
        {1, "clear", "Clear", T, 0, 1, 0, "", 2, false, {}},
        {2, "mode", "EQ Mode", L, 0, 1, 0, "", 2, false, {"Analog", "Digital"}},
        {3, "a_hp_in", "HP In", T, 0, 1, 0, "", 2, false, {}},
        {4, "a_hp", "HP Freq", L, 0, 4, 0, "", 2, false, {"27 Hz", "47 Hz", "82 Hz", "150 Hz", "270 Hz"}},
        {5, "a_lf_in", "LF In", T, 0, 1, 1, "", 2, false, {}},
        {6, "a_lf_freq", "LF Freq", L, 0, 4, 2, "", 2, false, {"33 Hz", "56 Hz", "100 Hz", "180 Hz", "330 Hz"}},
        {7, "a_lf_gain", "LF Gain", C, -10, 10, 0, "", 2, false, {}},
        {8, "a_lm_in", "LMF In", T, 0, 1, 1, "", 2, false, {}},
        {9, "a_lm_freq", "LMF Freq", L, 0, 9, 3, "", 2, false,
         {"220 Hz", "270 Hz", "330 Hz", "390 Hz", "470 Hz", "560 Hz", "680 Hz", "820 Hz", "1.0 kHz", "1.2 kHz"}},
        {10, "a_lm_gain", "LMF Gain", C, -10, 10, 0, "", 2, false, {}},
        {11, "a_hm_in", "HMF In", T, 0, 1, 1, "", 2, false, {}},
        {12, "a_hm_freq", "HMF Freq", L, 0, 9, 4, "", 2, false,
         {"1.5 kHz", "1.8 kHz", "2.2 kHz", "2.7 kHz", "3.3 kHz", "3.9 kHz", "4.7 kHz", "5.6 kHz", "6.8 kHz", "8.2 kHz"}},
        {13, "a_hm_gain", "HMF Gain", C, -10, 10, 0, "", 2, false, {}},
        {14, "a_hf_in", "HF In", T, 0, 1, 1, "", 2, false, {}},
        {15, "a_hf_freq", "HF Freq", L, 0, 4, 3, "", 2, false, {"3.3 kHz", "4.7 kHz", "6.8 kHz", "10 kHz", "15 kHz"}},
        {16, "a_hf_gain", "HF Gain", C, -10, 10, 0, "", 2, false, {}},
        {17, "a_lp_in", "LP In", T, 0, 1, 0, "", 2, false, {}},
        {18, "a_lp", "LP Freq", L, 0, 4, 4, "", 2, false, {"3.9 kHz", "5.6 kHz", "8.2 kHz", "12 kHz", "18 kHz"}},
        {19, "d_lc_in", "Low Cut In", T, 0, 1, 0, "", 2, false, {}},
        {20, "d_lc", "Low Cut", L, 0, 6, 2, "", 2, false, {"12 Hz", "18 Hz", "24 Hz", "32 Hz", "40 Hz", "60 Hz", "100 Hz"}},
        {21, "d_ls_in", "Low Shelf In", T, 0, 1, 1, "", 2, false, {}},
        {22, "d_ls_freq", "Low Freq", C, 18, 600, 75, "Hz", 0, true, {}},
        {23, "d_ls_gain", "Low Gain", C, -16, 16, 0, "dB", 1, false, {}},
        {24, "d_lm_in", "Lo-Mid In", T, 0, 1, 1, "", 2, false, {}},
        {25, "d_lm_freq", "Lo-Mid Freq", C, 200, 2000, 400, "Hz", 0, true, {}},
        {26, "d_lm_gain", "Lo-Mid Gain", C, -16, 16, 0, "dB", 1, false, {}},
        {27, "d_hm_in", "Hi-Mid In", T, 0, 1, 1, "", 2, false, {}},
        {28, "d_hm_freq", "Hi-Mid Freq", C, 1500, 10000, 3300, "Hz", 0, true, {}},
        {29, "d_hm_gain", "Hi-Mid Gain", C, -16, 16, 0, "dB", 1, false, {}},
        {30, "d_hs_in", "High Shelf In", T, 0, 1, 1, "", 2, false, {}},
        {31, "d_hs_freq", "High Freq", C, 1500, 18000, 12000, "Hz", 0, true, {}},
        {32, "d_hs_gain", "High Gain", C, -16, 16, 0, "dB", 1, false, {}},
        {33, "d_hc_in", "High Cut In", T, 0, 1, 0, "", 2, false, {}},
        {34, "d_hc", "High Cut", L, 0, 4, 4, "", 2, false, {"10 kHz", "13 kHz", "16 kHz", "18 kHz", "20 kHz"}},
        {35, "page", "Page", L, 0, 1, 0, "", 2, false, {"A", "B"}},
        {36, "a0", "Curve A1", C, -70, -20, -70, "dB", 1, false, {}},
        {131, "a95", "Curve A96", C, -70, -20, -70, "dB", 1, false, {}},
        {132, "linea", "Line A", C, -70, -20, -70, "dB", 1, false, {}},
        {133, "b0", "Curve B1", C, -70, -20, -70, "dB", 1, false, {}},
        {228, "b95", "Curve B96", C, -70, -20, -70, "dB", 1, false, {}},
        {229, "lineb", "Line B", C, -70, -20, -70, "dB", 1, false, {}},
        {230, "rms", "RMS", C, -90, 0, -90, "dB", 1, false, {}},
        {231, "power", "Power", T, 0, 1, 1, "", 2, false, {}},
    };
    return table;
}

}  // namespace

TEST(EqualizerParameters, EveryDescriptorIsAsPublished) {
    VeltraEQ eq;
    ASSERT_FALSE(eq.constructionFailed());
    // 36 controls, two pages of 96 points plus a line each (194), then RMS and Power make 232. A
    // wrong count stops the test here, before the rows index up to 231.
    ASSERT_EQ(eq.parameterCount(), 232);
    for (const Expected& e : controlTable()) {
        SCOPED_TRACE(e.id);
        const ParameterInfo& p = eq.parameterInfo(e.index);
        EXPECT_STREQ(p.id.c_str(), e.id);
        EXPECT_STREQ(p.name.c_str(), e.name);
        EXPECT_EQ(p.kind, e.kind);
        // Exact comparison works for the bounds and defaults because the table holds only whole
        // numbers, which float represents without rounding.
        EXPECT_EQ(p.minValue, e.minValue);
        EXPECT_EQ(p.maxValue, e.maxValue);
        EXPECT_EQ(p.defaultValue, e.defaultValue);
        EXPECT_STREQ(p.label.c_str(), e.label);
        EXPECT_EQ(p.precision, e.precision);
        EXPECT_EQ(p.logarithmic, e.logarithmic);
        // The sizes must match before the loop below indexes both lists, so a mismatch ends the
        // test.
        ASSERT_EQ(p.valueNames.size(), e.entries.size());
        for (std::size_t k = 0; k < e.entries.size(); ++k) EXPECT_STREQ(p.valueNames[k].c_str(), e.entries[k]);
        // The stored default reads back as the default entry or value.
        const float cell = eq.getParameterNormalized(e.index);
        if (e.kind == L) {
            EXPECT_EQ(steppedPosition(cell, static_cast<int>(e.entries.size())), static_cast<int>(e.defaultValue));
        } else if (e.kind == T) {
            EXPECT_EQ(toggleIsOn(cell), e.defaultValue == 1.0f);
        } else {
            // The tolerance is relative, since a logarithmic range may not survive the round trip
            // exactly: 12000 Hz may be off by 0.12 Hz. For a default of 0 it shrinks to nothing,
            // so gains must read back as exactly 0.
            EXPECT_NEAR(p.toPlain(cell), e.defaultValue, std::fabs(e.defaultValue) * 1e-5f);
        }
    }
}

TEST(EqualizerParameters, CurvePagesAreGeneratedInOrderAndEverythingIsAutomatable) {
    VeltraEQ eq;
    std::set<std::string> ids;
    for (int i = 0; i < eq.parameterCount(); ++i) {
        const ParameterInfo& p = eq.parameterInfo(i);
        EXPECT_TRUE(p.automatable) << i;
        EXPECT_EQ(p.skew, 1.0f) << i;
        // insert reports false in second when the id is already in the set, which catches a
        // duplicate anywhere among the parameters.
        EXPECT_TRUE(ids.insert(p.id.c_str()).second) << "duplicate id " << p.id.c_str();
    }
    // Ids count from 0 and names from 1, so k = 95 must give "a95" and "Curve A96".
    for (int k = 0; k < eqparam::kCurvePointCount; ++k) {
        const ParameterInfo& a = eq.parameterInfo(eqparam::kCurveA + k);
        const ParameterInfo& b = eq.parameterInfo(eqparam::kCurveB + k);
        EXPECT_EQ(std::string(a.id.c_str()), "a" + std::to_string(k));
        EXPECT_EQ(std::string(a.name.c_str()), "Curve A" + std::to_string(k + 1));
        EXPECT_EQ(std::string(b.id.c_str()), "b" + std::to_string(k));
        EXPECT_EQ(std::string(b.name.c_str()), "Curve B" + std::to_string(k + 1));
    }
}

TEST(SteppedPosition, BoundariesSitJustBelowEachEntry) {
    // "Low Cut" has 7 entries: position 2 from (2 - 0.0001) / 7 up to (3 - 0.0001) / 7.
    const float lower = (2.0f - 0.0001f) / 7.0f;
    const float upper = (3.0f - 0.0001f) / 7.0f;
    // It is also far smaller than the 0.0001 / 7 (about 0.000014) by which a boundary precedes its
    // entry. So lower + margin is still below 2/7 and yet must give position 2.
    const float margin = 1e-6f;  // a few dozen float steps: clear of the rounding at the boundary itself
    EXPECT_EQ(steppedPosition(lower - margin, 7), 1);
    EXPECT_EQ(steppedPosition(lower + margin, 7), 2);
    EXPECT_EQ(steppedPosition(upper - margin, 7), 2);
    EXPECT_EQ(steppedPosition(upper + margin, 7), 3);
    EXPECT_EQ(steppedPosition(2.0f / 7.0f, 7), 2);  // the stored default of "24 Hz"

    // The same rule with two entries puts the switch point at (1 - 0.0001) / 2 = 0.49995, and that
    // value already counts as on.
    EXPECT_FALSE(toggleIsOn(0.4999f));
    EXPECT_TRUE(toggleIsOn(0.5f));
    EXPECT_TRUE(toggleIsOn(0.49995f));

    // Out-of-range input lands on the nearest end: 1.0 would scale to 7, one past the last entry,
    // and gives 6. NaN gives 0, as does a list without entries.
    EXPECT_EQ(steppedPosition(1.0f, 7), 6);
    EXPECT_EQ(steppedPosition(-0.5f, 7), 0);
    EXPECT_EQ(steppedPosition(NAN, 7), 0);
    EXPECT_EQ(steppedPosition(INFINITY, 7), 6);
    EXPECT_EQ(steppedPosition(0.5f, 0), 0);
}

TEST(SteppedPosition, ListDisplayAgreesWithTheEngineReading) {
    VeltraEQ eq;
    const ParameterInfo& lowCut = eq.parameterInfo(eqparam::kLowCut);
    // The display follows the stepped rule, not the rounding of toPlain.
    for (int step = 0; step <= 7000; ++step) {
        const float v = static_cast<float>(step) / 7000.0f;
        // Computed in double from the whole step, independently of the float v: step 1999 gives
        // floor(1.9991) = 1, step 2000 gives 2, and step 7000 is held at 6. Boundaries fall a
        // tenth of a step below each multiple of 1000, so no step sits on one.
        const int expected = std::min(6, static_cast<int>(std::floor(step / 1000.0 + 0.0001)));
        eq.setParameterNormalized(eqparam::kLowCut, v);
        EXPECT_EQ(eq.position(eqparam::kLowCut), expected) << v;
        // A new buffer for each step, so text left from an earlier step cannot pass for this one.
        TextBuffer text;
        eq.parameterDisplayText(eqparam::kLowCut, text);
        ASSERT_STREQ(text.c_str(), lowCut.valueNames[static_cast<std::size_t>(expected)].c_str()) << v;
    }
}
