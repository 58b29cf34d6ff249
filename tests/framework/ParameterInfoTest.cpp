/*
 * Checks the conversion between a parameter's plain value and its 0 to 1 position in both
 * directions, then the text made from a plain value. Small factories build one descriptor per
 * kind, and the tests call the conversions on them directly, without a plugin. Bounds must come
 * out exactly, while points inside a logarithmic or skewed range are compared with a tolerance.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <limits>

#include "framework/ParameterInfo.h"

using namespace veltra;

namespace {

// Fields not set here keep the descriptor's own defaults. The text cases further down depend on
// that, since they expect two decimals without asking for them.
ParameterInfo continuous(float lo, float hi, bool logarithmic = false, float skew = 1.0f) {
    ParameterInfo info;
    info.kind = ParameterKind::Continuous;
    info.minValue = lo;
    info.maxValue = hi;
    info.logarithmic = logarithmic;
    info.skew = skew;
    return info;
}

ParameterInfo integer(float lo, float hi) {
    ParameterInfo info = continuous(lo, hi);
    info.kind = ParameterKind::Integer;
    return info;
}

// The top of the range is the last index, so three entries give 2. An empty list is handled apart
// because size() is unsigned and subtracting 1 from zero would wrap to a huge value.
ParameterInfo list(std::initializer_list<const char*> entries) {
    ParameterInfo info;
    info.kind = ParameterKind::List;
    for (const char* e : entries) info.valueNames.pushBack(String(e));
    info.maxValue = entries.size() > 0 ? static_cast<float>(entries.size() - 1) : 0.0f;
    return info;
}

ParameterInfo toggle() {
    ParameterInfo info;
    info.kind = ParameterKind::Toggle;
    return info;
}

const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();

}  // namespace

// With two entries the range is 0 to 1. toPlain rounds to an index, and the halfway point goes up;
// toNormalized only clamps, so 0.3 passes through unrounded while 7 becomes 1.
TEST(ParameterMapping, ListRoundsOnTheWayOutButNotIn) {
    const ParameterInfo ab = list({"A", "B"});
    EXPECT_EQ(ab.toPlain(0.49f), 0.0f);
    EXPECT_EQ(ab.toPlain(0.5f), 1.0f);
    EXPECT_EQ(ab.toNormalized(1.0f), 1.0f);
    EXPECT_FLOAT_EQ(ab.toNormalized(0.3f), 0.3f);
    EXPECT_EQ(ab.toNormalized(7.0f), 1.0f);

    // One entry makes a range of zero width, so every input must land on 0 instead of dividing by
    // that width.
    const ParameterInfo single = list({"Only"});
    for (float x : {0.0f, 0.5f, 1.0f, 3.0f}) {
        EXPECT_EQ(single.toPlain(x), 0.0f);
        EXPECT_EQ(single.toNormalized(x), 0.0f);
    }
    EXPECT_EQ(list({}).toPlain(1.0f), 0.0f);
}

TEST(ParameterMapping, IntegerRoundsHalvesAwayFromZero) {
    // The exact halves are 0.625 * 4 = 2.5, 0.375 * 4 = 1.5 and -4 + 0.4375 * 8 = -0.5. Rounding
    // halves to even would give 2 for the first and 0 for the last, so those two tell the rules
    // apart.
    EXPECT_EQ(integer(0, 4).toPlain(0.625f), 3.0f);
    EXPECT_EQ(integer(0, 4).toPlain(0.375f), 2.0f);
    EXPECT_EQ(integer(-4, 4).toPlain(0.4375f), -1.0f);
    EXPECT_EQ(integer(0, 4).toNormalized(3.0f), 0.75f);
    EXPECT_EQ(integer(0, 4).toNormalized(9.0f), 1.0f);
}

TEST(ParameterMapping, LogarithmicIsGeometric) {
    const ParameterInfo f = continuous(18.0f, 600.0f, true);
    EXPECT_EQ(f.toNormalized(18.0f), 0.0f);
    EXPECT_EQ(f.toNormalized(600.0f), 1.0f);
    // The middle position is the geometric mean of the bounds; a linear range would give 309 here.
    EXPECT_NEAR(f.toPlain(0.5f), std::sqrt(18.0 * 600.0), 0.01);  // about 103.9 Hz
    EXPECT_NEAR(f.toPlain(f.toNormalized(75.0f)), 75.0f, 1e-3f);
    EXPECT_EQ(f.toNormalized(5.0f), 0.0f);  // below the range: the bound
}

// A logarithm needs bounds above zero, so with -10 as the lower bound the flag has no effect and
// results must equal the linear ones exactly.
TEST(ParameterMapping, LogarithmicWithoutPositiveBoundsIsLinear) {
    const ParameterInfo lin = continuous(-10.0f, 10.0f);
    const ParameterInfo log = continuous(-10.0f, 10.0f, true);
    for (float n : {0.0f, 0.25f, 0.6f, 1.0f}) EXPECT_EQ(log.toPlain(n), lin.toPlain(n));
    for (float x : {-10.0f, -3.0f, 4.5f, 10.0f}) EXPECT_EQ(log.toNormalized(x), lin.toNormalized(x));
}

TEST(ParameterMapping, SkewBendsBothWaysConsistently) {
    // toPlain raises the position to 1 / skew and toNormalized raises the fraction to skew. With
    // skew 2, position 0.5 gives about 70.7, and plain 25 gives 0.25 squared, 0.0625.
    const ParameterInfo s = continuous(0.0f, 100.0f, false, 2.0f);
    EXPECT_NEAR(s.toPlain(0.5f), 100.0f * std::sqrt(0.5f), 1e-3f);
    EXPECT_NEAR(s.toNormalized(25.0f), 0.0625f, 1e-6f);
    for (float x : {1.0f, 30.0f, 81.0f}) EXPECT_NEAR(s.toPlain(s.toNormalized(x)), x, 1e-3f);
}

TEST(ParameterMapping, EqualBoundsMapToZero) {
    EXPECT_EQ(continuous(5.0f, 5.0f).toNormalized(5.0f), 0.0f);
    // Even an input above the range gives 0, not 1, when the bounds are equal.
    EXPECT_EQ(continuous(5.0f, 5.0f).toNormalized(100.0f), 0.0f);
    EXPECT_EQ(integer(2.0f, 2.0f).toNormalized(1.0f), 0.0f);
}

TEST(ParameterMapping, NonFiniteInputsStayInsideTheRange) {
    const ParameterInfo kinds[] = {continuous(-16, 16), continuous(18, 600, true), continuous(0, 1, false, 3.0f),
                                   integer(-4, 4), list({"A", "B", "C"}), toggle()};
    for (const ParameterInfo& info : kinds) {
        // The trace shows only the kind's number, so the three continuous descriptors look alike
        // in a failure message.
        SCOPED_TRACE(static_cast<int>(info.kind));
        EXPECT_EQ(info.toNormalized(kNaN), 0.0f);
        EXPECT_EQ(info.toNormalized(-kInf), 0.0f);
        EXPECT_EQ(info.toNormalized(kInf), 1.0f);
        EXPECT_EQ(info.toPlain(kNaN), info.toPlain(0.0f));
        EXPECT_EQ(info.toPlain(kInf), info.toPlain(1.0f));
    }
}

TEST(ParameterMapping, Clamp01) {
    EXPECT_EQ(clamp01(1.7f), 1.0f);
    EXPECT_EQ(clamp01(-3.0f), 0.0f);
    EXPECT_EQ(clamp01(0.25f), 0.25f);
    // NaN fails every ordered comparison, so a clamp has to be written so that it ends up at 0 and
    // does not pass through.
    EXPECT_EQ(clamp01(kNaN), 0.0f);
    EXPECT_EQ(clamp01(kInf), 1.0f);
    EXPECT_EQ(clamp01(-kInf), 0.0f);
}

TEST(ParameterDefaultText, FormatsEachKind) {
    struct Case {
        ParameterInfo info;
        float plain;
        const char* text;
    };
    // The factory takes no precision, so this descriptor is adjusted first and moved into the
    // table. With no decimals, -0.4 rounds to a negative zero, which must also print without its
    // sign.
    ParameterInfo coarse = continuous(-100, 100);
    coarse.precision = 0;
    Case cases[] = {
        {continuous(-1, 1), -0.001f, "0.00"},  // negative zero loses its sign
        {continuous(-1, 1), -0.01f, "-0.01"},
        {continuous(-1, 1), 0.126f, "0.13"},
        {std::move(coarse), -0.4f, "0"},
        {integer(-4, 4), -2.5f, "-3"},
        {integer(-4, 4), 2.0f, "2"},
        {list({"A", "B", "C"}), 1.4f, "B"},
        {list({"A", "B", "C"}), 9.0f, "C"},
        {list({"A", "B", "C"}), -2.0f, "A"},
        {list({}), 0.0f, ""},
        {toggle(), 0.5f, "On"},
        {toggle(), 0.49f, "Off"},
    };
    for (const Case& c : cases) {
        TextBuffer text;
        // Old contents make the empty list's case meaningful: the text must be replaced, even by
        // nothing.
        text.assign("stale");
        c.info.defaultText(c.plain, text);
        EXPECT_STREQ(text.c_str(), c.text) << "plain " << c.plain;
    }
}
