#include "CurvePoints.h"

#include <cmath>

#include "Numbers.h"
#include "engine/CurveComputation.h"

using namespace veltra;

namespace lv2ttl {

double curvePointFrequencyHz(int point) {
    // Analyser band i is centred at 20 x 2^(i/6) Hz.
    return 20.0 * std::exp2(CurveComputation::pointPosition(point) / 6.0);
}

std::string curvePointFrequencyText(int point) {
    const double hz = curvePointFrequencyHz(point);
    const int decimals = hz < 100.0 ? 2 : hz < 1000.0 ? 1 : 0;
    return fixedText(hz, decimals) + " Hz";
}

}  // namespace lv2ttl
