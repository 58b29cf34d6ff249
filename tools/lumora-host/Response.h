// Magnitude and phase response of a plug-in in its current settings, measured
// from outside: stepped sines or one exponential sweep.
#pragma once

#include <vector>

#include "BlockProcessor.h"

namespace lumora {

struct ResponsePoint {
    double frequency;
    double left;   // dB, output over input
    double right;
    double leftPhase = 0.0;  // degrees, -180..180, of output over input
    double rightPhase = 0.0;
};

// `count` frequencies spaced evenly on a log scale from `from` to `to`.
std::vector<double> logFrequencies(double from, double to, int count);

// One sine per frequency: settle for max(100 ms, 10 periods), then compare
// output and input over max(100 ms, 20 periods).
std::vector<ResponsePoint> measureSteps(BlockProcessor& processor, double sampleRate,
                                        const std::vector<double>& frequencies, double levelDb);

// One exponential sweep past both ends of the range, then the ratio of output
// to input power spectra averaged over a 1/24-octave band at each frequency.
std::vector<ResponsePoint> measureSweep(BlockProcessor& processor, double sampleRate,
                                        const std::vector<double>& frequencies, double levelDb);

}  // namespace lumora
