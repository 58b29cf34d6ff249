/*
 * Converts numbers to text and back with std::to_chars and std::from_chars, which ignore the
 * locale.
 */
#include "Numbers.h"

#include <charconv>
#include <cmath>
#include <stdexcept>

namespace lv2ttl {

std::string plainLiteral(float value, bool integer) {
    char buffer[64];
    if (integer) {
        // NaN compares unequal to itself, so it is refused here too.
        if (value != std::nearbyint(value)) throw std::runtime_error("an integer port has a fractional value");
        const auto result = std::to_chars(buffer, buffer + sizeof buffer, static_cast<long long>(value));
        return std::string(buffer, result.ptr);
    }
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    std::string text(buffer, result.ptr);
    if (text.find('.') == std::string::npos) text += ".0";
    // Negative zero has just become "-0.0"; it loses its sign here.
    return text == "-0.0" ? "0.0" : text;
}

std::string fixedText(double value, int decimals) {
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
    return std::string(buffer, result.ptr);
}

bool parseNumber(const std::string& text, float& value) {
    const char* end = text.data() + text.size();
    const auto result = std::from_chars(text.data(), end, value, std::chars_format::fixed);
    // The end check rejects "1e3", where fixed parsing stops at the e, and isfinite rejects "inf".
    // A false result may still have changed value.
    return !text.empty() && result.ec == std::errc() && result.ptr == end && std::isfinite(value);
}

}  // namespace lv2ttl
