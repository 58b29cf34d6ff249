// The analyser's per-sample and per-bin loops on 32-bit ARM with VFP and
// sixteen double registers; SpectrumKernelsVfp.cpp does the ends the steps
// leave. The rings' samples and the spectrum's values are pairs, so one load
// or store multiple moves several.

    .syntax unified
    .arch armv7-a
    .fpu vfpv3-d16
    .thumb
    .text

.macro FUNCTION name
    .global \name
    .hidden \name
    .type \name, %function
    .p2align 2
    .thumb_func
\name:
.endm

// Two frames: floats left s\l, s\l + 1 and right s\r, s\r + 1 widened to
// (left, right) pairs d4:d5, d6:d7 and stored; L² + R² of each added to
// energy sums \e0, \e1. The squares of widened floats are exact, so
// R² + L² (vmla rounds the product, here exact, and the sum) is the sum of
// the two products, as on the other targets.
.macro TWO_FRAMES l0, l1, r0, r1, e0, e1
    vcvt.f64.f32 d4, \l0
    vcvt.f64.f32 d5, \r0
    vcvt.f64.f32 d6, \l1
    vcvt.f64.f32 d7, \r1
    vstmia r2!, {d4-d7}
    vmul.f64 d5, d5, d5
    vmla.f64 d5, d4, d4
    vmul.f64 d7, d7, d7
    vmla.f64 d7, d6, d6
    vadd.f64 \e0, \e0, d5
    vadd.f64 \e1, \e1, d7
.endm

// void analyserVfpTakeSamples(const float* left, const float* right,
//     double* ring, double* energy, int steps)
// Eight frames a step into the ring as (left, right) pairs; frame n's
// L² + R² to energy[n % 8].
FUNCTION analyserVfpTakeSamples
    ldr r12, [sp]
    vpush {d8-d15}
    vldmia r3, {d8-d15}
1:  vldmia r0!, {s0-s3}
    vldmia r1!, {s4-s7}
    TWO_FRAMES s0, s1, s4, s5, d8, d9
    TWO_FRAMES s2, s3, s6, s7, d10, d11
    vldmia r0!, {s0-s3}
    vldmia r1!, {s4-s7}
    TWO_FRAMES s0, s1, s4, s5, d12, d13
    TWO_FRAMES s2, s3, s6, s7, d14, d15
    subs r12, r12, #1
    bne 1b
    vstmia r3, {d8-d15}
    vpop {d8-d15}
    bx lr
    .size analyserVfpTakeSamples, . - analyserVfpTakeSamples

// void analyserVfpBinPowers(const double* z, const double* mirrorEnd,
//     double* power, int steps)
// Bins k .. k + 3 from the pairs at z against their mirrors 4096 - k ..
// 4093 - k, the pairs just below mirrorEnd (descending):
// power = |Z[k]|² + |Z[-k]|², the two squared magnitudes each summed first,
// as on the other targets.
FUNCTION analyserVfpBinPowers
    vpush {d8-d13}
1:  vldmia r0!, {d0-d7}
    vmul.f64 d8, d0, d0
    vmla.f64 d8, d1, d1
    vmul.f64 d9, d2, d2
    vmla.f64 d9, d3, d3
    vmul.f64 d10, d4, d4
    vmla.f64 d10, d5, d5
    vmul.f64 d11, d6, d6
    vmla.f64 d11, d7, d7
    vldmdb r1!, {d0-d7}
    vmul.f64 d12, d6, d6
    vmla.f64 d12, d7, d7
    vmul.f64 d13, d4, d4
    vmla.f64 d13, d5, d5
    vadd.f64 d8, d8, d12
    vadd.f64 d9, d9, d13
    vmul.f64 d12, d2, d2
    vmla.f64 d12, d3, d3
    vmul.f64 d13, d0, d0
    vmla.f64 d13, d1, d1
    vadd.f64 d10, d10, d12
    vadd.f64 d11, d11, d13
    vstmia r2!, {d8-d11}
    subs r3, r3, #1
    bne 1b
    vpop {d8-d13}
    bx lr
    .size analyserVfpBinPowers, . - analyserVfpBinPowers

// double analyserVfpWeightedSum(const double* weights, const double* values,
//     int count)
// Entry e in running sum e % 4 while four remain, then the rest in the
// first, in order.
FUNCTION analyserVfpWeightedSum
    vpush {d8-d11}
    mov r12, #0
    vmov d0, r12, r12
    vmov d1, r12, r12
    vmov d2, r12, r12
    vmov d3, r12, r12
    subs r3, r2, #4
    blt 2f
1:  vldmia r0!, {d4-d7}
    vldmia r1!, {d8-d11}
    vmla.f64 d0, d4, d8
    vmla.f64 d1, d5, d9
    vmla.f64 d2, d6, d10
    vmla.f64 d3, d7, d11
    subs r3, r3, #4
    bge 1b
2:  adds r3, r3, #4
    beq 4f
3:  vldmia r0!, {d4}
    vldmia r1!, {d8}
    vmla.f64 d0, d4, d8
    subs r3, r3, #1
    bne 3b
4:  vadd.f64 d0, d0, d1
    vadd.f64 d2, d2, d3
    vadd.f64 d0, d0, d2
    vpop {d8-d11}
    bx lr
    .size analyserVfpWeightedSum, . - analyserVfpWeightedSum

    .section .note.GNU-stack, "", %progbits
