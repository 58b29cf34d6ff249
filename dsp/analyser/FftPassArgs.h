// What the staged FFT's assembly loops (FftPassesAarch64.S, FftPassesVfp.S)
// are given: the streams they walk, as one record so that a loop needs only
// one argument. Each assembly file reads the fields at their offsets for its
// target (8-byte pointers on aarch64, 4-byte on 32-bit ARM); the meaning of
// the streams is written beside each loop.
#pragma once

namespace veltra {

extern "C" {

struct FftPassArgs {
    const double* in[8];
    double* out[8];
    const double* table;
    long count;
};

}

}  // namespace veltra
