// The analyser's bin powers and band sums on 32-bit ARM cores with
// thirty-two double registers (VFPv3-D32, every core with NEON): eight
// values a step. Used only where the kernel reports the extra registers
// (VfpRegisters.h); otherwise SpectrumKernelsVfp.S runs.

    .syntax unified
    .arch armv7-a
    .fpu vfpv3
    // Chosen at run time, so the library as a whole still asks only for
    // Debian's baseline: the object declares VFPv3-D16 (Tag_FP_arch 4).
    .eabi_attribute Tag_FP_arch, 4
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

// p = re² + im², the squared magnitude of the pair re:im.
.macro SQUARED p, re, im
    vmul.f64 \p, \re, \re
    vmla.f64 \p, \im, \im
.endm

// void analyserVfpD32BinPowers(const double* z, const double* mirrorEnd,
//     double* power, int steps)
// As analyserVfpBinPowers, eight bins a step.
FUNCTION analyserVfpD32BinPowers
    vpush {d8-d15}
1:  vldmia r0!, {d16-d31}
    SQUARED d0, d16, d17
    SQUARED d1, d18, d19
    SQUARED d2, d20, d21
    SQUARED d3, d22, d23
    SQUARED d4, d24, d25
    SQUARED d5, d26, d27
    SQUARED d6, d28, d29
    SQUARED d7, d30, d31
    vldmdb r1!, {d16-d31}
    SQUARED d8, d30, d31
    SQUARED d9, d28, d29
    SQUARED d10, d26, d27
    SQUARED d11, d24, d25
    SQUARED d12, d22, d23
    SQUARED d13, d20, d21
    SQUARED d14, d18, d19
    SQUARED d15, d16, d17
    vadd.f64 d0, d0, d8
    vadd.f64 d1, d1, d9
    vadd.f64 d2, d2, d10
    vadd.f64 d3, d3, d11
    vadd.f64 d4, d4, d12
    vadd.f64 d5, d5, d13
    vadd.f64 d6, d6, d14
    vadd.f64 d7, d7, d15
    vstmia r2!, {d0-d7}
    subs r3, r3, #1
    bne 1b
    vpop {d8-d15}
    bx lr
    .size analyserVfpD32BinPowers, . - analyserVfpD32BinPowers

// double analyserVfpD32WeightedSum(const double* weights,
//     const double* values, int count)
// Entry e in running sum e % 8 while eight remain, then the rest in the
// first, in order.
FUNCTION analyserVfpD32WeightedSum
    mov r12, #0
    vmov d0, r12, r12
    vmov d1, r12, r12
    vmov d2, r12, r12
    vmov d3, r12, r12
    vmov d4, r12, r12
    vmov d5, r12, r12
    vmov d6, r12, r12
    vmov d7, r12, r12
    subs r3, r2, #8
    blt 2f
1:  vldmia r0!, {d16-d23}
    vldmia r1!, {d24-d31}
    vmla.f64 d0, d16, d24
    vmla.f64 d1, d17, d25
    vmla.f64 d2, d18, d26
    vmla.f64 d3, d19, d27
    vmla.f64 d4, d20, d28
    vmla.f64 d5, d21, d29
    vmla.f64 d6, d22, d30
    vmla.f64 d7, d23, d31
    subs r3, r3, #8
    bge 1b
2:  adds r3, r3, #8
    beq 4f
3:  vldmia r0!, {d16}
    vldmia r1!, {d24}
    vmla.f64 d0, d16, d24
    subs r3, r3, #1
    bne 3b
4:  vadd.f64 d0, d0, d1
    vadd.f64 d2, d2, d3
    vadd.f64 d4, d4, d5
    vadd.f64 d6, d6, d7
    vadd.f64 d0, d0, d2
    vadd.f64 d4, d4, d6
    vadd.f64 d0, d0, d4
    bx lr
    .size analyserVfpD32WeightedSum, . - analyserVfpD32WeightedSum

    .section .note.GNU-stack, "", %progbits
