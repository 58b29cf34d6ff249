// The passes of the staged FFT (StagedFft.h), one implementation per kind of
// processor: FftPassesPairs.cpp (two-double vectors: SSE2 and anything
// without a better one), FftPassesNeon.cpp with FftPassesAarch64.S (aarch64,
// with fused multiply-add) and FftPassesVfp.cpp with FftPassesVfp.S and
// FftPassesVfpD32.S (32-bit ARM). Exactly one of them is compiled into a
// build.
//
// Each runs the butterflies [begin, end) of its pass (0 to 1024), reading
// in / inImag and writing out / outImag, arrays in the layout of StagedFft.h
// (inImag and outImag are unused when complex values are pairs).
#pragma once

#include "dsp/analyser/StagedFft.h"

namespace veltra {

namespace stagedfft::passes {

// Pass 0 (stride 1): the window applied on the way in; table as in StagedFft.h.
void first(const Frame& frame, const double* table, double* out, double* outImag, int begin, int end) noexcept;

// Passes 1 to 4 (stride 4^pass): the twiddles of the pass's groups, six
// doubles per group. begin and end are multiples of the stride.
void middle(int pass, const double* twiddles, const double* in, const double* inImag, double* out, double* outImag,
            int begin, int end) noexcept;

// Pass 5 (stride 1024): one group, every twiddle 1.
void last(const double* in, const double* inImag, double* out, double* outImag, int begin, int end) noexcept;

}  // namespace stagedfft::passes

}  // namespace veltra
