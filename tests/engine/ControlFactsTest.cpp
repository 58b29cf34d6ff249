// The pieces derived from the control facts agree with them: the registered
// descriptors, the item counts the two section readers step through, the
// Digital section's defaults, cut presets and the cells its reader takes each
// band table row from, and each row's display rule.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "dsp/digital/BiquadDesign.h"
#include "engine/AnalogSettingsReader.h"
#include "engine/DigitalSnapshotReader.h"
#include "engine/EqualizerParameters.h"
#include "engine/VeltraEQ.h"

using namespace veltra;

namespace {

using eqparam::ControlFact;
using eqparam::Display;

const ParameterInfo& descriptor(const VeltraEQ& eq, int index) {
    return eq.parameterInfo(index);
}

// Each cell sits at its parameter's own index, so the eqparam constants index the vector directly
// and a test can change one control in a copy without touching the instance.
std::vector<float> cellsOf(const VeltraEQ& eq) {
    std::vector<float> cells(eqparam::kCount);
    for (int i = 0; i < eqparam::kCount; ++i) cells[static_cast<std::size_t>(i)] = eq.getParameterNormalized(i);
    return cells;
}

// "24 Hz", "1.0 kHz" and the like, in Hz.
double hertzOf(const char* text) {
    char* end = nullptr;
    // strtod stops at the first character it cannot convert, so end points at the unit with its
    // leading space. "1.0 kHz" gives 1.0 and " kHz", hence 1000; whatever other ending the text
    // has leaves the number as it is.
    const double value = std::strtod(text, &end);
    return std::strcmp(end, " kHz") == 0 ? value * 1000.0 : value;
}

}  // namespace

TEST(ControlFacts, RegistrationFollowsTheTableRowByRow) {
    VeltraEQ eq;
    ASSERT_FALSE(eq.constructionFailed());
    ASSERT_EQ(eq.parameterCount(), eqparam::kCount);
    // Runs on across the rows: a row with a count of n takes n consecutive indices, so the order
    // of the table is the order of the parameter indices.
    int index = 0;
    for (const ControlFact& fact : eqparam::kControlFacts) {
        for (int k = 0; k < fact.count; ++k, ++index) {
            const ParameterInfo& p = descriptor(eq, index);
            char id[16];
            char name[24];
            // The row's id and name serve as printf formats. Copies count from 0 in the id and
            // from 1 in the name, so k = 2 puts 2 in the one and 3 in the other. A text without a
            // conversion ignores the extra argument.
            std::snprintf(id, sizeof id, fact.id, k);
            std::snprintf(name, sizeof name, fact.name, k + 1);
            SCOPED_TRACE(id);
            EXPECT_STREQ(p.id.c_str(), id);
            EXPECT_STREQ(p.name.c_str(), name);
            EXPECT_EQ(p.kind, fact.kind);
            EXPECT_STREQ(p.label.c_str(), fact.unit != nullptr ? fact.unit : "");
            EXPECT_EQ(p.minValue, fact.minValue);
            EXPECT_EQ(p.maxValue, fact.maxValue);
            EXPECT_EQ(p.defaultValue, fact.defaultValue);
            EXPECT_EQ(p.logarithmic, fact.logarithmic);
            EXPECT_EQ(p.precision, fact.precision);
            // Asserted rather than expected, since the loop below indexes the descriptor's names
            // by the row's item count.
            ASSERT_EQ(p.valueNames.size(), fact.items.size());
            for (std::size_t e = 0; e < fact.items.size(); ++e) EXPECT_STREQ(p.valueNames[e].c_str(), fact.items[e]);
            // The pointer difference is the row's number, which works only because fact is a
            // reference into the table and not a copy.
            EXPECT_EQ(eqparam::rowOf(index), &fact - eqparam::kControlFacts);
        }
    }
    EXPECT_EQ(index, eqparam::kCount);
    // An index one past the end and a negative one both give kRowCount, the value that stands for
    // no row.
    EXPECT_EQ(eqparam::rowOf(eqparam::kCount), eqparam::kRowCount);
    EXPECT_EQ(eqparam::rowOf(-1), eqparam::kRowCount);
}

// Sweeping a stepped control's cell from 0 to 1 walks its reader through
// exactly the list's entries, in order.
TEST(ControlFacts, ReadersStepThroughEachListsEntries) {
    VeltraEQ eq;
    const std::vector<float> defaults = cellsOf(eq);

    struct Case {
        int index;
        std::function<int(const std::vector<float>&)> read;  // what the reader makes of the cells
    };
    // Copies the leading kAnalogReadCount cells into an array of just that size. A swept Analog
    // control has to lie among them, or its sweep would not reach the reader.
    const auto analog = [](const std::vector<float>& v) {
        float cells[kAnalogReadCount];
        std::copy(v.begin(), v.begin() + kAnalogReadCount, cells);
        return readAnalogSettings(cells);
    };
    // The swept cells go in through the pointer; the parameters of eq itself are not set anywhere
    // in this test.
    const auto digital = [&eq](const std::vector<float>& v) { return readParameterSnapshot(eq, v.data()); };
    // The last check wants each new value one above the one before, so every entry here must rise
    // with its cell. That is why the HF selector is negated and the mode is turned into 0 and 1.
    // Only the differences count, not the value a reader starts from.
    std::vector<Case> cases = {
        {eqparam::kAnalogHpFreq, [&](const std::vector<float>& v) { return analog(v).hpSelector; }},
        {eqparam::kAnalogLfFreq, [&](const std::vector<float>& v) { return analog(v).lfSelector; }},
        {eqparam::kAnalogLmfFreq, [&](const std::vector<float>& v) { return analog(v).lmfSelector; }},
        {eqparam::kAnalogHmfFreq, [&](const std::vector<float>& v) { return analog(v).hmfSelector; }},
        {eqparam::kAnalogHfFreq, [&](const std::vector<float>& v) { return -analog(v).hfSelector; }},  // runs down
        {eqparam::kAnalogLpFreq, [&](const std::vector<float>& v) { return analog(v).lpSelector; }},
        {eqparam::kMode, [](const std::vector<float>& v) { return analogModeSelected(v[eqparam::kMode]) ? 0 : 1; }},
    };
    for (int c = 0; c < kDigitalCutCount; ++c) {
        // c is captured by value because the function is called after this loop has ended; digital
        // can be a reference, as it lives as long as the cases.
        cases.push_back({eqparam::kDigitalCells.cuts[c].step,
                         [&digital, c](const std::vector<float>& v) { return digital(v).cuts[c].step; }});
    }
    // Every stepped control a section reads is among the cases.
    for (int i = 0; i < eqparam::kCount; ++i) {
        const ControlFact& fact = eqparam::factOf(i);
        // Lists of the Output section and kAcqTime are exempt. A list added to another section
        // fails below until it has a case above.
        if (fact.kind != ParameterKind::List || fact.section == eqparam::Section::Output || i == eqparam::kAcqTime) {
            continue;
        }
        const bool covered = std::any_of(cases.begin(), cases.end(), [i](const Case& c) { return c.index == i; });
        EXPECT_TRUE(covered) << i;
    }

    for (const Case& c : cases) {
        SCOPED_TRACE(descriptor(eq, c.index).name.c_str());
        std::vector<float> cells = defaults;
        // Every band switched in, so its switch is read.
        for (int i = 0; i < eqparam::kCount; ++i) {
            const ControlFact& fact = eqparam::factOf(i);
            // Toggles of the Engine section keep their defaults; the others are set to 1.
            if (fact.kind == ParameterKind::Toggle && fact.section != eqparam::Section::Engine) {
                cells[static_cast<std::size_t>(i)] = 1.0f;
            }
        }
        std::vector<int> seen;
        // 1001 positions with both ends included, as 1000 / 1000 is exactly 1. An entry has to
        // span about a thousandth of the range to be sure of being met.
        for (int step = 0; step <= 1000; ++step) {
            cells[static_cast<std::size_t>(c.index)] = static_cast<float>(step) / 1000.0f;
            const int value = c.read(cells);
            // Only changes are recorded, so readings 0, 0, 1, 1, 0 leave 0, 1, 0. A reader that
            // steps back therefore shows up as too many entries.
            if (seen.empty() || seen.back() != value) seen.push_back(value);
        }
        ASSERT_EQ(static_cast<int>(seen.size()), eqparam::itemCount(c.index));
        EXPECT_EQ(seen.size(), descriptor(eq, c.index).valueNames.size());
        for (std::size_t k = 1; k < seen.size(); ++k) EXPECT_EQ(seen[k], seen[k - 1] + 1);
    }
}

// The Analog reader maps a gain knob as its descriptor does, bit for bit.
TEST(ControlFacts, AnalogKnobPositionsFollowTheDescriptorsMapping) {
    VeltraEQ eq;
    std::vector<float> cells = cellsOf(eq);
    // Values below and above the range, two that are not finite, and one that falls between the
    // even steps added below.
    const float odd[] = {-1.0f, 2.0f, NAN, INFINITY, 0.123456f};
    std::vector<float> values(std::begin(odd), std::end(odd));
    for (int step = 0; step <= 400; ++step) values.push_back(static_cast<float>(step) / 400.0f);
    for (const float v : values) {
        // All four gains get the same value, so one expected position serves for all of them.
        for (const int i : {eqparam::kAnalogLfGain, eqparam::kAnalogLmfGain, eqparam::kAnalogHmfGain,
                            eqparam::kAnalogHfGain}) {
            cells[static_cast<std::size_t>(i)] = v;
        }
        float read[kAnalogReadCount];
        std::copy(cells.begin(), cells.begin() + kAnalogReadCount, read);
        const AnalogSettings s = readAnalogSettings(read);
        // The LF descriptor stands for the four bands, which holds only while their gain ranges
        // and mappings are alike. For NaN it has to give a real number, since EXPECT_EQ on two
        // NaNs fails.
        const float knob = descriptor(eq, eqparam::kAnalogLfGain).toPlain(v);
        // Takes a knob of -10, 0 or +10 to 0, 0.5 or 1, and 4 to 0.7. The comparisons are exact,
        // so the widening to double and the order of the operations matter.
        const double expected = static_cast<double>(knob) * 0.5 / 10.0 + 0.5;
        EXPECT_EQ(s.lfPosition, expected) << v;
        EXPECT_EQ(s.lmfPosition, expected) << v;
        EXPECT_EQ(s.hmfPosition, expected) << v;
        EXPECT_EQ(s.hfPosition, expected) << v;
    }
}

// The Digital section's own defaults are what the registered defaults read as.
TEST(ControlFacts, DigitalSnapshotDefaultsAreTheRegisteredDefaults) {
    VeltraEQ eq;
    // The vector of cells is a temporary that lives until the end of this statement, long enough
    // for the call that reads through its pointer.
    const ParameterSnapshot read = readParameterSnapshot(eq, cellsOf(eq).data());
    const ParameterSnapshot own;
    for (int c = 0; c < kDigitalCutCount; ++c) {
        SCOPED_TRACE(kDigitalCuts[c].stepName);
        EXPECT_EQ(read.cuts[c].in, own.cuts[c].in);
        EXPECT_EQ(read.cuts[c].step, own.cuts[c].step);
    }
    for (int b = 0; b < kDigitalBandCount; ++b) {
        SCOPED_TRACE(kDigitalBands[b].inName);
        EXPECT_EQ(read.bands[b].in, own.bands[b].in);
        // The frequency comes back through a single precision normalized cell, so it may be off by
        // one part in a million, 0.001 Hz at 1 kHz. Switches, steps and gains must match exactly.
        EXPECT_NEAR(read.bands[b].frequencyHz, own.bands[b].frequencyHz, own.bands[b].frequencyHz * 1e-6);
        EXPECT_EQ(read.bands[b].gainDb, own.bands[b].gainDb);
    }
}

// Each band table row's controls reach that row's settings and no other's:
// a cell moved alone changes exactly the one setting it names.
TEST(ControlFacts, DigitalReaderTakesEachRowFromItsOwnCells) {
    VeltraEQ eq;
    const std::vector<float> defaults = cellsOf(eq);
    const ParameterSnapshot base = readParameterSnapshot(eq, defaults.data());
    // Every setting of the snapshot, in table order, as a number.
    const auto settings = [](const ParameterSnapshot& s) {
        std::vector<double> all;
        for (const DigitalCutSetting& c : s.cuts) {
            all.insert(all.end(), {c.in ? 1.0 : 0.0, static_cast<double>(c.step)});
        }
        for (const DigitalBandSetting& b : s.bands) {
            all.insert(all.end(), {b.in ? 1.0 : 0.0, b.frequencyHz, b.gainDb});
        }
        return all;
    };
    // Built in the same order as the settings above, so cell k belongs to setting k: two entries
    // per cut, then three per band. A change to one order needs the same change to the other.
    std::vector<int> cells;
    for (const eqparam::DigitalCutCells& c : eqparam::kDigitalCells.cuts) cells.insert(cells.end(), {c.in, c.step});
    for (const eqparam::DigitalBandCells& b : eqparam::kDigitalCells.bands) {
        cells.insert(cells.end(), {b.in, b.frequency, b.gain});
    }
    const std::vector<double> before = settings(base);
    ASSERT_EQ(cells.size(), before.size());
    for (std::size_t k = 0; k < cells.size(); ++k) {
        const int index = cells[k];
        SCOPED_TRACE(descriptor(eq, index).name.c_str());
        EXPECT_EQ(eqparam::factOf(index).section, eqparam::Section::Digital);
        std::vector<float> moved = defaults;
        const float v = moved[static_cast<std::size_t>(index)];
        // Moves the cell to the other half of its range, 0 to 0.9 and 1 to 0.1, so a toggle flips
        // and a continuous control moves by about 0.4 at least.
        moved[static_cast<std::size_t>(index)] = v < 0.5f ? 0.9f : 0.1f;
        const std::vector<double> after = settings(readParameterSnapshot(eq, moved.data()));
        for (std::size_t j = 0; j < after.size(); ++j) {
            if (j == k) {
                // Only one cell is moved, so a band's frequency and gain must come through with
                // its switch still at its default, in or out.
                EXPECT_NE(after[j], before[j]);
            } else {
                EXPECT_EQ(after[j], before[j]) << j;
            }
        }
    }
}

// A cut list's entry k names the frequency of the preset row the Digital
// section designs for step k: Low Cut's rows upward from row 1, High Cut's
// downward from its last row.
TEST(ControlFacts, CutListsNameTheDigitalSectionsPresets) {
    const ControlFact& lowCut = eqparam::factOf(eqparam::kLowCut);
    const ControlFact& highCut = eqparam::factOf(eqparam::kHighCut);
    // Comparing addresses shows that the named index and the reader's cell lead to the same table
    // row, not merely to equal ones.
    ASSERT_EQ(&lowCut, &eqparam::factOf(eqparam::kDigitalCells.cuts[DigitalCut::Low].step));
    ASSERT_EQ(&highCut, &eqparam::factOf(eqparam::kDigitalCells.cuts[DigitalCut::High].step));
    // The preset tables have one row more than the lists: row 0 has no entry.
    ASSERT_EQ(static_cast<int>(lowCut.items.size()) + 1, kLowCutPresetCount);
    ASSERT_EQ(static_cast<int>(highCut.items.size()) + 1, kHighCutPresetCount);
    for (std::size_t k = 0; k < lowCut.items.size(); ++k) {
        EXPECT_EQ(hertzOf(lowCut.items[k]), kLowCutPresets[1 + k].frequency) << lowCut.items[k];
    }
    // With n entries, entry 0 names row n, the last, and entry n - 1 names row 1.
    for (std::size_t k = 0; k < highCut.items.size(); ++k) {
        EXPECT_EQ(hertzOf(highCut.items[k]), kHighCutPresets[highCut.items.size() - k].frequency) << highCut.items[k];
    }
}

// At its default, every parameter shows the text its row's display rule gives.
TEST(ControlFacts, DefaultTextsFollowEachRowsDisplayRule) {
    VeltraEQ eq;
    for (int i = 0; i < eqparam::kCount; ++i) {
        const ControlFact& fact = eqparam::factOf(i);
        TextBuffer text;
        eq.parameterDisplayText(i, text);
        SCOPED_TRACE(descriptor(eq, i).name.c_str());
        const float x = fact.defaultValue;
        char expected[32];
        // There is no default branch, so a new display rule needs a case here for its rows to be
        // compared.
        switch (fact.display) {
            case Display::Entry:
                EXPECT_STREQ(text.c_str(), fact.items[static_cast<std::size_t>(x)]);
                break;
            case Display::OnOff:
                EXPECT_STREQ(text.c_str(), x == 1.0f ? "On" : "Off");
                break;
            case Display::Level:
                std::snprintf(expected, sizeof expected, "%.1f dB", static_cast<double>(x));
                EXPECT_STREQ(text.c_str(), expected);
                break;
            case Display::Meter:
                EXPECT_STREQ(text.c_str(), "---");
                break;
            case Display::AnalogGain:
            {
                const float db = eq.analogGainDb(i, x);
                std::snprintf(expected, sizeof expected, "%+.1f dB", static_cast<double>(db));
                // Below 0.05 dB in size the format would print "+0.0 dB" or "-0.0 dB", for
                // instance for -0.04, so the expected text drops the sign.
                EXPECT_STREQ(text.c_str(), std::fabs(db) < 0.05f ? "0.0 dB" : expected);
                break;
            }
            case Display::Frequency: {
                // Taken through the normalized value and back instead of from the row's default,
                // so it carries the same rounding as the stored parameter.
                const float hz = descriptor(eq, i).toPlain(eq.getParameterNormalized(i));
                if (hz < 1000.0f) {
                    std::snprintf(expected, sizeof expected, "%.0f Hz", static_cast<double>(hz));
                } else {
                    // 1500 Hz gives "1.50 kHz" and 12000 Hz "12.0 kHz". The limits apply before
                    // rounding, so 999.6 Hz still reads "1000 Hz".
                    std::snprintf(expected, sizeof expected, hz < 10000.0f ? "%.2f kHz" : "%.1f kHz",
                                  static_cast<double>(hz / 1000.0f));
                }
                EXPECT_STREQ(text.c_str(), expected);
                break;
            }
            case Display::SignedDb:
                // The fixed text ties every row with this rule to a default that shows as zero,
                // without a sign.
                EXPECT_STREQ(text.c_str(), "0.0 dB");
                break;
        }
    }
}
