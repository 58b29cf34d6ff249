// ReferenceBiquads: the bare loop that benchmarks of our filter code compare
// with. It runs N double-precision transposed-direct-form-II sections in
// series on two float channels, in place, in the fastest plain form we know
// for x86_64: left and right as the two lanes of one vector (SSE2 on x86_64,
// NEON on aarch64, scalar pairs elsewhere), the sections taken four at a time
// with their coefficients and state in registers over each run of frames. It
// does the product's arithmetic (fused multiply-adds on aarch64, as the
// product's kernel; none elsewhere) and nothing else but the float/double
// conversions at the ends, so "ratio to reference" is the cost of everything
// else a processor does.
//
// Interface (header only, for benchmarks and tests):
//   ReferenceBiquads bank;
//   bank.setSections(coefficients, count);  // copies up to kMaxSections
//                                           // BiquadCoefficients in chain
//                                           // order and clears the state
//   bank.process(left, right, frameCount);  // filters in place; any count >= 0
//   bank.reset();                           // clears the state only
//   bank.sectionCount();
// Each lane computes y = b0 x + s1; s1 = (s2 + b1 x) - a1 y; s2 = b2 x - a2 y
// in that order (each line one fused multiply-add chain on aarch64), so for
// the same coefficients and input it gives the bits of the product's
// biquadStep run frame by frame.
#pragma once

#include <algorithm>
#include <cstddef>

#include "dsp/FusedMultiplyAdd.h"
#include "dsp/digital/Biquad.h"

#if defined(__x86_64__)
#include <emmintrin.h>
#elif defined(__aarch64__)
#include <arm_neon.h>
#endif

using namespace veltra;

namespace referencebiquads {

#if defined(__x86_64__)
struct Lanes {
    __m128d v;
    static Lanes splat(double x) { return {_mm_set1_pd(x)}; }
    static Lanes load(const double* p) { return {_mm_loadu_pd(p)}; }
    void store(double* p) const { _mm_storeu_pd(p, v); }
    friend Lanes operator+(Lanes a, Lanes b) { return {_mm_add_pd(a.v, b.v)}; }
    friend Lanes operator-(Lanes a, Lanes b) { return {_mm_sub_pd(a.v, b.v)}; }
    friend Lanes operator*(Lanes a, Lanes b) { return {_mm_mul_pd(a.v, b.v)}; }
};
#elif defined(__aarch64__)
struct Lanes {
    float64x2_t v;
    static Lanes splat(double x) { return {vdupq_n_f64(x)}; }
    static Lanes load(const double* p) { return {vld1q_f64(p)}; }
    void store(double* p) const { vst1q_f64(p, v); }
    friend Lanes operator+(Lanes a, Lanes b) { return {vaddq_f64(a.v, b.v)}; }
    friend Lanes operator-(Lanes a, Lanes b) { return {vsubq_f64(a.v, b.v)}; }
    friend Lanes operator*(Lanes a, Lanes b) { return {vmulq_f64(a.v, b.v)}; }
    // acc + a b and acc - a b, one rounding each.
    friend Lanes fusedAdd(Lanes acc, Lanes a, Lanes b) { return {vfmaq_f64(acc.v, a.v, b.v)}; }
    friend Lanes fusedSub(Lanes acc, Lanes a, Lanes b) { return {vfmsq_f64(acc.v, a.v, b.v)}; }
};
#else
struct Lanes {
    double l, r;
    static Lanes splat(double x) { return {x, x}; }
    static Lanes load(const double* p) { return {p[0], p[1]}; }
    void store(double* p) const { p[0] = l; p[1] = r; }
    friend Lanes operator+(Lanes a, Lanes b) { return {a.l + b.l, a.r + b.r}; }
    friend Lanes operator-(Lanes a, Lanes b) { return {a.l - b.l, a.r - b.r}; }
    friend Lanes operator*(Lanes a, Lanes b) { return {a.l * b.l, a.r * b.r}; }
};
#endif

}  // namespace referencebiquads

class ReferenceBiquads {
public:
    static constexpr int kMaxSections = 24;  // the Analog chain has 21

    void setSections(const BiquadCoefficients* coefficients, int count) {
        sections = std::clamp(count, 0, kMaxSections);
        std::copy(coefficients, coefficients + sections, this->coefficients);
        reset();
    }

    void reset() { std::fill(&state[0][0], &state[0][0] + kMaxSections * 4, 0.0); }

    int sectionCount() const { return sections; }

    void process(float* left, float* right, int frameCount) {
        for (int done = 0; done < frameCount; done += kRun) {
            const int frames = std::min(kRun, frameCount - done);
            alignas(16) double buffer[2 * kRun];
            for (int n = 0; n < frames; ++n) {
                buffer[2 * n] = static_cast<double>(left[done + n]);
                buffer[2 * n + 1] = static_cast<double>(right[done + n]);
            }
            int first = 0;
            for (; first + 4 <= sections; first += 4) run<4>(first, buffer, frames);
            switch (sections - first) {
            case 3: run<3>(first, buffer, frames); break;
            case 2: run<2>(first, buffer, frames); break;
            case 1: run<1>(first, buffer, frames); break;
            default: break;
            }
            for (int n = 0; n < frames; ++n) {
                left[done + n] = static_cast<float>(buffer[2 * n]);
                right[done + n] = static_cast<float>(buffer[2 * n + 1]);
            }
        }
    }

private:
    static constexpr int kRun = 64;

    template <int N>
    void run(int first, double* buffer, int frames) {
        using referencebiquads::Lanes;
        Lanes b0[N], b1[N], b2[N], a1[N], a2[N], s1[N], s2[N];
        for (int i = 0; i < N; ++i) {
            const BiquadCoefficients& c = coefficients[first + i];
            b0[i] = Lanes::splat(c.b0);
            b1[i] = Lanes::splat(c.b1);
            b2[i] = Lanes::splat(c.b2);
            a1[i] = Lanes::splat(c.a1);
            a2[i] = Lanes::splat(c.a2);
            s1[i] = Lanes::load(state[first + i]);
            s2[i] = Lanes::load(state[first + i] + 2);
        }
        for (int n = 0; n < frames; ++n) {
            Lanes x = Lanes::load(buffer + 2 * n);
            for (int i = 0; i < N; ++i) {
#if VELTRA_FUSED_STEPS
                const Lanes y = fusedAdd(s1[i], b0[i], x);
                s1[i] = fusedSub(fusedAdd(s2[i], b1[i], x), a1[i], y);
                s2[i] = fusedSub(b2[i] * x, a2[i], y);
#else
                const Lanes y = b0[i] * x + s1[i];
                s1[i] = s2[i] + b1[i] * x - a1[i] * y;
                s2[i] = b2[i] * x - a2[i] * y;
#endif
                x = y;
            }
            x.store(buffer + 2 * n);
        }
        for (int i = 0; i < N; ++i) {
            s1[i].store(state[first + i]);
            s2[i].store(state[first + i] + 2);
        }
    }

    int sections = 0;
    BiquadCoefficients coefficients[kMaxSections];
    double state[kMaxSections][4] = {};  // s1 left, s1 right, s2 left, s2 right
};
