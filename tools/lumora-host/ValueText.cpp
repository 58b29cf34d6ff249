/*
 * Converts between typed or displayed text and numbers without depending on the locale for the
 * digits. readQuantity does the main work: it trims, rejects forms that would be misread, parses
 * the number, then scales a known unit to its base. readKnob folds its text first and hands the
 * part after "knob" to readQuantity, so both accept the same numbers. plainNumber goes the other
 * way, from a value to short text.
 */
#include "ValueText.h"

#include <cctype>
#include <charconv>
#include <cmath>

namespace lumora {

namespace {

// The result is a view into the caller's text and is valid only as long as that text. The cast
// matters because isspace is undefined for negative char values.
std::string_view trim(std::string_view text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
    return text;
}

std::string lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

struct UnitScale {
    const char* typed;  // lower case
    const char* base;
    double scale;
};

// The units the tool scales; any other word is kept as typed and must match
// the parameter's own unit.
constexpr UnitScale kUnits[] = {
    {"hz", "Hz", 1.0}, {"khz", "Hz", 1000.0}, {"k", "Hz", 1000.0}, {"db", "dB", 1.0},
    {"s", "s", 1.0},   {"ms", "s", 0.001},
};

// Digits after the decimal point of a number's text, before any exponent.
int decimalsOf(std::string_view number) {
    const auto point = number.find('.');
    if (point == std::string_view::npos) return 0;
    int count = 0;
    for (std::size_t i = point + 1; i < number.size() && std::isdigit(static_cast<unsigned char>(number[i])); ++i) {
        ++count;
    }
    return count;
}

}  // namespace

ReadQuantity readQuantity(std::string_view typed) {
    const std::string_view text = trim(typed);
    if (text.empty()) return {std::nullopt, "no value was given"};
    // Without this test "1,5" would parse as 1 and the message would blame ",5" as a bad unit.
    if (text.find(',') != std::string_view::npos) {
        std::string fixed(text);
        for (char& c : fixed) c = c == ',' ? '.' : c;
        return {std::nullopt, "numbers are written with a decimal point, not a comma ('" + fixed + "')"};
    }
    std::string_view digits = text;
    if (digits.front() == '+' || digits.front() == '-') digits.remove_prefix(1);
    // from_chars would stop after the 0, so "0xFF" would pass as zero with the unit "xFF". The
    // sign is skipped first so that "-0xFF" is caught too.
    if (digits.size() > 1 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
        return {std::nullopt, "hexadecimal numbers are not read; write the value in decimal"};
    }
    // from_chars ignores the locale; it takes no '+', which people write.
    std::string_view number = text.front() == '+' ? text.substr(1) : text;
    double value = 0.0;
    const auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), value);
    if (end == number.data()) return {std::nullopt, "it does not start with a number"};
    const std::string_view written(number.data(), static_cast<std::size_t>(end - number.data()));
    const std::string lowered = lower(written);
    // An out-of-range number such as "1e999" leaves value at 0.0, so ec has to be checked as well
    // as the value. from_chars also accepts the words "inf" and "nan".
    if (ec == std::errc::result_out_of_range || !std::isfinite(value) ||
        lowered.find("inf") != std::string::npos || lowered.find("nan") != std::string::npos) {
        return {std::nullopt, "it is not a finite number"};
    }
    const std::string_view rest = trim(std::string_view(end, static_cast<std::size_t>(number.data() + number.size() - end)));
    for (const char c : rest) {
        if (!std::isalpha(static_cast<unsigned char>(c)) && c != '%') {
            return {std::nullopt, "'" + std::string(rest) + "' after the number is not a unit"};
        }
    }
    Quantity q{value, std::string(rest), 0.0};
    double scale = 1.0;
    const std::string unit = lower(rest);
    for (const UnitScale& u : kUnits) {
        if (unit == u.typed) {
            q.unit = u.base;
            scale = u.scale;
        }
    }
    q.value *= scale;
    // "2.5 ms" has one decimal, giving 0.1 * 0.001 = 0.0001 s. With an exponent the resolution is
    // left at 0.
    q.resolution = lowered.find('e') == std::string::npos ? std::pow(10.0, -decimalsOf(written)) * scale : 0.0;
    return {q, ""};
}

std::optional<Quantity> readDisplay(std::string_view text) { return readQuantity(text).quantity; }

bool sameUnit(std::string_view a, std::string_view b) { return lower(a) == lower(b); }

std::string foldText(std::string_view text) {
    std::string out;
    // Trimming first means a space is added only between words: a tab and a space in a row become
    // one space.
    for (const char c : trim(text)) {
        if (std::isspace(static_cast<unsigned char>(c))) {
            if (!out.empty() && out.back() != ' ') out += ' ';
        } else {
            out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
    }
    return out;
}

// For "+5.8 dB (knob 5)", "knob" is found at 9, the text up to ")" is " 5" and the text before
// ends in "(", so the position is 5. When the word is there but the rest does not fit, named stays
// true without a position, which callers can tell from text that names no knob.
KnobText readKnob(std::string_view text) {
    const std::string folded = foldText(text);
    const auto at = folded.find("knob");
    if (at == std::string::npos) return {};
    std::string_view after = std::string_view(folded).substr(at + 4);
    if (const auto close = after.find(')'); close != std::string_view::npos) {
        if (!trim(after.substr(close + 1)).empty()) return {true, std::nullopt};
        after = after.substr(0, close);
    }
    // Before "knob": nothing, or the echoed "+5.8 dB (" that the knob overrides.
    const std::string_view before = trim(std::string_view(folded).substr(0, at));
    if (!before.empty() && before.back() != '(') return {true, std::nullopt};
    const ReadQuantity read = readQuantity(after);
    // A knob position has no unit, so "knob 5 dB" yields no position.
    if (!read.quantity || !read.quantity->unit.empty()) return {true, std::nullopt};
    return {true, read.quantity->value};
}

std::string plainNumber(double value, int decimals) {
    char text[64];
    const auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, decimals);
    std::string out(text, result.ptr);
    // Zeros are dropped only after a decimal point; otherwise 100 with no decimals would shrink to
    // "1".
    if (out.find('.') != std::string::npos) {
        while (out.back() == '0') out.pop_back();
        if (out.back() == '.') out.pop_back();
    }
    // A small negative value can round to zero: -0.04 with one decimal is "-0.0", trimmed to "-0".
    if (out == "-0") out = "0";
    return out;
}

}  // namespace lumora
