// The equalizer's control facts: one row per host parameter, or per run of
// generated output parameters, in registration order (which is the host's
// parameter index and never changes). Registration, the display texts, the
// named indices and the item counts and ranges the two section readers use
// all come from this table.
//
// The Digital section's rows come from its band table (DigitalBands.h): each
// cut's switch and list, and each parametric band's switch, frequency and
// gain, in the table's order between the Analog controls and "page".
//
// Adding a parameter (docs/architecture.md): a row here, a named index in
// EqualizerParameters.h if the engine addresses it, and a line in the reader
// of the section that uses it. A section's control goes before the High
// Cut's rows, as the engine reads its controls as one run of cells up to
// "High Cut"; an output or engine-wide control right before "power", which
// stays last (EqualizerParameters.h checks both).
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <span>
#include <string_view>
#include <utility>

#include "dsp/digital/DigitalBands.h"
#include "framework/ParameterInfo.h"

namespace veltra {

namespace eqparam {

// How the engine shows a value as text.
enum class Display : std::uint8_t {
    Entry,       // the list entry at the stepped position
    OnOff,       // "On" or "Off" at the stepped position
    Level,       // "%.1f dB": curve points and lines
    Meter,       // "---" at the floor, otherwise "%.1f"
    AnalogGain,  // the calibrated dB the knob position gives, signed
    Frequency,   // "Hz" below 1 kHz, "kHz" with two decimals below 10 kHz, one above
    SignedDb,    // signed dB with one decimal, "0.0 dB" where it would round to zero
};

// Who reads the cell.
enum class Section : std::uint8_t {
    Engine,   // whole-engine switches: mode, power, analyser settings
    Analog,   // the Analog settings reader
    Digital,  // the Digital snapshot reader
    Output,   // written by the engine, read by the host
};

struct ControlFact {
    // A run's id and name are printf formats of the point number, counted
    // from 0 in the id and from 1 in the name.
    const char* id;
    const char* name;
    ParameterKind kind;
    std::span<const char* const> items;  // a List's entries
    float minValue;
    float maxValue;
    float defaultValue;  // plain: a List's default entry, a Toggle's 0 or 1
    bool logarithmic;
    const char* unit;
    std::int32_t precision;
    Display display;
    Section section;
    int count;  // 1, or the length of a generated run
};

namespace facts {

inline constexpr const char* kOffOn[] = {"Off", "On"};

constexpr ControlFact list(const char* id, const char* name, std::span<const char* const> items, int defaultIndex,
                           Section section) noexcept {
    return {id, name, ParameterKind::List, items, 0.0f, static_cast<float>(items.size() - 1),
            static_cast<float>(defaultIndex), false, nullptr, 2, Display::Entry, section, 1};
}

constexpr ControlFact toggle(const char* id, const char* name, bool on, Section section) noexcept {
    return {id, name, ParameterKind::Toggle, {}, 0.0f, 1.0f, on ? 1.0f : 0.0f, false, nullptr, 2, Display::OnOff,
            section, 1};
}

// Analog gain knob: a position from -10 to +10 without a unit.
constexpr ControlFact knob(const char* id, const char* name) noexcept {
    return {id, name, ParameterKind::Continuous, {}, -10.0f, 10.0f, 0.0f, false, nullptr, 2, Display::AnalogGain,
            Section::Analog, 1};
}

// Digital frequency, geometric over the range the band accepts.
constexpr ControlFact frequency(const char* id, const char* name, const FrequencyRange& range,
                                double defaultHz) noexcept {
    return {id, name, ParameterKind::Continuous, {}, static_cast<float>(range.lowHz), static_cast<float>(range.highHz),
            static_cast<float>(defaultHz), true, "Hz", 0, Display::Frequency, Section::Digital, 1};
}

// Digital gain in dB, over the range the bands accept.
constexpr ControlFact gain(const char* id, const char* name) noexcept {
    constexpr auto limit = static_cast<float>(kDigitalMaxGainDb);
    return {id, name, ParameterKind::Continuous, {}, -limit, limit, 0.0f, false, "dB", 1, Display::SignedDb,
            Section::Digital, 1};
}

// Row k of a cut's controls: its switch (0), then its list of steps (1).
constexpr ControlFact digitalCut(int cut, int k) noexcept {
    const DigitalCutRow& row = kDigitalCuts[cut];
    return k == 0 ? toggle(row.inId, row.inName, row.defaultIn, Section::Digital)
                  : list(row.stepId, row.stepName, row.stepNames, row.defaultStep, Section::Digital);
}

// Row k of the parametric bands' controls: band k / 3's switch, frequency
// or gain.
inline constexpr int kRowsPerDigitalBand = 3;
constexpr ControlFact digitalBand(std::size_t k) noexcept {
    const DigitalBandRow& band = kDigitalBands[k / kRowsPerDigitalBand];
    switch (k % kRowsPerDigitalBand) {
        case 0: return toggle(band.inId, band.inName, band.defaultIn, Section::Digital);
        case 1: return frequency(band.frequencyId, band.frequencyName, band.range, band.defaultHz);
        default: return gain(band.gainId, band.gainName);
    }
}

inline constexpr float kCurveFloorDb = -70.0f;
inline constexpr float kCurveCeilingDb = -20.0f;
inline constexpr float kRmsFloorDb = -90.0f;
inline constexpr float kRmsCeilingDb = 0.0f;

// Analyser output level in dB: a curve point, or a run of `count` of them.
constexpr ControlFact level(const char* id, const char* name, int count = 1) noexcept {
    return {id, name, ParameterKind::Continuous, {}, kCurveFloorDb, kCurveCeilingDb, kCurveFloorDb, false, "dB", 1,
            Display::Level, Section::Output, count};
}

constexpr ControlFact meter(const char* id, const char* name) noexcept {
    return {id, name, ParameterKind::Continuous, {}, kRmsFloorDb, kRmsCeilingDb, kRmsFloorDb, false, "dB", 1,
            Display::Meter, Section::Output, 1};
}

inline constexpr const char* kAcqTime[] = {"1 s", "Infinite"};
inline constexpr const char* kMode[] = {"Analog", "Digital"};
inline constexpr const char* kHpFreq[] = {"27 Hz", "47 Hz", "82 Hz", "150 Hz", "270 Hz"};
inline constexpr const char* kLfFreq[] = {"33 Hz", "56 Hz", "100 Hz", "180 Hz", "330 Hz"};
inline constexpr const char* kLmfFreq[] = {"220 Hz", "270 Hz", "330 Hz", "390 Hz", "470 Hz",
                                           "560 Hz", "680 Hz", "820 Hz", "1.0 kHz", "1.2 kHz"};
inline constexpr const char* kHmfFreq[] = {"1.5 kHz", "1.8 kHz", "2.2 kHz", "2.7 kHz", "3.3 kHz",
                                           "3.9 kHz", "4.7 kHz", "5.6 kHz", "6.8 kHz", "8.2 kHz"};
inline constexpr const char* kHfFreq[] = {"3.3 kHz", "4.7 kHz", "6.8 kHz", "10 kHz", "15 kHz"};
inline constexpr const char* kLpFreq[] = {"3.9 kHz", "5.6 kHz", "8.2 kHz", "12 kHz", "18 kHz"};
inline constexpr const char* kPage[] = {"A", "B"};

inline constexpr int kCurvePointCount = 96;

// The table, with the parametric bands' rows expanded from the band table
// (k = 0 .. 3 kDigitalBandCount - 1).
template <std::size_t... k>
struct Rows {
// clang-format off
static constexpr ControlFact table[] = {
    facts::list("acqtime", "Acq Time", facts::kAcqTime, 0, Section::Engine),
    facts::toggle("clear", "Clear", false, Section::Engine),
    facts::list("mode", "EQ Mode", facts::kMode, 0, Section::Engine),

    facts::toggle("a_hp_in", "HP In", false, Section::Analog),
    facts::list("a_hp", "HP Freq", facts::kHpFreq, 0, Section::Analog),
    facts::toggle("a_lf_in", "LF In", true, Section::Analog),
    facts::list("a_lf_freq", "LF Freq", facts::kLfFreq, 2, Section::Analog),
    facts::knob("a_lf_gain", "LF Gain"),
    facts::toggle("a_lm_in", "LMF In", true, Section::Analog),
    facts::list("a_lm_freq", "LMF Freq", facts::kLmfFreq, 3, Section::Analog),
    facts::knob("a_lm_gain", "LMF Gain"),
    facts::toggle("a_hm_in", "HMF In", true, Section::Analog),
    facts::list("a_hm_freq", "HMF Freq", facts::kHmfFreq, 4, Section::Analog),
    facts::knob("a_hm_gain", "HMF Gain"),
    facts::toggle("a_hf_in", "HF In", true, Section::Analog),
    facts::list("a_hf_freq", "HF Freq", facts::kHfFreq, 3, Section::Analog),
    facts::knob("a_hf_gain", "HF Gain"),
    facts::toggle("a_lp_in", "LP In", false, Section::Analog),
    facts::list("a_lp", "LP Freq", facts::kLpFreq, 4, Section::Analog),

    facts::digitalCut(DigitalCut::Low, 0),
    facts::digitalCut(DigitalCut::Low, 1),
    facts::digitalBand(k)...,
    facts::digitalCut(DigitalCut::High, 0),
    facts::digitalCut(DigitalCut::High, 1),

    facts::list("page", "Page", facts::kPage, 0, Section::Output),
    facts::level("a%d", "Curve A%d", facts::kCurvePointCount),
    facts::level("linea", "Line A"),
    facts::level("b%d", "Curve B%d", facts::kCurvePointCount),
    facts::level("lineb", "Line B"),
    facts::meter("rms", "RMS"),
    facts::toggle("power", "Power", true, Section::Engine),
};
// clang-format on
};

template <std::size_t... k>
constexpr const auto& rowsWithDigitalBands(std::index_sequence<k...>) noexcept {
    return Rows<k...>::table;
}

}  // namespace facts

// One row per host parameter or run of them, in registration order.
inline constexpr const auto& kControlFacts =
    facts::rowsWithDigitalBands(std::make_index_sequence<facts::kRowsPerDigitalBand * kDigitalBandCount>{});

inline constexpr int kRowCount = static_cast<int>(std::size(kControlFacts));

// Host parameter index of a row's first parameter.
constexpr int firstIndexOfRow(int row) noexcept {
    int index = 0;
    for (int r = 0; r < row; ++r) index += kControlFacts[r].count;
    return index;
}

inline constexpr int kCount = firstIndexOfRow(kRowCount);

// Never defined: reached only by a misspelt id, which then does not compile.
void noControlHasThisId() noexcept;

// Host parameter index of the row with this id (a run's id is its format).
consteval int indexOf(std::string_view id) noexcept {
    for (int r = 0; r < kRowCount; ++r) {
        if (id == kControlFacts[r].id) return firstIndexOfRow(r);
    }
    noControlHasThisId();
    return -1;
}

// The row a host parameter index belongs to; kRowCount when out of range.
constexpr int rowOf(int index) noexcept {
    if (index < 0) return kRowCount;
    for (int r = 0; r < kRowCount; ++r) {
        index -= kControlFacts[r].count;
        if (index < 0) return r;
    }
    return kRowCount;
}

constexpr const ControlFact& factOf(int index) noexcept { return kControlFacts[rowOf(index)]; }

// Number of positions the stepped-position rule reads: a List's entries, 2
// for a Toggle.
constexpr int itemCount(int index) noexcept {
    const ControlFact& fact = factOf(index);
    return fact.kind == ParameterKind::List ? static_cast<int>(fact.items.size()) : 2;
}

}  // namespace eqparam

}  // namespace veltra
