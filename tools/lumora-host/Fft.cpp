/*
 * Computes the transform in place: the data is first put in bit-reversed order, then ever longer
 * blocks are merged with butterflies. The inverse only flips the sign of the angle and does not
 * divide by N, so forward followed by inverse returns the input times N.
 */
#include "Fft.h"

#include <cmath>
#include <numbers>
#include <utility>

namespace lumora {

// Gives 1 for 0, and n itself when it is already a power of two.
std::size_t nextPowerOfTwo(std::size_t n) {
    std::size_t p = 1;
    while (p < n) p <<= 1;
    return p;
}

void fft(std::vector<std::complex<double>>& data, bool inverse) {
    const std::size_t n = data.size();
    for (std::size_t i = 1, j = 0; i < n; ++i) {
        std::size_t bit = n >> 1;
        // Adds one to j with the carry running from the top bit down, so j is i with its bits
        // reversed: for n = 8, i = 1, 2, 3 gives j = 4, 2, 6.
        for (; j & bit; bit >>= 1) j ^= bit;
        j ^= bit;
        // Each pair is swapped once; without the test the second visit would undo it.
        if (i < j) std::swap(data[i], data[j]);
    }
    // One table of twiddles from sin/cos of each angle (not by repeated
    // multiplication), so long transforms keep their accuracy.
    const double sign = inverse ? 2.0 : -2.0;
    std::vector<std::complex<double>> twiddles(n / 2);
    for (std::size_t k = 0; k < n / 2; ++k) {
        const double angle = sign * std::numbers::pi * static_cast<double>(k) / static_cast<double>(n);
        twiddles[k] = {std::cos(angle), std::sin(angle)};
    }
    for (std::size_t length = 2; length <= n; length <<= 1) {
        const std::size_t half = length / 2;
        const std::size_t stride = n / length;
        for (std::size_t start = 0; start < n; start += length) {
            for (std::size_t k = 0; k < half; ++k) {
                // The stride lets one table serve each length: with n = 8 and length 4, k = 1
                // reads entry 2, an angle of a quarter turn.
                const std::complex<double> odd = data[start + k + half] * twiddles[k * stride];
                data[start + k + half] = data[start + k] - odd;
                data[start + k] += odd;
            }
        }
    }
}

}  // namespace lumora
