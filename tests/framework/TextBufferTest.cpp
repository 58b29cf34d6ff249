/*
 * Checks the fixed-size text buffer and the number parsing and formatting built around it. Text
 * beyond the capacity is cut, parsing accepts a number followed by other text, and neither parsing
 * nor formatting may follow the process locale. The locale test switches the whole process to a
 * decimal comma and relies on a destructor to switch it back.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <string>

#include "framework/ParameterInfo.h"
#include "framework/TextBuffer.h"

using namespace veltra;

namespace {

// Switches the whole process to a locale with a decimal comma for one test.
class DecimalCommaLocale {
public:
    // A null name only asks for the current locale. The answer is copied because later setlocale
    // calls may overwrite it. The spelling of locale names differs between systems, so several are
    // tried, and active stays false if none is installed.
    DecimalCommaLocale() {
        const char* current = std::setlocale(LC_ALL, nullptr);
        saved = current != nullptr ? current : "C";
        for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "de_DE"}) {
            if (std::setlocale(LC_ALL, name) != nullptr) {
                active = true;
                break;
            }
        }
    }
    ~DecimalCommaLocale() { std::setlocale(LC_ALL, saved.c_str()); }
    bool active = false;

private:
    std::string saved;
};

}  // namespace

TEST(TextBuffer, CutsAtItsCapacity) {
    const std::string longText(100, 'x');
    TextBuffer text;
    text.assign(longText.c_str());
    EXPECT_EQ(text.size(), TextBuffer::kCapacity);
    text.format("%s-%s", longText.c_str(), longText.c_str());
    EXPECT_EQ(text.size(), TextBuffer::kCapacity);
    EXPECT_EQ(std::string(text.c_str()), longText.substr(0, TextBuffer::kCapacity));
    text.assign(nullptr);
    EXPECT_TRUE(text.empty());
}

TEST(TextBuffer, ParsesALeadingNumber) {
    struct Case {
        const char* text;
        bool parsed;
        float value;
    };
    // Numbers too large for a float still count as parsed and become infinity with their sign.
    const Case cases[] = {{"12.5 kHz", true, 12.5f}, {"  -3", true, -3.0f}, {"kHz", false, 0.0f},
                          {"", false, 0.0f},        {"1e300", true, INFINITY}, {"-1e300", true, -INFINITY},
                          {"0x10", true, 16.0f}};
    for (const Case& c : cases) {
        float value = 0.0f;
        EXPECT_EQ(parseLeadingNumber(c.text, value), c.parsed) << c.text;
        if (c.parsed) {
            EXPECT_EQ(value, c.value) << c.text;
        }
    }
    float value = 0.0f;
    EXPECT_TRUE(parseLeadingNumber("nan", value));
    EXPECT_TRUE(std::isnan(value));
    EXPECT_FALSE(parseLeadingNumber(nullptr, value));
}

TEST(TextBuffer, IgnoresTheProcessLocale) {
    DecimalCommaLocale locale;
    if (!locale.active) GTEST_SKIP() << "no decimal-comma locale installed here";
    char probe[16];
    std::snprintf(probe, sizeof probe, "%.1f", 1.5);
    // Without this check the test could pass under a decimal point and prove nothing.
    ASSERT_STREQ(probe, "1,5") << "the locale switch did not take";

    TextBuffer text;
    text.format("%+.1f dB", -3.0);
    EXPECT_STREQ(text.c_str(), "-3.0 dB");
    float value = 0.0f;
    ASSERT_TRUE(parseLeadingNumber("12.5", value));
    EXPECT_EQ(value, 12.5f);

    ParameterInfo info;
    info.minValue = -1.0f;
    info.precision = 2;
    info.defaultText(-0.25f, text);
    EXPECT_STREQ(text.c_str(), "-0.25");
    // The process keeps its own conventions outside our calls.
    std::snprintf(probe, sizeof probe, "%.1f", 1.5);
    // The comma must be back after the calls above, so a lasting switch to another locale would
    // fail here.
    EXPECT_STREQ(probe, "1,5");
}
