/*
 * Sets parameters on an equalizer engine and checks the text it returns for them, along with the
 * decibel interpolation behind the analog gain texts. Some checks write a value into a parameter
 * cell and read the text back, so they include the trip through the normalized form. Others pass a
 * plain value straight to the engine, because rounding at a text boundary would be upset by that
 * trip. Analog gain texts depend on two cells, so the frequency position has to be written before
 * the gain is displayed.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "engine/EqualizerParameters.h"
#include "engine/VeltraEQ.h"

using namespace veltra;

namespace {

class DisplayTexts : public ::testing::Test {
protected:
    // The text comes from the stored normalized value mapped back to plain, not from the argument,
    // so it can differ by a float rounding step.
    std::string displayPlain(int index, float plain) {
        eq.setParameterPlain(index, plain);
        return display(index);
    }
    std::string displayNormalized(int index, float normalized) {
        eq.setParameterNormalized(index, normalized);
        return display(index);
    }
    // Returns a std::string copy because the buffer is local; it also lets EXPECT_EQ compare
    // contents with a literal.
    std::string display(int index) {
        TextBuffer text;
        eq.parameterDisplayText(index, text);
        return text.c_str();
    }
    // Googletest builds a new fixture for each test, so cells start fresh there but keep their
    // values from case to case within one test.
    VeltraEQ eq;
};

}  // namespace

TEST_F(DisplayTexts, DigitalFrequenciesSwitchBetweenHzAndKHz) {
    struct Case {
        int index;
        float hz;
        const char* text;
    };
    // Whole hertz below 1000, two decimals in kHz from there, one decimal from 10 kHz: 999 stays
    // "999 Hz", 3300 gives "3.30 kHz", 10000 gives "10.0 kHz".
    const Case cases[] = {
        {eqparam::kLowShelfFreq, 75.0f, "75 Hz"},       {eqparam::kLoMidFreq, 1000.0f, "1.00 kHz"},
        {eqparam::kLoMidFreq, 999.0f, "999 Hz"},        {eqparam::kHiMidFreq, 3300.0f, "3.30 kHz"},
        {eqparam::kHiMidFreq, 10000.0f, "10.0 kHz"},    {eqparam::kHighShelfFreq, 12000.0f, "12.0 kHz"},
        {eqparam::kHighShelfFreq, 18000.0f, "18.0 kHz"}, {eqparam::kLowShelfFreq, 18.0f, "18 Hz"},
    };
    for (const Case& c : cases) {
        // The cell stores a normalized value: show what that value maps back to.
        eq.setParameterPlain(c.index, c.hz);
        const float plain = eq.parameterInfo(c.index).toPlain(eq.getParameterNormalized(c.index));
        // The tolerance is relative, 0.01 Hz at 1000 Hz. A value that comes back as 999.99 must
        // therefore still read "1.00 kHz".
        ASSERT_NEAR(plain, c.hz, c.hz * 1e-5f);
        EXPECT_EQ(display(c.index), c.text) << c.hz;
    }
}

TEST_F(DisplayTexts, SignedDecibelsWithoutNegativeZero) {
    struct Case {
        int index;
        float value;
        const char* text;
    };
    // The sign follows the rounded number: -0.04 rounds to zero and loses its minus, while -0.06
    // rounds to "-0.1 dB" and keeps it.
    const Case cases[] = {
        {eqparam::kLowShelfGain, -0.04f, "0.0 dB"}, {eqparam::kLowShelfGain, 0.05f, "+0.1 dB"},
        {eqparam::kLoMidGain, -3.0f, "-3.0 dB"},    {eqparam::kHiMidGain, 16.0f, "+16.0 dB"},
        {eqparam::kHighShelfGain, 0.0f, "0.0 dB"},  {eqparam::kHighShelfGain, -0.06f, "-0.1 dB"},
    };
    // Asked with the plain value itself: 0.05 does not survive the trip through a cell exactly.
    for (const Case& c : cases) {
        TextBuffer text;
        ASSERT_TRUE(eq.getParameterDisplay(c.index, text, c.value));
        // Both sides are C strings, so EXPECT_EQ would compare addresses instead of characters.
        EXPECT_STREQ(text.c_str(), c.text) << c.value;
    }
    EXPECT_EQ(displayPlain(eqparam::kLoMidGain, -3.0f), "-3.0 dB");
}

TEST_F(DisplayTexts, AnalogGainsShowTheCalibratedDecibels) {
    struct Case {
        int gainIndex;
        int frequencyIndex;
        int frequencyPosition;
        float knob;
        const char* text;
    };
    const Case cases[] = {
        {eqparam::kAnalogHmfGain, eqparam::kAnalogHmfFreq, 4, 0.0f, "+0.2 dB"},    // the mid bands' 0.18 dB
        {eqparam::kAnalogLfGain, eqparam::kAnalogLfFreq, 2, 0.0f, "0.0 dB"},       // a negative zero entry
        {eqparam::kAnalogHmfGain, eqparam::kAnalogHmfFreq, 0, -10.0f, "-18.8 dB"},
        {eqparam::kAnalogHmfGain, eqparam::kAnalogHmfFreq, 0, 10.0f, "+11.8 dB"},
        {eqparam::kAnalogLfGain, eqparam::kAnalogLfFreq, 2, 2.5f, "+2.7 dB"},      // halfway between 2.15 and 3.28
        {eqparam::kAnalogLmfGain, eqparam::kAnalogLmfFreq, 3, 10.0f, "+12.1 dB"},  // 12.15f is just below 12.15
        {eqparam::kAnalogLmfGain, eqparam::kAnalogLmfFreq, 3, -10.0f, "-20.0 dB"}, // -20.04
        {eqparam::kAnalogHfGain, eqparam::kAnalogHfFreq, 4, -10.0f, "-16.6 dB"},   // -16.63
        {eqparam::kAnalogHfGain, eqparam::kAnalogHfFreq, 0, 10.0f, "+18.1 dB"},    // 18.06
    };
    for (const Case& c : cases) {
        // The frequency position selects the calibration curve, so it goes first; the same knob at
        // +10 reads "+11.8 dB" or "+12.1 dB" depending on band and position.
        eq.setParameterPlain(c.frequencyIndex, static_cast<float>(c.frequencyPosition));
        EXPECT_EQ(displayPlain(c.gainIndex, c.knob), c.text) << c.gainIndex << " at knob " << c.knob;
    }
}

TEST_F(DisplayTexts, AnalogGainInterpolatesBetweenWholeKnobPositions) {
    // Only the frequency cell matters here, since the knob value is passed as an argument; the
    // position holds for all checks below.
    eq.setParameterPlain(eqparam::kAnalogLfFreq, 2.0f);  // "100 Hz": +2 is 2.15 dB, +3 is 3.28 dB
    EXPECT_FLOAT_EQ(eq.analogGainDb(eqparam::kAnalogLfGain, 2.0f), 2.15f);
    EXPECT_NEAR(eq.analogGainDb(eqparam::kAnalogLfGain, 2.5f), (2.15f + 3.28f) / 2, 1e-5f);
    // This curve mirrors around zero: -2.5 gives -2.715 dB, halfway between -2.15 and -3.28.
    EXPECT_NEAR(eq.analogGainDb(eqparam::kAnalogLfGain, -2.5f), -(2.15f + 3.28f) / 2, 1e-5f);
    EXPECT_FLOAT_EQ(eq.analogGainDb(eqparam::kAnalogLfGain, 10.0f), 18.01f);
    EXPECT_FLOAT_EQ(eq.analogGainDb(eqparam::kAnalogLfGain, -10.0f), -18.01f);
    // Beyond the knob range the outer segment continues instead of reading outside the curve.
    EXPECT_TRUE(std::isfinite(eq.analogGainDb(eqparam::kAnalogLfGain, 1e30f)));
    // NaN has to come out as NaN; converting it to an integer curve index would be undefined
    // behaviour.
    EXPECT_TRUE(std::isnan(eq.analogGainDb(eqparam::kAnalogLfGain, NAN)));
}

TEST_F(DisplayTexts, OutputsListsAndToggles) {
    EXPECT_EQ(displayPlain(eqparam::kCurveA, -70.0f), "-70.0 dB");
    EXPECT_EQ(displayPlain(eqparam::kLineB, -20.0f), "-20.0 dB");
    // Exactly at the floor of -90 the meter shows dashes; 0.1 dB above it a number appears,
    // without a unit.
    EXPECT_EQ(displayPlain(eqparam::kRms, -90.0f), "---");
    EXPECT_EQ(displayPlain(eqparam::kRms, -89.9f), "-89.9");
    EXPECT_EQ(displayPlain(eqparam::kRms, 0.0f), "0.0");
    EXPECT_EQ(displayNormalized(eqparam::kMode, 1.0f), "Digital");
    EXPECT_EQ(displayNormalized(eqparam::kMode, 0.0f), "Analog");
    EXPECT_EQ(displayNormalized(eqparam::kPage, 0.6f), "B");
    EXPECT_EQ(displayNormalized(eqparam::kPower, 0.3f), "Off");
    // Toggles switch at one half inclusive: 0.5 is already "On", 0.4999 still "Off".
    EXPECT_EQ(displayNormalized(eqparam::kPower, 0.5f), "On");
    EXPECT_EQ(displayNormalized(eqparam::kClear, 0.4999f), "Off");
    EXPECT_EQ(displayNormalized(eqparam::kAcqTime, 0.7f), "Infinite");
}

TEST_F(DisplayTexts, EveryParameterHasAnEngineText) {
    for (int i = 0; i < eq.parameterCount(); ++i) {
        TextBuffer text;
        // Nothing has been set in this test, so each text is made from the parameter's initial
        // value.
        const float plain = eq.parameterInfo(i).toPlain(eq.getParameterNormalized(i));
        EXPECT_TRUE(eq.getParameterDisplay(i, text, plain)) << i;
        EXPECT_FALSE(text.empty()) << i;
        EXPECT_LE(text.size(), 31u) << i;
    }
    TextBuffer text;
    // Indices outside the table are refused with false, both above and below the range.
    EXPECT_FALSE(eq.getParameterDisplay(232, text, 0.0f));
    EXPECT_FALSE(eq.getParameterDisplay(-1, text, 0.0f));
}
