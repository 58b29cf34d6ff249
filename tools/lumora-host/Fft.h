// In-place radix-2 FFT for the measurements (double precision).
#pragma once

#include <complex>
#include <vector>

namespace lumora {

// data.size() must be a power of two. Forward: X[k] = sum x[n] e^{-2 pi i kn/N}.
void fft(std::vector<std::complex<double>>& data, bool inverse = false);

std::size_t nextPowerOfTwo(std::size_t n);

}  // namespace lumora
