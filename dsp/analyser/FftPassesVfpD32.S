// The staged FFT's middle and last pass loops on 32-bit ARM cores with
// thirty-two double registers (VFPv3-D32, every core with NEON): two
// neighbouring butterflies per step, so that each load or store multiple
// moves two complex values. Used only where the kernel reports the extra
// registers (VfpRegisters.h); otherwise FftPassesVfp.S runs. The arithmetic
// is that of FftPassesVfp.S, value for value. Arguments as there.

    .syntax unified
    .arch armv7-a
    .fpu vfpv3
    // Chosen at run time, so the library as a whole still asks only for
    // Debian's baseline: the object declares VFPv3-D16 (Tag_FP_arch 4).
    .eabi_attribute Tag_FP_arch, 4
    .thumb
    .text

// The radix-4 butterfly, decimation in frequency, in place on a = ar:ai,
// b, c, d; t0, t1 scratch. Out: y0 = ar:ai, y1 = t0:t1, y2 = br:bi,
// y3 = cr:ci; dr, di free.
.macro BUTTERFLY ar, ai, br, bi, cr, ci, dr, di, t0, t1
    vadd.f64 \t0, \ar, \cr
    vsub.f64 \cr, \ar, \cr
    vadd.f64 \t1, \ai, \ci
    vsub.f64 \ci, \ai, \ci
    vadd.f64 \ar, \br, \dr
    vsub.f64 \dr, \br, \dr
    vadd.f64 \ai, \bi, \di
    vsub.f64 \di, \bi, \di
    vsub.f64 \br, \t0, \ar
    vsub.f64 \bi, \t1, \ai
    vadd.f64 \ar, \t0, \ar
    vadd.f64 \ai, \t1, \ai
    vadd.f64 \t0, \cr, \di
    vsub.f64 \t1, \ci, \dr
    vsub.f64 \cr, \cr, \di
    vadd.f64 \ci, \ci, \dr
.endm

// zr:zi = xr:xi times wr:wi.
.macro ROTATE zr, zi, xr, xi, wr, wi
    vmul.f64 \zr, \xr, \wr
    vmls.f64 \zr, \xi, \wi
    vmul.f64 \zi, \xr, \wi
    vmla.f64 \zi, \xi, \wr
.endm

// Butterflies q and q + 1: a(q), a(q + 1) = d0:d1, d2:d3; b = d4 .. d7;
// c = d16 .. d19; d = d20 .. d23; scratch d24 .. d27. After the twiddles
// (W^p = d8:d9, W^2p = d10:d11, W^3p = d12:d13) each output sits where its
// input was: y0 in d0 .. d3, y1 in d4 .. d7, y2 in d16 .. d19, y3 in
// d20 .. d23, one store multiple each.
.macro LOAD_TWO
    vldmia r0!, {d0-d3}
    vldmia r1!, {d4-d7}
    vldmia r2!, {d16-d19}
    vldmia r3!, {d20-d23}
.endm

.macro TWO_ROTATED
    LOAD_TWO
    BUTTERFLY d0, d1, d4, d5, d16, d17, d20, d21, d24, d25
    ROTATE d20, d21, d16, d17, d12, d13
    ROTATE d16, d17, d4, d5, d10, d11
    ROTATE d4, d5, d24, d25, d8, d9
    BUTTERFLY d2, d3, d6, d7, d18, d19, d22, d23, d26, d27
    ROTATE d22, d23, d18, d19, d12, d13
    ROTATE d18, d19, d6, d7, d10, d11
    ROTATE d6, d7, d26, d27, d8, d9
    vstmia r4!, {d0-d3}
    vstmia r5!, {d4-d7}
    vstmia r6!, {d16-d19}
    vstmia r7!, {d20-d23}
.endm

.macro FUNCTION name
    .global \name
    .hidden \name
    .type \name, %function
    .p2align 2
    .thumb_func
\name:
.endm

// Passes 1 to 4 (stride s): out[0..3] the outputs y0..y3 of the first
// group; table the groups' twiddles; count = groups. Four butterflies per
// step of the inner loop.
.macro MIDDLE name, stride
FUNCTION \name
    push {r4-r10}
    vpush {d8-d13}
    add r4, r0, #32
    ldm r4, {r4-r7}
    ldr r8, [r0, #64]
    ldr r9, [r0, #68]
    ldm r0, {r0-r3}
1:  vldmia r8!, {d8-d13}
    mov r10, #(\stride / 4)
2:  TWO_ROTATED
    TWO_ROTATED
    subs r10, r10, #1
    bne 2b
    add r4, r4, #(48 * \stride)
    add r5, r5, #(48 * \stride)
    add r6, r6, #(48 * \stride)
    add r7, r7, #(48 * \stride)
    subs r9, r9, #1
    bne 1b
    vpop {d8-d13}
    pop {r4-r10}
    bx lr
    .size \name, . - \name
.endm

MIDDLE analyserVfpD32MiddlePass4, 4
MIDDLE analyserVfpD32MiddlePass16, 16
MIDDLE analyserVfpD32MiddlePass64, 64
MIDDLE analyserVfpD32MiddlePass256, 256

// Pass 5: no twiddles; out[0..3] the quarters of y0..y3; count =
// butterflies, four per step. y1 of the two butterflies is left in the
// scratch d24 .. d27.
FUNCTION analyserVfpD32LastPass
    push {r4-r8}
    add r4, r0, #32
    ldm r4, {r4-r7}
    ldr r8, [r0, #68]
    ldm r0, {r0-r3}
    lsr r8, r8, #2
1:
    .rept 2
    LOAD_TWO
    BUTTERFLY d0, d1, d4, d5, d16, d17, d20, d21, d24, d25
    BUTTERFLY d2, d3, d6, d7, d18, d19, d22, d23, d26, d27
    vstmia r4!, {d0-d3}
    vstmia r5!, {d24-d27}
    vstmia r6!, {d4-d7}
    vstmia r7!, {d16-d19}
    .endr
    subs r8, r8, #1
    bne 1b
    pop {r4-r8}
    bx lr
    .size analyserVfpD32LastPass, . - analyserVfpD32LastPass

    .section .note.GNU-stack, "", %progbits
