// Runs chains of second-order sections over both channels at once: left and
// right are the two lanes of one vector (SSE2 on x86_64, NEON on aarch64,
// scalar pairs on 32-bit ARM). Each lane does exactly the scalar arithmetic
// of the transposed direct form II (contraction is off), so the results are
// the bits a frame-by-frame scalar loop would give.
#pragma once

#include <cstddef>
#include <cstring>

#include "dsp/digital/Biquad.h"

typedef double ChannelPair __attribute__((vector_size(16)));

inline ChannelPair splatPair(double value) noexcept {
    const ChannelPair v = {value, value};
    return v;
}

// Memory is reached through memcpy: heap objects are only 8-byte aligned on
// armhf, the vector type wants 16.
inline ChannelPair loadPair(const double* from) noexcept {
    ChannelPair v;
    std::memcpy(&v, from, sizeof v);
    return v;
}

inline void storePair(double* to, ChannelPair v) noexcept { std::memcpy(to, &v, sizeof v); }

// One section of a chain: its coefficients and its [left, right] state.
struct SectionSlot {
    const BiquadCoefficients* coefficients = nullptr;
    double* s1 = nullptr;
    double* s2 = nullptr;
};

inline SectionSlot slotOf(BiquadSection& section) noexcept {
    return {&section.coefficients, section.s1, section.s2};
}

// y = b0 x + s1; s1 = s2 + b1 x - a1 y; s2 = b2 x - a2 y (old s2 in the first).
inline ChannelPair stepSection(ChannelPair b0, ChannelPair b1, ChannelPair b2, ChannelPair a1,
                               ChannelPair a2, ChannelPair& s1, ChannelPair& s2,
                               ChannelPair x) noexcept {
    const ChannelPair y = b0 * x + s1;
    s1 = s2 + b1 * x - a1 * y;
    s2 = b2 * x - a2 * y;
    return y;
}

// Up to four sections with coefficients and state held in registers over the
// whole run of frames. frames holds frameCount interleaved [left, right]
// pairs, filtered in place.
template <std::size_t N>
inline void runSectionGroup(const SectionSlot* slots, double* frames, int frameCount) noexcept {
    ChannelPair b0[N], b1[N], b2[N], a1[N], a2[N], s1[N], s2[N];
    for (std::size_t i = 0; i < N; ++i) {
        const BiquadCoefficients& c = *slots[i].coefficients;
        b0[i] = splatPair(c.b0);
        b1[i] = splatPair(c.b1);
        b2[i] = splatPair(c.b2);
        a1[i] = splatPair(c.a1);
        a2[i] = splatPair(c.a2);
        s1[i] = loadPair(slots[i].s1);
        s2[i] = loadPair(slots[i].s2);
    }
    for (int n = 0; n < frameCount; ++n) {
        ChannelPair x = loadPair(frames + 2 * n);
        for (std::size_t i = 0; i < N; ++i) {
            x = stepSection(b0[i], b1[i], b2[i], a1[i], a2[i], s1[i], s2[i], x);
        }
        storePair(frames + 2 * n, x);
    }
    for (std::size_t i = 0; i < N; ++i) {
        storePair(slots[i].s1, s1[i]);
        storePair(slots[i].s2, s2[i]);
    }
}

// The chain slots[0 .. count - 1] in order, four sections per pass over the
// frames: enough independent work per frame to hide the latency of each
// section's recursion.
inline void runSectionChain(const SectionSlot* slots, int count, double* frames,
                            int frameCount) noexcept {
    while (count >= 4) {
        runSectionGroup<4>(slots, frames, frameCount);
        slots += 4;
        count -= 4;
    }
    switch (count) {
    case 3: runSectionGroup<3>(slots, frames, frameCount); break;
    case 2: runSectionGroup<2>(slots, frames, frameCount); break;
    case 1: runSectionGroup<1>(slots, frames, frameCount); break;
    default: break;
    }
}
