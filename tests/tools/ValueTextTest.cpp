/*
 * Pins down how typed text becomes a value and how a number is printed back. readQuantity yields
 * either a quantity or a problem text, and both outcomes are tested from tables whose failures
 * print the typed entry. readKnob is tested apart, since text can name a knob without giving a
 * usable position. The locale test changes process-wide state and has to put it back.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <string>

#include "ValueText.h"

namespace lumora {
namespace {

TEST(ReadQuantity, NumbersWithTheirUnitsScaledToTheBaseUnit) {
    struct Case {
        const char* typed;
        double value;
        const char* unit;
        double resolution;
    };
    // The resolution is the place value of the last typed digit in the base unit: 1.50 kHz ends in
    // hundredths of a kilohertz, so 10 Hz, while 12k gives 1000 Hz. The exponent form 1e3 expects
    // 0.
    const Case cases[] = {
        {"12.0 kHz", 12000.0, "Hz", 100.0}, {"12k", 12000.0, "Hz", 1000.0},   {"1.50 kHz", 1500.0, "Hz", 10.0},
        {"120 HZ", 120.0, "Hz", 1.0},       {"75Hz", 75.0, "Hz", 1.0},        {"+6.0 dB", 6.0, "dB", 0.1},
        {"-3.5", -3.5, "", 0.1},            {"  -0.04 db ", -0.04, "dB", 0.01}, {"1 s", 1.0, "s", 1.0},
        {"250 ms", 0.25, "s", 0.001},       {"1e3 Hz", 1000.0, "Hz", 0.0},    {".5", 0.5, "", 0.1},
        {"50 %", 50.0, "%", 1.0},
    };
    for (const Case& c : cases) {
        const ReadQuantity read = readQuantity(c.typed);
        // Stops here on a refusal, because the checks below dereference the quantity.
        ASSERT_TRUE(read.quantity) << c.typed << ": " << read.problem;
        EXPECT_DOUBLE_EQ(read.quantity->value, c.value) << c.typed;
        EXPECT_EQ(read.quantity->unit, c.unit) << c.typed;
        EXPECT_NEAR(read.quantity->resolution, c.resolution, 1e-12) << c.typed;
    }
}

TEST(ReadQuantity, RefusesWhatIsNoDecimalNumberAndSaysWhy) {
    // The wording is compared exactly. A comma is taken for a decimal point even in 1,000, so the
    // suggestion reads 1.000, and 1e999 counts as not finite because it exceeds the range of
    // double.
    const std::pair<const char*, const char*> cases[] = {
        {"", "no value was given"},
        {"6,5", "numbers are written with a decimal point, not a comma ('6.5')"},
        {"1,000 Hz", "numbers are written with a decimal point, not a comma ('1.000 Hz')"},
        {"0x5", "hexadecimal numbers are not read; write the value in decimal"},
        {"-0X1p3", "hexadecimal numbers are not read; write the value in decimal"},
        {"nan", "it is not a finite number"},
        {"-inf", "it is not a finite number"},
        {"Infinity dB", "it is not a finite number"},
        {"1e999", "it is not a finite number"},
        {"loud", "it does not start with a number"},
        {"dB 5", "it does not start with a number"},
        {"5 dB!", "'dB!' after the number is not a unit"},
        {"5 (knob)", "'(knob)' after the number is not a unit"},
        {"1 2", "'2' after the number is not a unit"},
    };
    for (const auto& [typed, problem] : cases) {
        const ReadQuantity read = readQuantity(typed);
        EXPECT_FALSE(read.quantity) << typed;
        EXPECT_EQ(read.problem, problem) << typed;
    }
}

TEST(ReadQuantity, KnobPositionsAndTheEchoTypedBack) {
    struct Case {
        const char* typed;
        bool named;
        double position;  // NAN: named but not a number
    };
    const Case cases[] = {
        {"knob 5", true, 5.0},           {"Knob -2.5", true, -2.5},   {"knob +10", true, 10.0},
        {"+5.8 dB (knob 4.99)", true, 4.99}, {"(knob 3)", true, 3.0}, {"knob five", true, NAN},
        {"knob 5 dB", true, NAN},        {"5 knob", true, NAN},       {"+5.8 dB", false, NAN},
    };
    for (const Case& c : cases) {
        const KnobText knob = readKnob(c.typed);
        EXPECT_EQ(knob.named, c.named) << c.typed;
        // NAN marks a row without a position; it needs isnan because NaN compares unequal even to
        // itself.
        EXPECT_EQ(knob.position.has_value(), !std::isnan(c.position)) << c.typed;
        if (knob.position && !std::isnan(c.position)) {
            EXPECT_DOUBLE_EQ(*knob.position, c.position) << c.typed;
        }
    }
}

TEST(ReadQuantity, EntriesCompareWithoutCaseOrExtraSpaces) {
    EXPECT_EQ(foldText("  Infinite "), "infinite");
    EXPECT_EQ(foldText("1.0   KHZ"), "1.0 khz");
    EXPECT_TRUE(sameUnit("Hz", "hz"));
    EXPECT_FALSE(sameUnit("", "dB"));
}

TEST(ReadQuantity, IgnoresTheLocale) {
    // Copied into a string because a later setlocale call may overwrite the text behind the
    // returned pointer.
    const std::string before = std::setlocale(LC_ALL, nullptr);
    // Tries two spellings of the same locale name. A failed setlocale changes nothing, so the skip
    // has nothing to restore.
    if (std::setlocale(LC_ALL, "de_DE.UTF-8") == nullptr && std::setlocale(LC_ALL, "de_DE.utf8") == nullptr) {
        GTEST_SKIP() << "no German locale on this machine";
    }
    const ReadQuantity read = readQuantity("6.5 dB");
    const std::string printed = plainNumber(4.99, 2);
    const ReadQuantity comma = readQuantity("6,5");
    // Restored before the checks, since a failing ASSERT_TRUE returns at once and would leave the
    // German locale to later tests.
    std::setlocale(LC_ALL, before.c_str());
    ASSERT_TRUE(read.quantity);
    EXPECT_EQ(read.quantity->value, 6.5);
    EXPECT_EQ(printed, "4.99");
    EXPECT_FALSE(comma.quantity);
}

TEST(PlainNumber, DropsTrailingZerosAndNegativeZero) {
    EXPECT_EQ(plainNumber(5.0, 2), "5");
    EXPECT_EQ(plainNumber(4.99, 2), "4.99");
    EXPECT_EQ(plainNumber(-0.1, 2), "-0.1");
    // Rounds to zero at two decimals, and the minus sign must go with the digits.
    EXPECT_EQ(plainNumber(-0.001, 2), "0");
    // Only zeros after the decimal point are dropped; those of 12000 belong to the value.
    EXPECT_EQ(plainNumber(12000.0, 9), "12000");
    EXPECT_EQ(plainNumber(1234.5, 9), "1234.5");
}

}  // namespace
}  // namespace lumora
