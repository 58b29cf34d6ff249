// The analyser's 4096-point forward complex FFT, X[k] = sum x[n] e^(-j2πkn/4096),
// cut into twelve units of comparable work so it can be spread over audio
// blocks.
//
// Six self-sorting (Stockham) radix-4 passes, decimation in frequency, each
// pass split in two halves by butterfly index. The first pass reads the frame
// straight from the caller's sample rings and applies the window (each
// product exact in double); the spectrum comes out in natural order, with a
// second pair of arrays as scratch in between. No separate frame copy, no
// bit-reversed load, no reordered output. Real and imaginary parts are split
// arrays and the butterflies run two consecutive indices at a time
// (DoublePair).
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
// 11), the scratch pair and the twiddles, carved out of kWorkspaceLength
// doubles. Every array then starts on a cache line if the first does:
// unaligned, a quarter of the two-lane loads and stores would straddle two
// lines (a third slower).
struct Workspace {
    double* real;
    double* imag;
    double* scratchReal;
    double* scratchImag;
    double* window;  // padded like the others
    double* twiddles;
};

constexpr int kWorkspaceLength = 5 * kPaddedLength + kTwiddleCount;
Workspace carve(double* storage) noexcept;

// Fills the workspace's tables. cosTable[k] = cos(2πk/4096) and
// negSinTable[k] = -sin(2πk/4096) for k < 2048; the twiddles are taken from
// them (the second half-turn by exact negation), so every pass multiplies by
// exactly those values. window: 4096 values, natural order.
void prepare(const double* cosTable, const double* negSinTable, const double* window,
             const Workspace& work) noexcept;

// The frame: its real part, sample n at real[n / 1024][n % 1024], times the
// window, likewise the imaginary part. The samples must stay in place until
// unit 1 has run.
struct Frame {
    const double* real[4];
    const double* imag[4];
};

void runUnit(int unit, const Frame& frame, const Workspace& work) noexcept;

}  // namespace stagedfft
