// Knob mapping and coefficient loading on small synthetic tables.
#include "dsp/analog/TableMapping.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

using namespace veltra;

namespace {

// Only the pointer is stored, so the caller's array must outlive every load through the
// descriptor. The position tests can pass null because they map knobs and never read coefficients.
AnalogTableDescriptor makeDescriptor(int positions, PositionMapping mapping, const double* data,
                                     int selectors = 1, int stages = 1) {
    AnalogTableDescriptor d;
    d.coefficients = data;
    d.selectorCount = selectors;
    d.positionCount = positions;
    d.stageCount = stages;
    d.positionMapping = mapping;
    return d;
}

TEST(TablePosition, LinearEndsAndClamping) {
    const AnalogTableDescriptor hf = makeDescriptor(129, PositionMapping::Linear, nullptr);
    // 129 positions bound 128 intervals, 0 to 127. Knob 1.0 lands on coordinate 128, which has no
    // interval of its own, so it must come back as the right end of interval 127.
    TablePosition top = tablePosition(hf, 1.0);
    EXPECT_EQ(top.interval, 127);
    EXPECT_EQ(top.fraction, 1.0);
    TablePosition below = tablePosition(hf, -0.2);
    EXPECT_EQ(below.interval, 0);
    EXPECT_EQ(below.fraction, 0.0);
    // NaN compares false with everything and has no defined conversion to int, so it must end up
    // at the table start like a knob below 0.
    TablePosition nan = tablePosition(hf, std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ(nan.interval, 0);
    EXPECT_EQ(nan.fraction, 0.0);
}

TEST(TablePosition, ArcCosineMiddleAndQuarter) {
    const AnalogTableDescriptor hmf = makeDescriptor(65, PositionMapping::ArcCosine, nullptr);
    // acos(0) / pi = 1/2, so u = 64 / 2 = 32, expected without rounding error.
    TablePosition middle = tablePosition(hmf, 0.5);
    EXPECT_EQ(middle.interval, 32);
    EXPECT_EQ(middle.fraction, 0.0);
    // acos(0.5) / pi = 1/3, so u = 64/3.
    EXPECT_NEAR(tableCoordinate(hmf, 0.25), 64.0 / 3.0, 1e-12);
    TablePosition quarter = tablePosition(hmf, 0.25);
    EXPECT_EQ(quarter.interval, 21);
    EXPECT_NEAR(quarter.fraction, 1.0 / 3.0, 1e-12);
}

TEST(TablePosition, SinglePositionTables) {
    const AnalogTableDescriptor hp = makeDescriptor(1, PositionMapping::Linear, nullptr);
    TablePosition p = tablePosition(hp, 0.7);
    EXPECT_EQ(p.interval, 0);
    EXPECT_EQ(p.fraction, 0.0);
}

// Interval k of a 2-stage table holds left set = k, right set = k + 0.5 in
// every coefficient, so a loaded value shows which end and fraction it used.
std::vector<double> makeRampTable(int positions, int stages) {
    // Each interval stores its own left and right set, five values per stage. The right end of k
    // (k + 0.5) differs from the left end of k + 1, so reading the neighbour's set shows up.
    std::vector<double> data;
    for (int k = 0; k < positions - 1; ++k) {
        for (int end = 0; end < 2; ++end)
            for (int v = 0; v < 5 * stages; ++v) data.push_back(k + 0.5 * end);
    }
    return data;
}

TEST(LoadCoefficientSet, InterpolatesInsideItsInterval) {
    const std::vector<double> data = makeRampTable(17, 2);
    const AnalogTableDescriptor d = makeDescriptor(17, PositionMapping::Linear, data.data(), 1, 2);
    BiquadCoefficients stages[2];
    // Knob 0.53125 = u 8.5: interval 8, fraction 0.5 -> 8 + 0.5 * 0.5.
    loadCoefficientSet(d, 0, 8, 0.53125, stages);
    // b0 of the first stage and a2 of the last are the first and last of the set's ten values, so
    // both stages must be filled.
    EXPECT_DOUBLE_EQ(stages[0].b0, 8.25);
    EXPECT_DOUBLE_EQ(stages[1].a2, 8.25);
}

TEST(LoadCoefficientSet, ForeignIntervalGivesNearerEnd) {
    const std::vector<double> data = makeRampTable(17, 1);
    const AnalogTableDescriptor d = makeDescriptor(17, PositionMapping::Linear, data.data());
    BiquadCoefficients stage;
    // Here u = 12.5, and the fraction is held at 1; extrapolating with 2.5 would give 11.25.
    loadCoefficientSet(d, 0, 10, 12.5 / 16.0, &stage);  // knob in interval 12
    EXPECT_DOUBLE_EQ(stage.b0, 10.5);                    // right end of interval 10
    loadCoefficientSet(d, 0, 10, 8.5 / 16.0, &stage);   // knob in interval 8
    EXPECT_DOUBLE_EQ(stage.b0, 10.0);                    // left end of interval 10
}

TEST(LoadCoefficientSet, SingleSetPerEntry) {
    // With one position an entry is a single set of five values, so entry 1 starts at index 5,
    // value 6.
    const double data[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    const AnalogTableDescriptor d = makeDescriptor(1, PositionMapping::Linear, data, 2, 1);
    BiquadCoefficients stage;
    loadCoefficientSet(d, 1, 0, 0.3, &stage);
    EXPECT_EQ(stage.b0, 6.0);
    EXPECT_EQ(stage.a2, 10.0);
    loadCoefficientSet(d, 7, 0, 0.3, &stage);  // clamped to the last entry
    EXPECT_EQ(stage.b0, 6.0);
}

}  // namespace
