// The raised-cosine weight of the old cascade during a cut crossfade,
// 0.5 - 0.5 cos(pi counter / length), without a call to the math library:
// it is needed once per frame while a fade runs.
//
// The weight is sin^2(theta) with theta = counter * delta, delta =
// (pi / 2) / length. Every 16th counter (and at counter = length) sine and
// cosine come from their Taylor series, on [0, pi / 4] only (the upper half
// by symmetry, counted in whole frames from the end, so the first frame of a
// fade has exactly weight 1); in between, each frame turns the previous
// frame's pair by -delta, two multiplications and an addition per value.
// The weight of a counter is worked out from the anchor above it in the
// same steps whether the frames come one at a time or in a run, so the
// weights do not depend on how the frames are split into runs; they stay
// within 1e-14 of the formula. Each step is the target's multiplyAdd
// (dsp/FusedMultiplyAdd.h), as the filters' steps are.
#pragma once

#include <cmath>
#include <cstdint>
#include <numbers>

#include "dsp/FusedMultiplyAdd.h"

namespace veltra {

namespace crossfadeweight {

inline constexpr std::int32_t kAnchorSpacing = 16;

struct SineCosine {
    double sine;
    double cosine;
};

// theta in [0, pi / 4]: both series to the 16th power of theta, exact to
// about 1e-17 there.
inline SineCosine sineCosine(double theta) noexcept {
    const double z = theta * theta;
    double s = -1.0 / 1307674368000.0;
    s = multiplyAdd(s, z, 1.0 / 6227020800.0);
    s = multiplyAdd(s, z, -1.0 / 39916800.0);
    s = multiplyAdd(s, z, 1.0 / 362880.0);
    s = multiplyAdd(s, z, -1.0 / 5040.0);
    s = multiplyAdd(s, z, 1.0 / 120.0);
    s = multiplyAdd(s, z, -1.0 / 6.0);
    s = multiplyAdd(s, z, 1.0);
    double c = 1.0 / 20922789888000.0;
    c = multiplyAdd(c, z, -1.0 / 87178291200.0);
    c = multiplyAdd(c, z, 1.0 / 479001600.0);
    c = multiplyAdd(c, z, -1.0 / 3628800.0);
    c = multiplyAdd(c, z, 1.0 / 40320.0);
    c = multiplyAdd(c, z, -1.0 / 720.0);
    c = multiplyAdd(c, z, 1.0 / 24.0);
    c = multiplyAdd(c, z, -0.5);
    c = multiplyAdd(c, z, 1.0);
    return {theta * s, c};
}

// Sine and cosine of counter * delta at an anchor counter.
inline SineCosine atAnchor(std::int32_t anchor, std::int32_t length, double delta) noexcept {
    if (2 * anchor > length) {
        const SineCosine mirrored = sineCosine(static_cast<double>(length - anchor) * delta);
        return {mirrored.cosine, mirrored.sine};
    }
    return sineCosine(static_cast<double>(anchor) * delta);
}

// One frame on: the angle less delta.
inline SineCosine turned(const SineCosine& v, const SineCosine& by) noexcept {
    return {multiplyAdd(v.sine, by.cosine, -(v.cosine * by.sine)), multiplyAdd(v.cosine, by.cosine, v.sine * by.sine)};
}

}  // namespace crossfadeweight

// What a fade of `length` frames keeps for its whole run: one frame's angle,
// delta, and its sine and cosine, worked out once rather than per run.
struct CutCrossfadeShape {
    std::int32_t length = 1;
    double delta = std::numbers::pi / 2.0;
    crossfadeweight::SineCosine step = {1.0, 0.0};
};

inline CutCrossfadeShape cutCrossfadeShape(std::int32_t length) noexcept {
    const double delta = std::numbers::pi / 2.0 / static_cast<double>(length);
    // delta <= pi / 4 wherever a frame is turned (length >= 2)
    return {length, delta, crossfadeweight::sineCosine(delta)};
}

// use(n, w) with w the weight at counter - n, for n < count in order
// (counter - n >= 1).
template <typename Use>
inline void forEachCutCrossfadeWeight(std::int32_t counter, const CutCrossfadeShape& shape, int count,
                                      Use&& use) noexcept {
    using namespace crossfadeweight;
    const std::int32_t length = shape.length;
    const double delta = shape.delta;
    const SineCosine step = shape.step;
    int n = 0;
    while (n < count) {
        // The first frame and every counter on an anchor: from the anchor at
        // or above c.
        const std::int32_t c = counter - n;
        std::int32_t anchor = (c + kAnchorSpacing - 1) / kAnchorSpacing * kAnchorSpacing;
        if (anchor > length) anchor = length;
        SineCosine v = atAnchor(anchor, length, delta);
        for (std::int32_t k = anchor; k > c; --k) v = turned(v, step);
        use(n++, v.sine * v.sine);
        // Then one turn a frame up to the next counter on an anchor, two
        // frames a turn of the loop (one frame's pair in the registers the
        // other's came in, with no move between them).
        const std::int32_t toNextAnchor = (c - 1) % kAnchorSpacing;
        const int end = count - n < toNextAnchor ? count : n + toNextAnchor;
        for (; n + 1 < end; n += 2) {
            const SineCosine next = turned(v, step);
            use(n, next.sine * next.sine);
            v = turned(next, step);
            use(n + 1, v.sine * v.sine);
        }
        if (n < end) {
            v = turned(v, step);
            use(n, v.sine * v.sine);
            ++n;
        }
    }
}

// weights[n] = the weight at counter - n, for n < count (counter - n >= 1).
inline void cutCrossfadeWeights(std::int32_t counter, const CutCrossfadeShape& shape, int count,
                                double* weights) noexcept {
    forEachCutCrossfadeWeight(counter, shape, count, [weights](int n, double w) noexcept { weights[n] = w; });
}

inline void cutCrossfadeWeights(std::int32_t counter, std::int32_t length, int count, double* weights) noexcept {
    cutCrossfadeWeights(counter, cutCrossfadeShape(length), count, weights);
}

inline double cutCrossfadeWeight(std::int32_t counter, std::int32_t length) noexcept {
    double weight;
    cutCrossfadeWeights(counter, length, 1, &weight);
    return weight;
}

}  // namespace veltra
