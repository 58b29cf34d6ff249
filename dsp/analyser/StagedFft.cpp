/*
 * Lays out the FFT's working memory, fills its twiddle and window tables, and dispatches each unit
 * to the butterfly loops in passes. Call carve first, then prepare on the workspace it returns,
 * then runUnit for units 0 to 11 in order. Units share nothing but the workspace arrays, so a
 * transform can pause between two calls, but its progress is kept by the caller.
 */
#include "dsp/analyser/StagedFft.h"

#include "dsp/analyser/FftPasses.h"

namespace veltra {

namespace stagedfft {
namespace {

constexpr int kButterfliesPerUnit = kQuarter / 2;

// Groups times stride is 1024 in every pass: pass 2 has 64 groups at stride 16.
int groupCount(int pass) noexcept { return kQuarter >> (2 * pass); }
int stride(int pass) noexcept { return 1 << (2 * pass); }

// Where the groups of a middle pass (1 to 4) start in the middle twiddles.
int middleOffset(int pass) noexcept {
    // Six doubles per group of each earlier pass: pass 3 starts at 6 * (256 + 64) = 1920.
    int offset = 0;
    for (int earlier = 1; earlier < pass; ++earlier) offset += 6 * groupCount(earlier);
    return offset;
}

struct Twiddle {
    double re;
    double im;
};

// W^k = e^(-j2πk/4096) for 0 <= k < 4096, from the half-turn tables.
Twiddle twiddle(const double* cosTable, const double* negSinTable, int k) noexcept {
    // W^k for k >= 2048 is -W^(k - 2048).
    if (k < kLength / 2) return {cosTable[k], negSinTable[k]};
    // For example, W^3069 is -W^1021.
    return {-cosTable[k - kLength / 2], -negSinTable[k - kLength / 2]};
}

}  // namespace

// The workspace only points into storage, which must outlive it and hold kWorkspaceLength doubles.
Workspace carve(double* storage) noexcept {
    double* spectrum = storage;
    double* scratch = storage + 2 * kPaddedLength;
    double* tables = storage + 4 * kPaddedLength;
    return {spectrum,
            kComplexPairs ? spectrum : spectrum + kPaddedLength,
            scratch,
            kComplexPairs ? scratch : scratch + kPaddedLength,
            tables,
            tables + kFirstPassCount};
}

void prepare(const double* cosTable, const double* negSinTable, const double* window,
             const Workspace& work) noexcept {
    for (int p = 0; p < kQuarter; ++p) {
        double entries[10];
        for (int j = 0; j < 4; ++j) entries[j] = window[p + j * kQuarter];
        for (int power = 1; power <= 3; ++power) {
            const Twiddle w = twiddle(cosTable, negSinTable, power * p);
            entries[2 + 2 * power] = w.re;
            entries[3 + 2 * power] = w.im;
        }
        for (int e = 0; e < 10; ++e) work.firstPass[firstPassEntry(p, e)] = entries[e];
    }
    // The last pass is left out: its single group has p = 0, where every twiddle is 1.
    for (int pass = 1; pass + 1 < kPassCount; ++pass) {
        double* tw = work.middleTwiddles + middleOffset(pass);
        for (int p = 0; p < groupCount(pass); ++p) {
            for (int power = 1; power <= 3; ++power) {
                // Stride times p stays below 1024, so the exponent stays below 3072 and needs no
                // wrapping.
                const Twiddle w = twiddle(cosTable, negSinTable, power * stride(pass) * p);
                tw[6 * p + 2 * power - 2] = w.re;
                tw[6 * p + 2 * power - 1] = w.im;
            }
        }
    }
}

void runUnit(int unit, const Frame& frame, const Workspace& work) noexcept {
    const int pass = unit / 2;
    // Pass 0 writes the scratch array, then the passes alternate; with five
    // after it the spectrum lands in the spectrum array.
    const bool toScratch = pass % 2 == 0;
    // Pass 1 is the first to write the spectrum array, so the previous spectrum stays readable
    // until unit 2 runs.
    const double* in = toScratch ? work.real : work.scratchReal;
    const double* inImag = toScratch ? work.imag : work.scratchImag;
    double* out = toScratch ? work.scratchReal : work.real;
    double* outImag = toScratch ? work.scratchImag : work.imag;
    const int begin = (unit % 2) * kButterfliesPerUnit;
    const int end = begin + kButterfliesPerUnit;
    if (pass == 0)
        passes::first(frame, work.firstPass, out, outImag, begin, end);
    else if (pass + 1 < kPassCount)
        passes::middle(pass, work.middleTwiddles + middleOffset(pass), in, inImag, out, outImag, begin, end);
    else if (unit % 2 == 0) {
        // Two runs of 256 butterflies, as many in total as the 512 inner ones of unit 11.
        passes::last(in, inImag, out, outImag, 0, kLastPassOuter);
        passes::last(in, inImag, out, outImag, kQuarter - kLastPassOuter, kQuarter);
    } else {
        passes::last(in, inImag, out, outImag, kLastPassOuter, kQuarter - kLastPassOuter);
    }
}

}  // namespace stagedfft

}  // namespace veltra
