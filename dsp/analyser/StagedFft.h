// The analyser's 4096-point forward complex FFT, X[k] = sum x[n] e^(-j2πkn/4096),
// cut into twelve units of equal work so it can be spread over audio blocks.
//
// Six self-sorting (Stockham) radix-4 passes, decimation in frequency, each
// pass split in two halves by butterfly index. The first pass reads the frame
// straight from the caller's float sample rings and applies the window; the
// spectrum comes out in natural order, with a second pair of arrays as
// scratch in between. No separate frame copy, no bit-reversed load, no
// reordered output. Real and imaginary parts are split arrays and the
// butterflies run two consecutive indices at a time (DoublePair).
//
// Unit u runs half u % 2 of pass u / 2; units must run in order 0 to 11.
//
// Arrays are padded: each quarter (1024 values) is followed by a cache line
// of unused space, and value n sits at slot(n). Unpadded, the four quarters a
// butterfly reads and the four it writes all fall 8 KB apart, in the same
// set of a set-associative L1 cache, and evict each other (a third slower).
#pragma once

namespace stagedfft {

constexpr int kLength = 4096;
constexpr int kUnitCount = 12;
constexpr int kQuarterStride = kLength / 4 + 8;
constexpr int kPaddedLength = 4 * kQuarterStride;
// Per pass with a twiddle (passes 0 to 4), per butterfly group p: W^p, W^2p,
// W^3p of that pass, real and imaginary parts in six padded runs.
constexpr int kTwiddleCount = 6 * (1024 + 256 + 64 + 16 + 4 + 5 * 8);

// Where value n (0 to 4095) of a padded array sits.
constexpr int slot(int n) noexcept { return (n >> 10) * kQuarterStride + (n & 1023); }

// The transform's arrays: the spectrum pair (padded; the spectrum after unit
// 11), the scratch pair and the twiddles.
struct Workspace {
    double* real;
    double* imag;
    double* scratchReal;
    double* scratchImag;
    double* twiddles;
};

// A Workspace is carved out of kStorageLength doubles with every array on a
// cache line: unaligned, a quarter of the two-lane loads and stores would
// straddle two lines (a third slower). The storage itself needs only the
// alignment of a double, as heap blocks on armhf have no more. start is
// alignedStart(storage), kept by the caller so the layout stays the same
// should the storage move.
constexpr int kStorageLength = 4 * kPaddedLength + kTwiddleCount + 7;
int alignedStart(const double* storage) noexcept;
Workspace carve(double* storage, int start) noexcept;

// cosTable[k] = cos(2πk/4096) and negSinTable[k] = -sin(2πk/4096) for
// k < 2048; the twiddles are taken from them (the second half-turn by exact
// negation), so every pass multiplies by exactly those values.
void buildTwiddles(const double* cosTable, const double* negSinTable, const Workspace& work) noexcept;

// The frame: sample n of the real part is real[n / 1024][n % 1024] times
// window[n] (the product rounded to float), likewise the imaginary part. The
// samples must stay in place until unit 1 has run; each pointer must be
// 8-byte aligned.
struct Frame {
    const float* real[4];
    const float* imag[4];
    const float* window;
};

void runUnit(int unit, const Frame& frame, const Workspace& work) noexcept;

}  // namespace stagedfft
