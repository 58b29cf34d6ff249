// Reproducible noise signals: the same seed gives the same samples in every
// program, so a test's tolerance and a benchmark's input stay what they were
// measured with. Both draw from std::mt19937 seeded with `seed`.
#pragma once

#include <cstddef>
#include <random>
#include <vector>

namespace hostkit {

// Uniform in [-peak, peak]. Draw is the distribution's own type: float, or
// double for samples rounded to float from double draws.
template <typename Draw = float>
std::vector<float> uniformNoise(std::size_t frames, unsigned seed, Draw peak) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<Draw> draw(-peak, peak);
    std::vector<float> x(frames);
    for (float& v : x) v = static_cast<float>(draw(rng));
    return x;
}

// Gaussian with standard deviation sigma; Draw as above.
template <typename Draw = double>
std::vector<float> gaussianNoise(std::size_t frames, unsigned seed, Draw sigma) {
    std::mt19937 rng(seed);
    std::normal_distribution<Draw> draw(0, sigma);
    std::vector<float> x(frames);
    for (float& v : x) v = static_cast<float>(draw(rng));
    return x;
}

}  // namespace hostkit
