// How lumora-host reads a value typed for a parameter, and the display texts
// a plug-in shows: a number in the C locale's form, then an optional unit.
// Scaled units come back in their base unit ("12.0 kHz" and "12k" are
// 12000 Hz), so a value can be typed as the display shows it.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lumora {

struct Quantity {
    double value = 0.0;
    std::string unit;          // "Hz", "dB", "s", "" or the text as typed for a unit we do not scale
    double resolution = 0.0;   // one step of the last digit written, in the base unit ("1.50 kHz": 10 Hz)
};

// A typed value, or a sentence saying why it is not one: hexadecimal, a
// decimal comma, not finite, no number, an unknown trailing text.
struct ReadQuantity {
    std::optional<Quantity> quantity;
    std::string problem;
};

ReadQuantity readQuantity(std::string_view text);

// A display text that is a number with an optional unit ("+6.0 dB",
// "1.50 kHz", "-89.9"); nothing for words ("On", "---").
std::optional<Quantity> readDisplay(std::string_view text);

// Whether two units are the same (case is ignored); an empty one matches
// only an empty one.
bool sameUnit(std::string_view a, std::string_view b);

// Letters folded to lower case and runs of spaces to one, ends trimmed:
// how typed words are compared with a list's entries.
std::string foldText(std::string_view text);

// "knob 5", "knob -2.5" or the echo "+5.8 dB (knob 5)": the knob position, if
// the text names one (a UsageError-free check; the number is read strictly).
struct KnobText {
    bool named = false;            // the word "knob" appears
    std::optional<double> position;  // the number after it, when it is one
};
KnobText readKnob(std::string_view text);

// A number with up to `decimals` decimals, trailing zeros and point dropped:
// 5 -> "5", 4.99 -> "4.99", -0.1 -> "-0.1". The C locale's form.
std::string plainNumber(double value, int decimals);

}  // namespace lumora
