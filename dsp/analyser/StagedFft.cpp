#include "dsp/analyser/StagedFft.h"

#include "dsp/analyser/DoublePair.h"

namespace stagedfft {
namespace {

constexpr int kQuarter = kLength / 4;
constexpr int kPassCount = 6;
constexpr int kRunPadding = 8;
constexpr int kButterfliesPerUnit = kQuarter / 2;

int groupCount(int pass) noexcept { return kQuarter >> (2 * pass); }
int stride(int pass) noexcept { return 1 << (2 * pass); }

// A pass's six runs of twiddles are this far apart.
int twiddleRun(int pass) noexcept { return groupCount(pass) + kRunPadding; }

int twiddleOffset(int pass) noexcept {
    int offset = 0;
    for (int earlier = 0; earlier < pass; ++earlier) offset += 6 * twiddleRun(earlier);
    return offset;
}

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

// Pass 0 (stride 1), windowing the frame on the way in: the two lanes are
// neighbouring groups p and p + 1, with twiddles of their own. The outputs of
// group p go to 4p .. 4p + 3, so each lane is stored on its own (interleaving
// the lanes first costs a shuffle per vector instead, no less).
void firstPass(const Frame& frame, const double* window, double* outR, double* outI, const double* tw, int begin,
               int end) noexcept {
    const int m = twiddleRun(0);
    const double* w0 = window;
    const double* w1 = w0 + kQuarterStride;
    const double* w2 = w1 + kQuarterStride;
    const double* w3 = w2 + kQuarterStride;
    for (int p = begin; p < end; p += 2) {
        const P v0 = P::load(w0 + p), v1 = P::load(w1 + p), v2 = P::load(w2 + p), v3 = P::load(w3 + p);
        Butterfly y = butterfly(P::load(frame.real[0] + p) * v0, P::load(frame.imag[0] + p) * v0,
                                P::load(frame.real[1] + p) * v1, P::load(frame.imag[1] + p) * v1,
                                P::load(frame.real[2] + p) * v2, P::load(frame.imag[2] + p) * v2,
                                P::load(frame.real[3] + p) * v3, P::load(frame.imag[3] + p) * v3);
        rotate(y.r1, y.i1, P::load(tw + p), P::load(tw + m + p));
        rotate(y.r2, y.i2, P::load(tw + 2 * m + p), P::load(tw + 3 * m + p));
        rotate(y.r3, y.i3, P::load(tw + 4 * m + p), P::load(tw + 5 * m + p));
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

// Passes 1 to 4 (stride s = 4 to 256): group p shares one set of twiddles
// across its s consecutive inputs, which the lanes walk two at a time.
// kStride: the stride when known at compile time (pass 1: the two vector
// butterflies of a group unrolled), else 0.
template <int kStride>
void middlePass(int pass, const double* inR, const double* inI, double* outR, double* outI, const double* tw,
                int begin, int end) noexcept {
    const int m = twiddleRun(pass);
    const int s = kStride > 0 ? kStride : stride(pass);
    for (int p = begin; p < end; ++p) {
        const P w1r = P::splat(tw[p]), w1i = P::splat(tw[m + p]);
        const P w2r = P::splat(tw[2 * m + p]), w2i = P::splat(tw[3 * m + p]);
        const P w3r = P::splat(tw[4 * m + p]), w3i = P::splat(tw[5 * m + p]);
        // The group's 4s outputs lie within one quarter.
        double* r = outR + slot(4 * s * p);
        double* i = outI + slot(4 * s * p);
        for (int q = 0; q < s; q += 2) {
            Butterfly y = butterfly(inR, inI, s * p + q);
            rotate(y.r1, y.i1, w1r, w1i);
            rotate(y.r2, y.i2, w2r, w2i);
            rotate(y.r3, y.i3, w3r, w3i);
            store(y, r + q, i + q, s);
        }
    }
}

// Pass 5 (stride 1024): one group, every twiddle 1.
void lastPass(const double* inR, const double* inI, double* outR, double* outI, int begin, int end) noexcept {
    for (int q = begin; q < end; q += 2) {
        const Butterfly y = butterfly(inR, inI, q);
        store(y, outR + q, outI + q, kQuarterStride);
    }
}

}  // namespace

Workspace carve(double* storage) noexcept {
    return {storage,
            storage + kPaddedLength,
            storage + 2 * kPaddedLength,
            storage + 3 * kPaddedLength,
            storage + 4 * kPaddedLength,
            storage + 5 * kPaddedLength};
}

void prepare(const double* cosTable, const double* negSinTable, const double* window,
             const Workspace& work) noexcept {
    for (int n = 0; n < kLength; ++n) work.window[slot(n)] = window[n];
    double* twiddles = work.twiddles;
    for (int pass = 0; pass + 1 < kPassCount; ++pass) {
        const int m = groupCount(pass);
        const int run = twiddleRun(pass);
        const int s = stride(pass);
        double* tw = twiddles + twiddleOffset(pass);
        for (int p = 0; p < m; ++p) {
            for (int power = 1; power <= 3; ++power) {
                // Below 3072: W^k for k >= 2048 is -W^(k - 2048).
                const int k = power * s * p;
                const bool secondHalf = k >= kLength / 2;
                const int index = secondHalf ? k - kLength / 2 : k;
                const double re = secondHalf ? -cosTable[index] : cosTable[index];
                const double im = secondHalf ? -negSinTable[index] : negSinTable[index];
                tw[(2 * power - 2) * run + p] = re;
                tw[(2 * power - 1) * run + p] = im;
            }
        }
    }
}

void runUnit(int unit, const Frame& frame, const Workspace& work) noexcept {
    const int pass = unit / 2;
    const int half = unit % 2;
    // Pass 0 writes the scratch pair, then the passes alternate; with five
    // after it the spectrum lands in the spectrum pair.
    const bool toScratch = pass % 2 == 0;
    const double* inR = toScratch ? work.real : work.scratchReal;
    const double* inI = toScratch ? work.imag : work.scratchImag;
    double* outR = toScratch ? work.scratchReal : work.real;
    double* outI = toScratch ? work.scratchImag : work.imag;
    const int first = half * kButterfliesPerUnit;
    const int last = first + kButterfliesPerUnit;
    if (pass == 0) {
        firstPass(frame, work.window, outR, outI, work.twiddles, first, last);
    } else if (pass + 1 < kPassCount) {
        const int s = stride(pass);
        const double* tw = work.twiddles + twiddleOffset(pass);
        if (pass == 1)
            middlePass<4>(pass, inR, inI, outR, outI, tw, first / s, last / s);
        else
            middlePass<0>(pass, inR, inI, outR, outI, tw, first / s, last / s);
    } else {
        lastPass(inR, inI, outR, outI, first, last);
    }
}

}  // namespace stagedfft
