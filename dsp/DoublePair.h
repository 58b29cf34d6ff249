// The DSP rooms' one two-double type (a stereo frame, two neighbouring bins or
// coefficients): an SSE2 register on x86_64, a NEON register on aarch64 and a
// plain pair elsewhere. Every operation works lane by lane with
// ordinary IEEE rounding, so a kernel written with it gives the same bits on
// every target, except mulAdd: the target's multiplyAdd lane by lane
// (dsp/FusedMultiplyAdd.h: fused on aarch64, a product and a sum elsewhere).
//
// Loads and stores take any address a double may have (heap blocks on armhf
// are only 8-byte aligned); the analyser places its large arrays on cache
// lines itself, where it matters for speed. (The biquad kernels' per-target
// layouts use their registers by lane and shuffle them, so they keep the
// registers' own types.)
//
//   load(p), store(p)        p[0], p[1]
//   fromFloats(p)            two floats widened
//   storeLanes(low, high)    each lane to its own address
//   swapped(a)               (a1, a0)
//   mulAdd(a, b, c)          a * b + c
#pragma once

#include "dsp/FusedMultiplyAdd.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#elif defined(__aarch64__)
#include <arm_neon.h>
#endif

namespace veltra {

#if defined(__SSE2__)
struct DoublePair {
    __m128d v;
    static DoublePair load(const double* p) noexcept { return {_mm_loadu_pd(p)}; }
    static DoublePair splat(double x) noexcept { return {_mm_set1_pd(x)}; }
    static DoublePair fromFloats(const float* p) noexcept {
        return {_mm_cvtps_pd(_mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p))))};
    }
    void store(double* p) const noexcept { _mm_storeu_pd(p, v); }
    void storeLanes(double* low, double* high) const noexcept {
        _mm_storel_pd(low, v);
        _mm_storeh_pd(high, v);
    }
    friend DoublePair swapped(DoublePair a) noexcept { return {_mm_shuffle_pd(a.v, a.v, 1)}; }
    friend DoublePair operator+(DoublePair a, DoublePair b) noexcept { return {_mm_add_pd(a.v, b.v)}; }
    friend DoublePair operator-(DoublePair a, DoublePair b) noexcept { return {_mm_sub_pd(a.v, b.v)}; }
    friend DoublePair operator*(DoublePair a, DoublePair b) noexcept { return {_mm_mul_pd(a.v, b.v)}; }
    friend DoublePair operator/(DoublePair a, DoublePair b) noexcept { return {_mm_div_pd(a.v, b.v)}; }
    friend DoublePair mulAdd(DoublePair a, DoublePair b, DoublePair c) noexcept {
        static_assert(!kFusedSteps, "SSE2 has no fused multiply-add");
        return a * b + c;
    }
    double low() const noexcept { return _mm_cvtsd_f64(v); }
    double high() const noexcept { return _mm_cvtsd_f64(_mm_unpackhi_pd(v, v)); }
};
#elif defined(__aarch64__)
struct DoublePair {
    float64x2_t v;
    static DoublePair load(const double* p) noexcept { return {vld1q_f64(p)}; }
    static DoublePair splat(double x) noexcept { return {vdupq_n_f64(x)}; }
    static DoublePair fromFloats(const float* p) noexcept { return {vcvt_f64_f32(vld1_f32(p))}; }
    void store(double* p) const noexcept { vst1q_f64(p, v); }
    void storeLanes(double* low, double* high) const noexcept {
        vst1q_lane_f64(low, v, 0);
        vst1q_lane_f64(high, v, 1);
    }
    friend DoublePair swapped(DoublePair a) noexcept { return {vextq_f64(a.v, a.v, 1)}; }
    friend DoublePair operator+(DoublePair a, DoublePair b) noexcept { return {vaddq_f64(a.v, b.v)}; }
    friend DoublePair operator-(DoublePair a, DoublePair b) noexcept { return {vsubq_f64(a.v, b.v)}; }
    friend DoublePair operator*(DoublePair a, DoublePair b) noexcept { return {vmulq_f64(a.v, b.v)}; }
    friend DoublePair operator/(DoublePair a, DoublePair b) noexcept { return {vdivq_f64(a.v, b.v)}; }
    friend DoublePair mulAdd(DoublePair a, DoublePair b, DoublePair c) noexcept {
#if VELTRA_FUSED_STEPS
        return {vfmaq_f64(c.v, a.v, b.v)};
#else
        return a * b + c;
#endif
    }
    double low() const noexcept { return vgetq_lane_f64(v, 0); }
    double high() const noexcept { return vgetq_lane_f64(v, 1); }
};
#else
struct DoublePair {
    double l, h;
    static DoublePair load(const double* p) noexcept { return {p[0], p[1]}; }
    static DoublePair splat(double x) noexcept { return {x, x}; }
    static DoublePair fromFloats(const float* p) noexcept {
        return {static_cast<double>(p[0]), static_cast<double>(p[1])};
    }
    void store(double* p) const noexcept {
        p[0] = l;
        p[1] = h;
    }
    void storeLanes(double* low, double* high) const noexcept {
        *low = l;
        *high = h;
    }
    friend DoublePair swapped(DoublePair a) noexcept { return {a.h, a.l}; }
    friend DoublePair operator+(DoublePair a, DoublePair b) noexcept { return {a.l + b.l, a.h + b.h}; }
    friend DoublePair operator-(DoublePair a, DoublePair b) noexcept { return {a.l - b.l, a.h - b.h}; }
    friend DoublePair operator*(DoublePair a, DoublePair b) noexcept { return {a.l * b.l, a.h * b.h}; }
    friend DoublePair operator/(DoublePair a, DoublePair b) noexcept { return {a.l / b.l, a.h / b.h}; }
    friend DoublePair mulAdd(DoublePair a, DoublePair b, DoublePair c) noexcept {
        return {multiplyAdd(a.l, b.l, c.l), multiplyAdd(a.h, b.h, c.h)};
    }
    double low() const noexcept { return l; }
    double high() const noexcept { return h; }
};
#endif

}  // namespace veltra
