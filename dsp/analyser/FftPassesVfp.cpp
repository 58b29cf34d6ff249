// The staged FFT's passes on 32-bit ARM: the loops are in FftPassesVfp.S
// (VFP, sixteen double registers, complex values as (re, im) pairs); here
// the pointers they walk. A loop never crosses the padding between two
// quarters of an array, so each call covers the butterflies whose outputs
// fall in one quarter.
#include "dsp/analyser/FftPasses.h"

#if defined(__arm__)

#include "dsp/analyser/FftPassArgs.h"

extern "C" {
void analyserVfpFirstPass(const FftPassArgs* args) noexcept;
void analyserVfpMiddlePass4(const FftPassArgs* args) noexcept;
void analyserVfpMiddlePass16(const FftPassArgs* args) noexcept;
void analyserVfpMiddlePass64(const FftPassArgs* args) noexcept;
void analyserVfpMiddlePass256(const FftPassArgs* args) noexcept;
void analyserVfpLastPass(const FftPassArgs* args) noexcept;
}

namespace stagedfft::passes {
namespace {

// Value n of a padded array of pairs.
inline const double* at(const double* array, int n) noexcept { return array + 2 * slot(n); }
inline double* at(double* array, int n) noexcept { return array + 2 * slot(n); }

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
    const int s = 1 << (2 * pass);
    // Group p writes 4s outputs from 4sp on.
    const int groupsPerQuarter = kQuarter / (4 * s);
    for (int quarterStart = begin / s; quarterStart < end / s; quarterStart += groupsPerQuarter) {
        int group = quarterStart;
        FftPassArgs args;
        if (group == 0 && s >= 64) {
            // Group 0's twiddles are all 1: the last pass's loop, outputs s apart.
            for (int j = 0; j < 4; ++j) {
                args.in[j] = at(in, j * kQuarter);
                args.out[j] = out + 2 * j * s;
            }
            args.count = s;
            analyserVfpLastPass(&args);
            if (++group == quarterStart + groupsPerQuarter) continue;
        }
        for (int j = 0; j < 4; ++j) {
            args.in[j] = at(in, s * group + j * kQuarter);
            args.out[j] = at(out, 4 * s * group) + 2 * j * s;
        }
        args.table = twiddles + 6 * group;
        args.count = quarterStart + groupsPerQuarter - group;
        switch (pass) {
            case 1: analyserVfpMiddlePass4(&args); break;
            case 2: analyserVfpMiddlePass16(&args); break;
            case 3: analyserVfpMiddlePass64(&args); break;
            default: analyserVfpMiddlePass256(&args); break;
        }
    }
}

void last(const double* in, const double*, double* out, double*, int begin, int end) noexcept {
    FftPassArgs args;
    for (int j = 0; j < 4; ++j) {
        args.in[j] = at(in, begin + j * kQuarter);
        args.out[j] = at(out, begin + j * kQuarter);
    }
    args.count = end - begin;
    analyserVfpLastPass(&args);
}

}  // namespace stagedfft::passes

#endif
