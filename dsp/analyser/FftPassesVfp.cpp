// The staged FFT's passes on 32-bit ARM: the loops are in FftPassesVfp.S
// (VFP, sixteen double registers, complex values as (re, im) pairs) and, for
// the middle and last passes on cores with thirty-two double registers, in
// FftPassesVfpD32.S (VfpRegisters.h); here the pointers they walk. A loop never crosses the padding between two
// quarters of an array, so each call covers the butterflies whose outputs
// fall in one quarter.
#include "dsp/analyser/FftPasses.h"

#if defined(__arm__)

#include "dsp/analyser/FftPassArgs.h"
#include "dsp/analyser/VfpRegisters.h"

namespace veltra {

extern "C" {
void analyserVfpFirstPass(const FftPassArgs* args) noexcept;
void analyserVfpMiddlePass4(const FftPassArgs* args) noexcept;
void analyserVfpMiddlePass16(const FftPassArgs* args) noexcept;
void analyserVfpMiddlePass64(const FftPassArgs* args) noexcept;
void analyserVfpMiddlePass256(const FftPassArgs* args) noexcept;
void analyserVfpLastPass(const FftPassArgs* args) noexcept;
void analyserVfpD32MiddlePass4(const FftPassArgs* args) noexcept;
void analyserVfpD32MiddlePass16(const FftPassArgs* args) noexcept;
void analyserVfpD32MiddlePass64(const FftPassArgs* args) noexcept;
void analyserVfpD32MiddlePass256(const FftPassArgs* args) noexcept;
void analyserVfpD32LastPass(const FftPassArgs* args) noexcept;
}

namespace stagedfft::passes {
namespace {

// Value n of a padded array of pairs.
inline const double* at(const double* array, int n) noexcept { return array + 2 * slot(n); }
inline double* at(double* array, int n) noexcept { return array + 2 * slot(n); }

using Loop = void (*)(const FftPassArgs*) noexcept;

Loop lastLoop() noexcept { return vfpregisters::wide() ? analyserVfpD32LastPass : analyserVfpLastPass; }

Loop middleLoop(int pass) noexcept {
    const bool wide = vfpregisters::wide();
    switch (pass) {
        case 1: return wide ? analyserVfpD32MiddlePass4 : analyserVfpMiddlePass4;
        case 2: return wide ? analyserVfpD32MiddlePass16 : analyserVfpMiddlePass16;
        case 3: return wide ? analyserVfpD32MiddlePass64 : analyserVfpMiddlePass64;
        default: return wide ? analyserVfpD32MiddlePass256 : analyserVfpMiddlePass256;
    }
}

}  // namespace

void first(const Frame& frame, const double* table, double* out, double*, int begin, int end) noexcept {
    // Butterfly p writes 4p .. 4p + 3: a quarter of outputs per 256.
    constexpr int kPerQuarter = kQuarter / 4;
    for (int p = begin; p < end; p += kPerQuarter) {
        FftPassArgs args;
        for (int j = 0; j < 4; ++j) args.in[j] = frame.quarter[j] + 2 * p;
        args.out[0] = at(out, 4 * p);
        args.table = table + firstPassEntry(p, 0);
        args.count = kPerQuarter;
        analyserVfpFirstPass(&args);
    }
}

void middle(int pass, const double* twiddles, const double* in, const double*, double* out, double*, int begin,
            int end) noexcept {
    const int log2Stride = 2 * pass;
    const int s = 1 << log2Stride;
    // Group p writes 4s outputs from 4sp on.
    const int groupsPerQuarter = kQuarter >> (log2Stride + 2);
    for (int quarterStart = begin >> log2Stride; quarterStart < end >> log2Stride;
         quarterStart += groupsPerQuarter) {
        int group = quarterStart;
        FftPassArgs args;
        if (group == 0 && s >= 64) {
            // Group 0's twiddles are all 1: the last pass's loop, outputs s apart.
            for (int j = 0; j < 4; ++j) {
                args.in[j] = at(in, j * kQuarter);
                args.out[j] = out + 2 * j * s;
            }
            args.count = s;
            lastLoop()(&args);
            if (++group == quarterStart + groupsPerQuarter) continue;
        }
        for (int j = 0; j < 4; ++j) {
            args.in[j] = at(in, s * group + j * kQuarter);
            args.out[j] = at(out, 4 * s * group) + 2 * j * s;
        }
        args.table = twiddles + 6 * group;
        args.count = quarterStart + groupsPerQuarter - group;
        middleLoop(pass)(&args);
    }
}

void last(const double* in, const double*, double* out, double*, int begin, int end) noexcept {
    FftPassArgs args;
    for (int j = 0; j < 4; ++j) {
        args.in[j] = at(in, begin + j * kQuarter);
        args.out[j] = at(out, begin + j * kQuarter);
    }
    args.count = end - begin;
    lastLoop()(&args);
}

}  // namespace stagedfft::passes

}  // namespace veltra

#endif
