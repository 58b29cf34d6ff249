// The LV2 edition's ports, derived from the control facts: the same rows that
// register the parameters give the control inputs, so ids, ranges, entries
// and defaults cannot drift between the two editions.
//
// Index order (frozen by the first release: LV2 hosts save and connect ports
// by index and symbol, so a change may only append):
//   0 in_l, 1 in_r, 2 out_l, 3 out_r         audio
//   4 ..                                     one control input per setting
//                                            (every row that is not an output,
//                                            in the facts' order; symbol = id)
//   then curve0 .. curve95, line, rms,       control outputs (dB)
//   curve_count                              steps once per whole new curve
#pragma once

#include "engine/EqualizerParameters.h"

namespace veltra {

namespace lv2ports {

inline constexpr int kInLeft = 0;
inline constexpr int kInRight = 1;
inline constexpr int kOutLeft = 2;
inline constexpr int kOutRight = 3;
inline constexpr int kAudioPortCount = 4;

// The control inputs: every single row that a host writes.
constexpr int countSettings() noexcept {
    int n = 0;
    for (const eqparam::ControlFact& fact : eqparam::kControlFacts) n += fact.section != eqparam::Section::Output ? 1 : 0;
    return n;
}
inline constexpr int kSettingCount = countSettings();
inline constexpr int kFirstSetting = kAudioPortCount;

// Host parameter index of setting s (0 .. kSettingCount - 1).
constexpr int parameterOfSetting(int s) noexcept {
    for (int r = 0; r < eqparam::kRowCount; ++r) {
        if (eqparam::kControlFacts[r].section == eqparam::Section::Output) continue;
        if (s-- == 0) return eqparam::firstIndexOfRow(r);
    }
    return -1;
}

inline constexpr int kCurvePointCount = eqparam::kCurvePointCount;
inline constexpr int kFirstCurvePoint = kFirstSetting + kSettingCount;
inline constexpr int kLine = kFirstCurvePoint + kCurvePointCount;
inline constexpr int kRms = kLine + 1;
inline constexpr int kCurveCount = kRms + 1;
inline constexpr int kPortCount = kCurveCount + 1;

// Every setting is a single row (a run would need one port per point).
constexpr bool settingsAreSingleRows() noexcept {
    for (const eqparam::ControlFact& fact : eqparam::kControlFacts) {
        if (fact.section != eqparam::Section::Output && fact.count != 1) return false;
    }
    return true;
}
static_assert(settingsAreSingleRows());
static_assert(kSettingCount == 36 && kPortCount == 139, "the released port set changed: append, never reorder");
static_assert(parameterOfSetting(0) == eqparam::kAcqTime && parameterOfSetting(kSettingCount - 1) == eqparam::kPower);

}  // namespace lv2ports

}  // namespace veltra
