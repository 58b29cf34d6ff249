/*
 * Checks how command-line text becomes numbers, options and assignments, and that bad input ends
 * in UsageError instead of a guessed value. The option table given to Arguments decides which
 * names are known and whether they are flags, take one value or may repeat; the parsed object is
 * then asked by name, by position or in order of appearance.
 */
#include <gtest/gtest.h>

#include "Cli.h"
#include "Errors.h"

namespace lumora {
namespace {

TEST(ParseNumber, AcceptsPlainNumbersOnly) {
    const std::pair<const char*, double> good[] = {{"1", 1.0}, {"-2.5", -2.5}, {"+6", 6.0}, {"1e3", 1000.0},
                                                   {"0.125", 0.125}};
    for (const auto& [text, value] : good) EXPECT_EQ(parseNumber(text, "x"), value) << text;
    // The whole text must be one finite number, so even a space, which strtod would skip in front,
    // is refused.
    for (const char* bad : {"", "abc", "1,5", "1.5x", "inf", "nan", " 1", "1 ", "--1", "+"}) {
        EXPECT_THROW(parseNumber(bad, "x"), UsageError) << "'" << bad << "'";
    }
}

TEST(ParseNumber, RangesAndWholeNumbers) {
    EXPECT_EQ(parseInteger("512", "--block", 1, 65536), 512);
    EXPECT_THROW(parseInteger("0", "--block", 1, 65536), UsageError);
    EXPECT_THROW(parseInteger("2.5", "--block", 1, 65536), UsageError);
    EXPECT_THROW(parseNumberInRange("1.01", "v", 0.0, 1.0), UsageError);
    // A noise seed takes every 32-bit value, where long is 32 bits too.
    EXPECT_EQ(parseInteger("4294967295", "--seed", 0, 4294967295LL), 4294967295LL);
    try {
        // The throw itself is pinned above; this pins the wording users see.
        parseInteger("0", "--block", 1, 65536);
    } catch (const UsageError& e) {
        EXPECT_STREQ(e.what(), "--block must be 1 to 65536, not 0");
    }
}

TEST(Arguments, BothOptionFormsRepeatsAndPositionals) {
    // Three groups: flags, options with one value, options that may repeat.
    const OptionTable accepted{{"force"}, {"rate", "output"}, {"set"}};
    const Arguments args({"plug.so", "--rate=44100", "--set", "A=1", "in.wav", "--set=B=2", "-o", "out.wav",
                          "--force"},
                         accepted);
    EXPECT_EQ(args.value("rate"), "44100");
    EXPECT_EQ(args.value("output"), "out.wav");
    EXPECT_TRUE(args.flag("force"));
    EXPECT_EQ(args.positional(), (std::vector<std::string>{"plug.so", "in.wav"}));
    // Only --set lands here, in command-line order.
    ASSERT_EQ(args.sequence().size(), 2u);
    EXPECT_EQ(args.sequence()[0].second, "A=1");
    EXPECT_EQ(args.sequence()[1].second, "B=2");
    // The first '=' splits, so a value may contain more of them.
    EXPECT_EQ(splitAssignment("Low Gain=-3=x", "--set"), (std::pair<std::string, std::string>{"Low Gain", "-3=x"}));
}

TEST(Arguments, RejectsWhatItDoesNotKnow) {
    const OptionTable accepted{{"force"}, {"rate"}, {}};
    EXPECT_THROW(Arguments({"--bogus"}, accepted), UsageError);
    EXPECT_THROW(Arguments({"--rate"}, accepted), UsageError);
    EXPECT_THROW(Arguments({"--force=yes"}, accepted), UsageError);
    EXPECT_THROW(splitAssignment("Gain", "--set"), UsageError);
    EXPECT_THROW(splitAssignment("=3", "--set"), UsageError);
}

}  // namespace
}  // namespace lumora
