// The staged FFT's passes on two-double vectors (DoublePair): the butterflies
// run two consecutive indices at a time over split real and imaginary arrays.
// The x86_64 build's transform, and any target's without one of its own.
#include "dsp/analyser/FftPasses.h"

#if !defined(__aarch64__) && !defined(__arm__)

#include "dsp/DoublePair.h"

namespace veltra {

namespace stagedfft::passes {
namespace {

using P = DoublePair;

// One radix-4 butterfly on two lanes: from a, b, c, d (at n in each of the
// four quarters) the four outputs before their twiddles,
// y0 = a + b + c + d, y1 = (a - c) - j(b - d), y2 = a - b + c - d,
// y3 = (a - c) + j(b - d).
struct Butterfly {
    P r0, i0, r1, i1, r2, i2, r3, i3;
};

inline Butterfly butterfly(P ar, P ai, P br, P bi, P cr, P ci, P dr, P di) noexcept {
    const P sumAcR = ar + cr, sumAcI = ai + ci;
    const P difAcR = ar - cr, difAcI = ai - ci;
    const P sumBdR = br + dr, sumBdI = bi + di;
    const P difBdR = br - dr, difBdI = bi - di;
    return {sumAcR + sumBdR, sumAcI + sumBdI, difAcR + difBdI, difAcI - difBdR,
            sumAcR - sumBdR, sumAcI - sumBdI, difAcR - difBdI, difAcI + difBdR};
}

inline Butterfly butterfly(const double* re, const double* im, int n) noexcept {
    return butterfly(P::load(re + n), P::load(im + n), P::load(re + n + kQuarterStride),
                     P::load(im + n + kQuarterStride), P::load(re + n + 2 * kQuarterStride),
                     P::load(im + n + 2 * kQuarterStride), P::load(re + n + 3 * kQuarterStride),
                     P::load(im + n + 3 * kQuarterStride));
}

// (xr + j xi)(wr + j wi), in place.
inline void rotate(P& xr, P& xi, P wr, P wi) noexcept {
    const P r = xr * wr - xi * wi;
    xi = xr * wi + xi * wr;
    xr = r;
}

// The four outputs of a butterfly, step apart, both lanes together.
inline void store(const Butterfly& y, double* r, double* i, int step) noexcept {
    y.r0.store(r);
    y.i0.store(i);
    y.r1.store(r + step);
    y.i1.store(i + step);
    y.r2.store(r + 2 * step);
    y.i2.store(i + 2 * step);
    y.r3.store(r + 3 * step);
    y.i3.store(i + 3 * step);
}

// Middle pass with stride s, known at compile time so that the addresses are
// (pass 1: the two vector butterflies of a group unrolled).
template <int s>
void middleGroups(const double* tw, const double* inR, const double* inI, double* outR, double* outI,
                  int firstGroup, int endGroup) noexcept {
    for (int p = firstGroup; p < endGroup; ++p) {
        const double* w = tw + 6 * p;
        const P w1r = P::splat(w[0]), w1i = P::splat(w[1]);
        const P w2r = P::splat(w[2]), w2i = P::splat(w[3]);
        const P w3r = P::splat(w[4]), w3i = P::splat(w[5]);
        // The group's 4s outputs lie within one quarter.
        double* r = outR + slot(4 * s * p);
        double* i = outI + slot(4 * s * p);
        if (p == 0 && s >= 64) {
            // Twiddles all 1.
            for (int q = 0; q < s; q += 2) store(butterfly(inR, inI, q), r + q, i + q, s);
            continue;
        }
        for (int q = 0; q < s; q += 2) {
            Butterfly y = butterfly(inR, inI, s * p + q);
            rotate(y.r1, y.i1, w1r, w1i);
            rotate(y.r2, y.i2, w2r, w2i);
            rotate(y.r3, y.i3, w3r, w3i);
            store(y, r + q, i + q, s);
        }
    }
}

}  // namespace

// The two lanes are neighbouring groups p and p + 1, with twiddles of their
// own. The outputs of group p go to 4p .. 4p + 3, so each lane is stored on
// its own (interleaving the lanes first costs a shuffle per vector instead,
// no less).
void first(const Frame& frame, const double* table, double* outR, double* outI, int begin, int end) noexcept {
    for (int p = begin; p < end; p += 2) {
        const double* t = table + firstPassEntry(p, 0);
        const P v0 = P::load(t), v1 = P::load(t + 2), v2 = P::load(t + 4), v3 = P::load(t + 6);
        Butterfly y = butterfly(
            P::load(frame.quarter[0] + p) * v0, P::load(frame.rightQuarter[0] + p) * v0,
            P::load(frame.quarter[1] + p) * v1, P::load(frame.rightQuarter[1] + p) * v1,
            P::load(frame.quarter[2] + p) * v2, P::load(frame.rightQuarter[2] + p) * v2,
            P::load(frame.quarter[3] + p) * v3, P::load(frame.rightQuarter[3] + p) * v3);
        rotate(y.r1, y.i1, P::load(t + 8), P::load(t + 10));
        rotate(y.r2, y.i2, P::load(t + 12), P::load(t + 14));
        rotate(y.r3, y.i3, P::load(t + 16), P::load(t + 18));
        double* r = outR + slot(4 * p);
        double* i = outI + slot(4 * p);
        y.r0.storeLanes(r, r + 4);
        y.r1.storeLanes(r + 1, r + 5);
        y.r2.storeLanes(r + 2, r + 6);
        y.r3.storeLanes(r + 3, r + 7);
        y.i0.storeLanes(i, i + 4);
        y.i1.storeLanes(i + 1, i + 5);
        y.i2.storeLanes(i + 2, i + 6);
        y.i3.storeLanes(i + 3, i + 7);
    }
}

// Group p shares one set of twiddles across its s consecutive inputs, which
// the lanes walk two at a time.
void middle(int pass, const double* twiddles, const double* inR, const double* inI, double* outR, double* outI,
            int begin, int end) noexcept {
    const int log2Stride = 2 * pass;
    const int first = begin >> log2Stride;
    const int last = end >> log2Stride;
    switch (pass) {
        case 1: return middleGroups<4>(twiddles, inR, inI, outR, outI, first, last);
        case 2: return middleGroups<16>(twiddles, inR, inI, outR, outI, first, last);
        case 3: return middleGroups<64>(twiddles, inR, inI, outR, outI, first, last);
        default: return middleGroups<256>(twiddles, inR, inI, outR, outI, first, last);
    }
}

void last(const double* inR, const double* inI, double* outR, double* outI, int begin, int end) noexcept {
    for (int q = begin; q < end; q += 2) {
        const Butterfly y = butterfly(inR, inI, q);
        store(y, outR + q, outI + q, kQuarterStride);
    }
}

}  // namespace stagedfft::passes

}  // namespace veltra

#endif
