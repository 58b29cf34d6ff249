// The biquad kernel's layout for x86_64 (included by StereoBiquadKernel.h).
//
// Left and right share one SSE2 register. The sections of a pass (up to four)
// keep coefficients and state in registers over the whole run, and each
// frame goes through all of them before the next: four independent
// recursions in flight hide the latency of each one. (Holding a run of frames
// in registers and taking the sections one after the other, the layout of the
// ARM targets, measured a fifth slower here: one recursion at a time, and
// only 16 registers.) The baseline has no fused multiply-add, so every
// product and sum is rounded, as biquadStep's plain form.
#pragma once

#include <emmintrin.h>

namespace veltra {

// The step below rounds every product and sum, as biquadStep does here.
static_assert(!kFusedSteps);

// The entry points over the float channels are the composed ones. The
// Digital section sends its transitions through them rather than its own
// double buffer: one band gliding measured 380.4 instructions per frame
// against 389.0, four 470.5 against 479.0, a Low Cut crossfade 396.0
// against 397.7.
#define VELTRA_KERNEL_CHANNEL_CHAINS 0
// A crossfading cut ahead of the chain over the channels: the composed form.
#define VELTRA_KERNEL_CUT_FADE 0

namespace biquadkernel {

inline constexpr bool kChannelTransitionsPay = true;

// The SSE2 registers by their own type, as in the other layouts: loading and
// storing the frames unpacks and converts lanes, which DoublePair does not
// offer.
struct SplatCoefficients {
    __m128d b0, b1, b2, a1, a2;
};

VELTRA_KERNEL_INLINE SplatCoefficients splat(const BiquadCoefficients& c) noexcept {
    return {_mm_set1_pd(c.b0), _mm_set1_pd(c.b1), _mm_set1_pd(c.b2), _mm_set1_pd(c.a1), _mm_set1_pd(c.a2)};
}

VELTRA_KERNEL_INLINE __m128d step(const SplatCoefficients& c, __m128d& s1, __m128d& s2, __m128d x) noexcept {
    const __m128d y = _mm_add_pd(_mm_mul_pd(c.b0, x), s1);
    s1 = _mm_sub_pd(_mm_add_pd(s2, _mm_mul_pd(c.b1, x)), _mm_mul_pd(c.a1, y));
    s2 = _mm_sub_pd(_mm_mul_pd(c.b2, x), _mm_mul_pd(c.a2, y));
    return y;
}

// K sections with coefficients and state in registers over the frames
// [from, to) in memory, each frame through all of them; `beforeFrame` runs
// before each frame (a ramp adds its steps there).
template <std::size_t K, typename BeforeFrame>
VELTRA_KERNEL_INLINE void runFramesThrough(SplatCoefficients (&c)[K], __m128d (&s1)[K], __m128d (&s2)[K],
                                           const double* in, double* out, double* copy, int from, int to,
                                           BeforeFrame beforeFrame) noexcept {
    for (int n = from; n < to; ++n) {
        beforeFrame(c[0]);
        __m128d x = _mm_loadu_pd(in + 2 * n);
        if (copy != nullptr) _mm_storeu_pd(copy + 2 * n, x);
        for (std::size_t k = 0; k < K; ++k) x = step(c[k], s1[k], s2[k], x);
        _mm_storeu_pd(out + 2 * n, x);
    }
}

inline constexpr auto kNothingBeforeFrame = [](SplatCoefficients&) noexcept {};

template <int K, typename Sections>
VELTRA_KERNEL_FUNCTION void runGroup(Sections sections, const double* in, double* out, int frames) noexcept {
    constexpr auto kSections = static_cast<std::size_t>(K);
    SplatCoefficients c[kSections];
    __m128d s1[kSections], s2[kSections];
    for (int k = 0; k < K; ++k) {
        c[k] = splat(sections.coefficients(k));
        s1[k] = _mm_loadu_pd(sections.s1(k));
        s2[k] = _mm_loadu_pd(sections.s2(k));
    }
    runFramesThrough(c, s1, s2, in, out, sections.inputCopy(), 0, frames, kNothingBeforeFrame);
    for (int k = 0; k < K; ++k) {
        _mm_storeu_pd(sections.s1(k), s1[k]);
        _mm_storeu_pd(sections.s2(k), s2[k]);
    }
}

VELTRA_KERNEL_FUNCTION inline void runRamp(const RampingSlot& ramp, double* frames, int count) noexcept {
    SplatCoefficients c[1] = {splat(*ramp.interpolated)};
    const SplatCoefficients d = splat(*ramp.steps);
    __m128d s1[1] = {_mm_loadu_pd(ramp.section.s1)}, s2[1] = {_mm_loadu_pd(ramp.section.s2)};
    const RampPlan plan = rampPlan(*ramp.framesLeft, count);
    runFramesThrough(c, s1, s2, frames, frames, nullptr, 0, plan.adding, [&](SplatCoefficients& r) noexcept {
        r.b0 = _mm_add_pd(r.b0, d.b0);
        r.b1 = _mm_add_pd(r.b1, d.b1);
        r.b2 = _mm_add_pd(r.b2, d.b2);
        r.a1 = _mm_add_pd(r.a1, d.a1);
        r.a2 = _mm_add_pd(r.a2, d.a2);
    });
    if (plan.lands) c[0] = splat(*ramp.target);
    runFramesThrough(c, s1, s2, frames, frames, nullptr, plan.adding, count, kNothingBeforeFrame);
    _mm_storeu_pd(ramp.section.s1, s1[0]);
    _mm_storeu_pd(ramp.section.s2, s2[0]);
    *ramp.interpolated = {_mm_cvtsd_f64(c[0].b0), _mm_cvtsd_f64(c[0].b1), _mm_cvtsd_f64(c[0].b2),
                          _mm_cvtsd_f64(c[0].a1), _mm_cvtsd_f64(c[0].a2)};
    *ramp.framesLeft = plan.leftAfter;
}

inline void loadFinite(const float* left, const float* right, int frames, double* out) noexcept {
    const __m128 largest = _mm_set1_ps(3.40282347e+38f);
    const __m128 magnitude = _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff));
    int n = 0;
    for (; n + 4 <= frames; n += 4) {
        // |x| <= FLT_MAX is false for NaN and infinity: those lanes become +0.
        __m128 l = _mm_loadu_ps(left + n), r = _mm_loadu_ps(right + n);
        l = _mm_and_ps(l, _mm_cmple_ps(_mm_and_ps(l, magnitude), largest));
        r = _mm_and_ps(r, _mm_cmple_ps(_mm_and_ps(r, magnitude), largest));
        const __m128d l01 = _mm_cvtps_pd(l), l23 = _mm_cvtps_pd(_mm_movehl_ps(l, l));
        const __m128d r01 = _mm_cvtps_pd(r), r23 = _mm_cvtps_pd(_mm_movehl_ps(r, r));
        _mm_storeu_pd(out + 2 * n, _mm_unpacklo_pd(l01, r01));
        _mm_storeu_pd(out + 2 * n + 2, _mm_unpackhi_pd(l01, r01));
        _mm_storeu_pd(out + 2 * n + 4, _mm_unpacklo_pd(l23, r23));
        _mm_storeu_pd(out + 2 * n + 6, _mm_unpackhi_pd(l23, r23));
    }
    // The remainder only when there is one: with a count it can see (a whole
    // ramp's frames), the compiler then drops the loop rather than warn about
    // its iterations.
    if ((frames & 3) != 0) loadFiniteTail(left, right, n, frames, out);
}

inline void storeRounded(const double* in, int frames, float* left, float* right) noexcept {
    int n = 0;
    for (; n + 4 <= frames; n += 4) {
        const __m128d f0 = _mm_loadu_pd(in + 2 * n), f1 = _mm_loadu_pd(in + 2 * n + 2);
        const __m128d f2 = _mm_loadu_pd(in + 2 * n + 4), f3 = _mm_loadu_pd(in + 2 * n + 6);
        const __m128 l = _mm_movelh_ps(_mm_cvtpd_ps(_mm_unpacklo_pd(f0, f1)), _mm_cvtpd_ps(_mm_unpacklo_pd(f2, f3)));
        const __m128 r = _mm_movelh_ps(_mm_cvtpd_ps(_mm_unpackhi_pd(f0, f1)), _mm_cvtpd_ps(_mm_unpackhi_pd(f2, f3)));
        _mm_storeu_ps(left + n, l);
        _mm_storeu_ps(right + n, r);
    }
    if ((frames & 3) != 0) storeRoundedTail(in, n, frames, left, right);
}

}  // namespace biquadkernel

}  // namespace veltra
