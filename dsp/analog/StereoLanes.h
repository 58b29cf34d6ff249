// Two double-precision lanes, left and right, as one vector: SSE2 on x86_64,
// NEON on aarch64, pairs of scalar operations on 32-bit ARM. Lane arithmetic
// is plain IEEE multiply and add (contraction is off), so a lane gives the
// same bits as the scalar code. Only for locals: the type wants 16-byte
// alignment, which heap objects do not get on armhf, so memory is always
// reached through the 8-byte-aligned load and store below.
#pragma once

#include <cstring>

typedef double StereoLanes __attribute__((vector_size(16)));

inline StereoLanes splatLanes(double value) noexcept {
    const StereoLanes v = {value, value};
    return v;
}

inline StereoLanes loadLanes(const double* from) noexcept {
    StereoLanes v;
    std::memcpy(&v, from, sizeof v);
    return v;
}

inline void storeLanes(double* to, StereoLanes v) noexcept { std::memcpy(to, &v, sizeof v); }
