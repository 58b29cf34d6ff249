// The factory presets' check: what a preset sets and what the generator
// refuses, on small preset definitions.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "Presets.h"
#include "engine/EqualizerParameters.h"
#include "lv2/PortLayout.h"

using namespace veltra;

namespace {

using lv2ttl::PresetDefinition;
using lv2ttl::PresetSetting;

// Returns a pointer into preset.values, so the preset must outlive it. Null means the symbol is
// absent, which the checks for controls left alone rely on.
const lv2ttl::PresetValue* find(const lv2ttl::ResolvedPreset& preset, const std::string& symbol) {
    for (const auto& value : preset.values) {
        if (value.symbol == symbol) return &value;
    }
    return nullptr;
}

TEST(PresetTable, APresetSetsTheWholeEqualizerAndLeavesTheAnalyserAndPowerAlone) {
    // Analog and digital settings are mixed on purpose: a_hf_gain must be carried even though the
    // mode chosen is Digital.
    constexpr PresetSetting settings[] = {{"mode", "Digital"}, {"d_lc_in", "On"}, {"d_lc", "60 Hz"},
                                          {"d_ls_gain", "-2.5"}, {"a_hf_gain", "3"}};
    const lv2ttl::ResolvedPreset preset = lv2ttl::resolvePreset({"test", "Test", settings});

    // "EQ Mode" and the 16 + 16 section controls, in port order.
    ASSERT_EQ(preset.values.size(), 33u);
    // Strictly rising indices also rule out duplicates, so the 33 values belong to 33 different
    // ports.
    for (std::size_t i = 1; i < preset.values.size(); ++i) {
        EXPECT_LT(preset.values[i - 1].portIndex, preset.values[i].portIndex);
    }
    EXPECT_EQ(find(preset, "acqtime"), nullptr);
    EXPECT_EQ(find(preset, "clear"), nullptr);
    EXPECT_EQ(find(preset, "power"), nullptr);

    // Plain port values: list positions, 0/1, numbers in their unit; the
    // texts lumora-host takes for the same setting.
    EXPECT_EQ(find(preset, "mode")->plain, 1.0f);
    EXPECT_EQ(find(preset, "mode")->text, "Digital");
    // List positions count from zero, so "60 Hz" at 5 is the sixth entry.
    EXPECT_EQ(find(preset, "d_lc")->plain, 5.0f);
    // The definition says "On", but the resolved setting holds 1 and the text "1".
    EXPECT_EQ(find(preset, "d_lc_in")->plain, 1.0f);
    EXPECT_EQ(find(preset, "d_lc_in")->text, "1");
    // -2.5 has an exact float form, so comparing with == needs no tolerance.
    EXPECT_EQ(find(preset, "d_ls_gain")->plain, -2.5f);
    EXPECT_EQ(find(preset, "d_ls_gain")->name, "Low Gain");
    EXPECT_EQ(find(preset, "a_hf_gain")->plain, 3.0f);
    // Unnamed controls at the facts' defaults.
    EXPECT_EQ(find(preset, "a_lm_freq")->plain, 3.0f);
    EXPECT_EQ(find(preset, "a_lm_freq")->text, "390 Hz");
    EXPECT_EQ(find(preset, "d_hs_freq")->plain, 12000.0f);
    EXPECT_EQ(find(preset, "d_hc_in")->plain, 0.0f);
    EXPECT_EQ(find(preset, "d_hc_in")->portIndex, lv2ports::kFirstSetting + eqparam::kHighCutIn);
}

TEST(PresetTable, RefusesWhatNoControlAccepts) {
    struct Case {
        PresetSetting setting;
        const char* fault;
    };
    // Entries match by exact text, case included. Numbers are refused just past a limit: 17 under
    // 18, 16.5 over 16. "nan" needs its own case because NaN compares false with both limits.
    // Where a fault omits the symbol, only that part of the message is checked.
    const Case cases[] = {
        {{"d_lc", "50 Hz"}, "'50 Hz' for 'd_lc' is none of its entries"},
        {{"mode", "digital"}, "'digital' for 'mode' is none of its entries"},
        {{"d_lc_in", "1"}, "'1' for 'd_lc_in' is neither On nor Off"},
        {{"d_ls_freq", "17"}, "'17' for 'd_ls_freq' lies outside 18.0 to 600.0"},
        {{"d_ls_gain", "16.5"}, "lies outside -16.0 to 16.0"},
        {{"a_lf_gain", "-11"}, "lies outside -10.0 to 10.0"},
        {{"d_ls_gain", "3 dB"}, "'3 dB' for 'd_ls_gain' is not a number"},
        {{"d_ls_gain", "nan"}, "is not a number"},
        {{"d_ls_gain", ""}, "is not a number"},
        {{"power", "Off"}, "'power' is not a setting presets carry"},
        {{"clear", "On"}, "'clear' is not a setting presets carry"},
        {{"acqtime", "Infinite"}, "'acqtime' is not a setting presets carry"},
        {{"a0", "-30"}, "'a0' is no control's id"},
        {{"low_gain", "3"}, "'low_gain' is no control's id"},
    };
    for (const Case& c : cases) {
        // One setting per definition, so a refusal can be traced to that setting.
        const PresetSetting settings[] = {c.setting};
        try {
            lv2ttl::resolvePreset({"bad", "Bad", settings});
            // Reached only if nothing was thrown; the failure is non-fatal, so the remaining cases
            // still run.
            ADD_FAILURE() << c.setting.symbol << "=" << c.setting.value << " was accepted";
        } catch (const std::runtime_error& error) {
            EXPECT_NE(std::string(error.what()).find(c.fault), std::string::npos) << error.what();
            // rfind from position 0 can match only at the very start, so 0 means the message
            // begins with the preset's slug.
            EXPECT_EQ(std::string(error.what()).rfind("preset 'bad': ", 0), 0u) << error.what();
        }
    }
}

TEST(PresetTable, RefusesRepeatsAndBadNames) {
    // Both gains are within range, leaving the repeat as the reason to refuse.
    constexpr PresetSetting twice[] = {{"d_ls_gain", "2"}, {"d_ls_gain", "3"}};
    EXPECT_THROW(lv2ttl::resolvePreset({"twice", "Twice", twice}), std::runtime_error);
    EXPECT_THROW(lv2ttl::resolvePreset({"Bad Slug", "Name", {}}), std::runtime_error);
    EXPECT_THROW(lv2ttl::resolvePreset({"", "Name", {}}), std::runtime_error);
    EXPECT_THROW(lv2ttl::resolvePreset({"slug", "", {}}), std::runtime_error);
    // The labels differ here and the slugs differ in the next pair, so each kind of clash is
    // tested alone.
    const PresetDefinition sameSlug[] = {{"one", "One", {}}, {"one", "Two", {}}};
    EXPECT_THROW(lv2ttl::resolvePresets(sameSlug), std::runtime_error);
    const PresetDefinition sameLabel[] = {{"one", "Same", {}}, {"two", "Same", {}}};
    EXPECT_THROW(lv2ttl::resolvePresets(sameLabel), std::runtime_error);
}

TEST(PresetTable, TheFactoryPresetsResolve) {
    // A factory definition that is refused throws here, which fails the test.
    const auto presets = lv2ttl::resolvePresets(lv2ttl::factoryPresets());
    EXPECT_GE(presets.size(), 3u);
}

}  // namespace
