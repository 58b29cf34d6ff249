// The analyser's per-sample and per-bin loops on aarch64 (NEON), eight
// values a step; SpectrumKernelsNeon.cpp does the ends the steps leave.

    .text

.macro FUNCTION name
    .global \name
    .hidden \name
    .type \name, %function
    .p2align 4
\name:
.endm

// void analyserNeonTakeSamples(const float* left, const float* right,
//     double* ringLeft, double* ringRight, double* energy, long steps)
// Eight frames a step: widened into the rings, and L² + R² of frame n added
// to energy[n % 8]. The squares of widened floats are exact, so
// R² + L² with one rounding (fmla) is the sum of the two products, as on the
// other targets.
FUNCTION analyserNeonTakeSamples
    ld1 {v0.2d, v1.2d, v2.2d, v3.2d}, [x4]
1:  ldp q16, q17, [x0], #32
    ldp q18, q19, [x1], #32
    fcvtl v20.2d, v16.2s
    fcvtl2 v21.2d, v16.4s
    fcvtl v22.2d, v17.2s
    fcvtl2 v23.2d, v17.4s
    fcvtl v24.2d, v18.2s
    fcvtl2 v25.2d, v18.4s
    fcvtl v26.2d, v19.2s
    fcvtl2 v27.2d, v19.4s
    st1 {v20.2d, v21.2d, v22.2d, v23.2d}, [x2], #64
    st1 {v24.2d, v25.2d, v26.2d, v27.2d}, [x3], #64
    fmul v24.2d, v24.2d, v24.2d
    fmul v25.2d, v25.2d, v25.2d
    fmul v26.2d, v26.2d, v26.2d
    fmul v27.2d, v27.2d, v27.2d
    fmla v24.2d, v20.2d, v20.2d
    fmla v25.2d, v21.2d, v21.2d
    fmla v26.2d, v22.2d, v22.2d
    fmla v27.2d, v23.2d, v23.2d
    fadd v0.2d, v0.2d, v24.2d
    fadd v1.2d, v1.2d, v25.2d
    fadd v2.2d, v2.2d, v26.2d
    fadd v3.2d, v3.2d, v27.2d
    subs x5, x5, #1
    b.ne 1b
    st1 {v0.2d, v1.2d, v2.2d, v3.2d}, [x4]
    ret
    .size analyserNeonTakeSamples, . - analyserNeonTakeSamples

// void analyserNeonBinPowers(const double* re, const double* im,
//     const double* mirrorRe, const double* mirrorIm, double* power,
//     long steps)
// Bins k .. k + 7 from re[0..7], im[0..7] against their mirrors
// 4096 - k .. 4089 - k, which lie at mirrorRe[7] down to mirrorRe[0]:
// power = |Z[k]|² + |Z[-k]|². The pointers walk up, the mirrors down.
FUNCTION analyserNeonBinPowers
    mov x7, #-64
1:  ld1 {v16.2d, v17.2d, v18.2d, v19.2d}, [x0], #64
    ld1 {v20.2d, v21.2d, v22.2d, v23.2d}, [x1], #64
    ld1 {v24.2d, v25.2d, v26.2d, v27.2d}, [x2], x7
    ld1 {v28.2d, v29.2d, v30.2d, v31.2d}, [x3], x7
    fmul v16.2d, v16.2d, v16.2d
    fmul v17.2d, v17.2d, v17.2d
    fmul v18.2d, v18.2d, v18.2d
    fmul v19.2d, v19.2d, v19.2d
    fmla v16.2d, v20.2d, v20.2d
    fmla v17.2d, v21.2d, v21.2d
    fmla v18.2d, v22.2d, v22.2d
    fmla v19.2d, v23.2d, v23.2d
    fmul v24.2d, v24.2d, v24.2d
    fmul v25.2d, v25.2d, v25.2d
    fmul v26.2d, v26.2d, v26.2d
    fmul v27.2d, v27.2d, v27.2d
    fmla v24.2d, v28.2d, v28.2d
    fmla v25.2d, v29.2d, v29.2d
    fmla v26.2d, v30.2d, v30.2d
    fmla v27.2d, v31.2d, v31.2d
    ext v24.16b, v24.16b, v24.16b, #8
    ext v25.16b, v25.16b, v25.16b, #8
    ext v26.16b, v26.16b, v26.16b, #8
    ext v27.16b, v27.16b, v27.16b, #8
    fadd v16.2d, v16.2d, v27.2d
    fadd v17.2d, v17.2d, v26.2d
    fadd v18.2d, v18.2d, v25.2d
    fadd v19.2d, v19.2d, v24.2d
    st1 {v16.2d, v17.2d, v18.2d, v19.2d}, [x4], #64
    subs x5, x5, #1
    b.ne 1b
    ret
    .size analyserNeonBinPowers, . - analyserNeonBinPowers

// double analyserNeonWeightedSum(const double* weights, const double* values,
//     long count)
// Entry e in running sum e % 8 while eight remain, then pairs in the first
// two, then the last one alone.
FUNCTION analyserNeonWeightedSum
    movi v0.2d, #0
    movi v1.2d, #0
    movi v2.2d, #0
    movi v3.2d, #0
    subs x3, x2, #8
    b.lt 2f
1:  ld1 {v16.2d, v17.2d, v18.2d, v19.2d}, [x0], #64
    ld1 {v20.2d, v21.2d, v22.2d, v23.2d}, [x1], #64
    fmla v0.2d, v16.2d, v20.2d
    fmla v1.2d, v17.2d, v21.2d
    fmla v2.2d, v18.2d, v22.2d
    fmla v3.2d, v19.2d, v23.2d
    subs x3, x3, #8
    b.ge 1b
2:  adds x3, x3, #6
    b.lt 4f
3:  ldr q16, [x0], #16
    ldr q20, [x1], #16
    fmla v0.2d, v16.2d, v20.2d
    subs x3, x3, #2
    b.ge 3b
4:  fadd v0.2d, v0.2d, v1.2d
    fadd v2.2d, v2.2d, v3.2d
    fadd v0.2d, v0.2d, v2.2d
    faddp d0, v0.2d
    tbz x2, #0, 5f
    ldr d16, [x0]
    ldr d20, [x1]
    fmul d16, d16, d20
    fadd d0, d0, d16
5:  ret
    .size analyserNeonWeightedSum, . - analyserNeonWeightedSum

    .section .note.GNU-stack, "", %progbits
