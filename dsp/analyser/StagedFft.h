// The analyser's 4096-point forward complex FFT, X[k] = sum x[n] e^(-j2πkn/4096),
// cut into twelve units of comparable work so it can be spread over audio
// blocks.
//
// Six self-sorting (Stockham) radix-4 passes, decimation in frequency, each
// pass split in two halves by butterfly index. The first pass reads the frame
// straight from the caller's sample rings and applies the window (each
// product exact in double); the spectrum comes out in natural order, with a
// second array as scratch in between. No separate frame copy, no bit-reversed
// load, no reordered output.
//
// Unit u runs half u % 2 of pass u / 2; units must run in order 0 to 11.
// The last pass's halves are its outer and its inner butterflies: butterfly
// q writes bins q + 1024 j, and the mirror of bin k, 4096 - k, comes from
// butterfly 1024 - q, so unit 10 (q < 256 or q >= 768) leaves every bin k
// with k mod 1024 below 256 or above 768 done together with its mirror, and
// unit 11 the others.
//
// The passes are written once per kind of processor, each on the layout its
// registers want (FftPasses.h):
// - two-double vectors (SSE2 on x86_64, NEON on aarch64): real and imaginary
//   components in split arrays, so a vector holds two neighbouring butterflies;
// - 32-bit ARM (VFP, sixteen or thirty-two double registers, no double
//   vectors): a complex value is a (re, im) pair, so one load or store
//   multiple moves it.
//
// Arrays are padded: each quarter (1024 values) is followed by a cache line
// of unused space, and value n sits at slot(n). Unpadded, the four quarters a
// butterfly reads and the four it writes all fall 8 KB apart (16 KB as
// pairs), in the same set of a set-associative L1 cache, and evict each other
// (a third slower).
#pragma once

namespace veltra {

namespace stagedfft {

constexpr int kLength = 4096;
constexpr int kQuarter = kLength / 4;
constexpr int kUnitCount = 12;
constexpr int kPassCount = 6;
constexpr int kLastPassOuter = 256;

#if defined(__arm__)
constexpr bool kComplexPairs = true;
#else
constexpr bool kComplexPairs = false;
#endif

// Doubles per complex value in one array: 2 as pairs, 1 in split arrays.
constexpr int kComplexWidth = kComplexPairs ? 2 : 1;
// A quarter and its cache line of padding, in complex values.
constexpr int kQuarterStride = kQuarter + 8 / kComplexWidth;
constexpr int kPaddedLength = 4 * kQuarterStride;
// Where value n (0 to 4095) of a padded array sits, in complex values.
constexpr int slot(int n) noexcept { return (n >> 10) * kQuarterStride + (n & (kQuarter - 1)); }

// Twiddles of the middle passes 1 to 4, per butterfly group p: W^p, W^2p,
// W^3p of that pass as (re, im) pairs, six doubles in a row.
constexpr int kMiddleGroups = 256 + 64 + 16 + 4;
constexpr int kMiddleTwiddleCount = 6 * kMiddleGroups;
// The first pass's table, ten entries per butterfly p: the window at
// p + 1024 j (j = 0 to 3), then W^p, W^2p, W^3p as (re, im). As pairs, the
// ten entries of a butterfly in a row; in split arrays, two neighbouring
// butterflies interleaved (entry e of p at 20 (p / 2) + 2 e + p % 2), so
// that each entry of a two-lane vector is one load.
constexpr int kFirstPassCount = 10 * kQuarter;
constexpr int firstPassEntry(int p, int e) noexcept {
    return kComplexPairs ? 10 * p + e : 20 * (p / 2) + 2 * e + p % 2;
}

// The transform's arrays, carved out of kWorkspaceLength doubles. Every array
// starts on a cache line if the storage does: unaligned, a quarter of the
// vector loads and stores would straddle two lines (a third slower).
// As pairs, real and imag are the same array (spectrum) and scratchImag is
// unused; in split arrays, spectrum is real.
struct Workspace {
    double* real;
    double* imag;
    double* scratchReal;
    double* scratchImag;
    double* firstPass;
    double* middleTwiddles;
};

constexpr int kSpectrumLength = kComplexWidth * kPaddedLength;
constexpr int kWorkspaceLength = 4 * kPaddedLength + kFirstPassCount + kMiddleTwiddleCount;
Workspace carve(double* storage) noexcept;

// The spectrum after unit 11, bin n (0 to 4095).
inline double spectrumReal(const Workspace& work, int n) noexcept { return work.real[kComplexWidth * slot(n)]; }
inline double spectrumImag(const Workspace& work, int n) noexcept {
    return kComplexPairs ? work.real[2 * slot(n) + 1] : work.imag[slot(n)];
}

// Fills the workspace's tables. cosTable[k] = cos(2πk/4096) and
// negSinTable[k] = -sin(2πk/4096) for k < 2048; the twiddles are taken from
// them (the second half-turn by exact negation), so every pass multiplies by
// exactly those values. window: 4096 values, natural order.
void prepare(const double* cosTable, const double* negSinTable, const double* window,
             const Workspace& work) noexcept;

// The frame, sample n of quarter q = n / 1024 at index n % 1024 of quarter[q]:
// as pairs, (left, right) at 2 index; in split arrays, left at index in
// quarter[q] and right at index in rightQuarter[q]. The samples must stay in
// place until unit 1 has run.
struct Frame {
    const double* quarter[4];
    const double* rightQuarter[4];
};

void runUnit(int unit, const Frame& frame, const Workspace& work) noexcept;

}  // namespace stagedfft

}  // namespace veltra
