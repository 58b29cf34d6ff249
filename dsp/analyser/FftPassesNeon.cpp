// The staged FFT's passes on aarch64: the loops are in FftPassesAarch64.S
// (NEON, four butterflies per step, fused multiply-add in the twiddle
// products: each complex product four instructions instead of six, the
// results differing from the other targets' only by rounding); here the
// pointers they walk. A loop never crosses the padding between two quarters
// of an array, so each call covers the butterflies whose outputs fall in one
// quarter.
#include "dsp/analyser/FftPasses.h"

#if defined(__aarch64__)

#include "dsp/FusedMultiplyAdd.h"
#include "dsp/analyser/FftPassArgs.h"

namespace veltra {

// The loops fuse their twiddle products, as the target's arithmetic does.
static_assert(kFusedSteps);

extern "C" {
void analyserNeonFirstPass(const FftPassArgs* args) noexcept;
void analyserNeonMiddlePass4(const FftPassArgs* args) noexcept;
void analyserNeonMiddlePass16(const FftPassArgs* args) noexcept;
void analyserNeonMiddlePass64(const FftPassArgs* args) noexcept;
void analyserNeonMiddlePass256(const FftPassArgs* args) noexcept;
void analyserNeonLastPass(const FftPassArgs* args) noexcept;
}

namespace stagedfft::passes {
namespace {

constexpr int kStep = 4;  // butterflies per step of the loops

}  // namespace

void first(const Frame& frame, const double* table, double* outR, double* outI, int begin, int end) noexcept {
    // Butterfly p writes 4p .. 4p + 3: a quarter of outputs per 256.
    constexpr int kPerQuarter = kQuarter / 4;
    for (int p = begin; p < end; p += kPerQuarter) {
        FftPassArgs args;
        for (int j = 0; j < 4; ++j) {
            args.in[j] = frame.quarter[j] + p;
            args.in[4 + j] = frame.rightQuarter[j] + p;
        }
        args.out[0] = outR + slot(4 * p);
        args.out[1] = outI + slot(4 * p);
        args.table = table + firstPassEntry(p, 0);
        args.count = kPerQuarter / kStep;
        analyserNeonFirstPass(&args);
    }
}

void middle(int pass, const double* twiddles, const double* inR, const double* inI, double* outR, double* outI,
            int begin, int end) noexcept {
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
                args.in[j] = inR + slot(j * kQuarter);
                args.in[4 + j] = inI + slot(j * kQuarter);
                args.out[j] = outR + j * s;
                args.out[4 + j] = outI + j * s;
            }
            args.count = s / kStep;
            analyserNeonLastPass(&args);
            if (++group == quarterStart + groupsPerQuarter) continue;
        }
        for (int j = 0; j < 4; ++j) {
            args.in[j] = inR + slot(s * group + j * kQuarter);
            args.in[4 + j] = inI + slot(s * group + j * kQuarter);
        }
        const int o = slot(4 * s * group);
        if (s <= 16) {
            args.out[0] = outR + o;
            args.out[1] = outI + o;
        } else {
            for (int j = 0; j < 4; ++j) {
                args.out[j] = outR + o + j * s;
                args.out[4 + j] = outI + o + j * s;
            }
        }
        args.table = twiddles + 6 * group;
        args.count = quarterStart + groupsPerQuarter - group;
        switch (pass) {
            case 1: analyserNeonMiddlePass4(&args); break;
            case 2: analyserNeonMiddlePass16(&args); break;
            case 3: analyserNeonMiddlePass64(&args); break;
            default: analyserNeonMiddlePass256(&args); break;
        }
    }
}

void last(const double* inR, const double* inI, double* outR, double* outI, int begin, int end) noexcept {
    FftPassArgs args;
    for (int j = 0; j < 4; ++j) {
        args.in[j] = inR + slot(begin + j * kQuarter);
        args.in[4 + j] = inI + slot(begin + j * kQuarter);
        args.out[j] = outR + slot(begin + j * kQuarter);
        args.out[4 + j] = outI + slot(begin + j * kQuarter);
    }
    args.count = (end - begin) / kStep;
    analyserNeonLastPass(&args);
}

}  // namespace stagedfft::passes

}  // namespace veltra

#endif
