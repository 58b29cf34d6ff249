// Numbers as the bundle's text shows them, independent of the locale (the
// generator's output must be the same on every build machine).
#pragma once

#include <string>

namespace lv2ttl {

// A plain control value as a Turtle literal: an integer port's value as an
// integer ("3"), any other as the shortest decimal that reads back as the
// same float, always with a fraction ("75.0", "-16.0", "2.5").
std::string plainLiteral(float value, bool integer);

// A fixed-point text with the given number of decimals ("617.1").
std::string fixedText(double value, int decimals);

// Reads a whole decimal number ("2.5", "-3", "120"); false for anything else
// (empty, trailing text, not finite).
bool parseNumber(const std::string& text, float& value);

}  // namespace lv2ttl
