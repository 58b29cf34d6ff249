// The staged FFT's pass loops on 32-bit ARM with VFP and sixteen double
// registers (ARMv7-A, VFPv3-D16: Debian's armhf baseline); FftPassesVfp.cpp
// sets them up. Complex values are (re, im) pairs, so one load or store
// multiple moves a value; one butterfly per step, its eight inputs, three
// twiddles and two scratch values in the sixteen registers, no moves.
// vmla/vmls are not fused (the product is rounded), so the results are bit
// for bit those of the two-double code on x86_64.
//
// Each function takes a pointer to a FftPassArgs record (FftPassArgs.h):
//   in[8]   at 0:   the four inputs' quarters (in[0..3])
//   out[8]  at 32:  see each function
//   table   at 64:  twiddles (middle passes) or the first pass's table
//   count   at 68:  butterflies, or groups (middle passes)

    .syntax unified
    .arch armv7-a
    .fpu vfpv3-d16
    .thumb
    .text

// The radix-4 butterfly, decimation in frequency, in place: a = d0:d1,
// b = d2:d3, c = d4:d5, d = d6:d7 (re:im); t0, t1 scratch. Out: y0 = d0:d1,
// y1 = t0:t1, y2 = d2:d3, y3 = d4:d5; d6, d7 free.
// y0 = a + b + c + d, y1 = (a - c) - j(b - d), y2 = a - b + c - d,
// y3 = (a - c) + j(b - d).
.macro BUTTERFLY t0, t1
    vadd.f64 \t0, d0, d4        // s0 = a + c
    vsub.f64 d4, d0, d4         // s1 = a - c
    vadd.f64 \t1, d1, d5
    vsub.f64 d5, d1, d5
    vadd.f64 d0, d2, d6         // s2 = b + d
    vsub.f64 d6, d2, d6         // s3 = b - d
    vadd.f64 d1, d3, d7
    vsub.f64 d7, d3, d7
    vsub.f64 d2, \t0, d0        // y2 = s0 - s2
    vsub.f64 d3, \t1, d1
    vadd.f64 d0, \t0, d0        // y0 = s0 + s2
    vadd.f64 d1, \t1, d1
    vadd.f64 \t0, d4, d7        // y1 = s1 - j s3
    vsub.f64 \t1, d5, d6
    vsub.f64 d4, d4, d7         // y3 = s1 + j s3
    vadd.f64 d5, d5, d6
.endm

// After BUTTERFLY d14, d15: the twiddles W^p = d8:d9, W^2p = d10:d11,
// W^3p = d12:d13. Out: y0 = d0:d1, and y1, y2, y3 times their twiddles in
// d2:d3, d4:d5, d6:d7.
.macro ROTATE
    vmul.f64 d6, d4, d12
    vmls.f64 d6, d5, d13
    vmul.f64 d7, d4, d13
    vmla.f64 d7, d5, d12
    vmul.f64 d4, d2, d10
    vmls.f64 d4, d3, d11
    vmul.f64 d5, d2, d11
    vmla.f64 d5, d3, d10
    vmul.f64 d2, d14, d8
    vmls.f64 d2, d15, d9
    vmul.f64 d3, d14, d9
    vmla.f64 d3, d15, d8
.endm

.macro LOAD_INPUTS
    vldmia r0!, {d0-d1}
    vldmia r1!, {d2-d3}
    vldmia r2!, {d4-d5}
    vldmia r3!, {d6-d7}
.endm

.macro FUNCTION name
    .global \name
    .hidden \name
    .type \name, %function
    .p2align 2
    .thumb_func
\name:
.endm

// Pass 0: in[0..3] the frame's quarters as (left, right) pairs; out[0] the
// outputs, group p's four at 4p .. 4p + 3 in a row; table: per butterfly
// the window at p + 1024 j, then W^p, W^2p, W^3p (re, im).
FUNCTION analyserVfpFirstPass
    push {r4-r6}
    vpush {d8-d15}
    ldr r4, [r0, #32]
    ldr r5, [r0, #64]
    ldr r6, [r0, #68]
    ldm r0, {r0-r3}
1:  vldmia r5!, {d8-d11}
    LOAD_INPUTS
    vmul.f64 d0, d0, d8
    vmul.f64 d1, d1, d8
    vmul.f64 d2, d2, d9
    vmul.f64 d3, d3, d9
    vmul.f64 d4, d4, d10
    vmul.f64 d5, d5, d10
    vmul.f64 d6, d6, d11
    vmul.f64 d7, d7, d11
    vldmia r5!, {d8-d13}
    BUTTERFLY d14, d15
    ROTATE
    vstmia r4!, {d0-d7}
    subs r6, r6, #1
    bne 1b
    vpop {d8-d15}
    pop {r4-r6}
    bx lr
    .size analyserVfpFirstPass, . - analyserVfpFirstPass

// Passes 1 to 4 (stride s): out[0..3] the outputs y0..y3 of the first
// group; table the groups' W^p, W^2p, W^3p; count = groups. Two butterflies
// per step of the inner loop.
.macro MIDDLE name, stride
FUNCTION \name
    push {r4-r10}
    vpush {d8-d15}
    add r4, r0, #32
    ldm r4, {r4-r7}
    ldr r8, [r0, #64]
    ldr r9, [r0, #68]
    ldm r0, {r0-r3}
1:  vldmia r8!, {d8-d13}
    mov r10, #(\stride / 2)
2:
    .rept 2
    LOAD_INPUTS
    BUTTERFLY d14, d15
    ROTATE
    vstmia r4!, {d0-d1}
    vstmia r5!, {d2-d3}
    vstmia r6!, {d4-d5}
    vstmia r7!, {d6-d7}
    .endr
    subs r10, r10, #1
    bne 2b
    add r4, r4, #(48 * \stride)
    add r5, r5, #(48 * \stride)
    add r6, r6, #(48 * \stride)
    add r7, r7, #(48 * \stride)
    subs r9, r9, #1
    bne 1b
    vpop {d8-d15}
    pop {r4-r10}
    bx lr
    .size \name, . - \name
.endm

MIDDLE analyserVfpMiddlePass4, 4
MIDDLE analyserVfpMiddlePass16, 16
MIDDLE analyserVfpMiddlePass64, 64
MIDDLE analyserVfpMiddlePass256, 256

// Pass 5: no twiddles; out[0..3] the quarters of y0..y3; count =
// butterflies, two per step.
FUNCTION analyserVfpLastPass
    push {r4-r8}
    vpush {d8-d9}
    add r4, r0, #32
    ldm r4, {r4-r7}
    ldr r8, [r0, #68]
    ldm r0, {r0-r3}
    lsr r8, r8, #1
1:
    .rept 2
    LOAD_INPUTS
    BUTTERFLY d8, d9
    vstmia r4!, {d0-d1}
    vstmia r5!, {d8-d9}
    vstmia r6!, {d2-d3}
    vstmia r7!, {d4-d5}
    .endr
    subs r8, r8, #1
    bne 1b
    vpop {d8-d9}
    pop {r4-r8}
    bx lr
    .size analyserVfpLastPass, . - analyserVfpLastPass

    .section .note.GNU-stack, "", %progbits
