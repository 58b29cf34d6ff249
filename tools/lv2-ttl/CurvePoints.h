// Where the curve ports lie: point j at the analyser band coordinate the
// engine's curve computation uses, 20 Hz x 2^(2j/19) (19 points every two
// octaves, 20 Hz to 20480 Hz), the same frequencies as the VST 2.4 edition's
// curve parameters.
#pragma once

#include <string>

namespace lv2ttl {

double curvePointFrequencyHz(int point);

// "20.00 Hz", "107.1 Hz", "9873 Hz": four significant figures at most.
std::string curvePointFrequencyText(int point);

}  // namespace lv2ttl
