// The staged FFT's pass loops on aarch64 (FftPassesNeon.cpp sets them up).
// Split arrays, four consecutive butterflies per step as two vectors of two
// lanes ("lo" and "hi"): every input and output is one load or store pair
// with post-increment, the first pass stores its outputs with the lanes
// interleaved (st4), and the twiddle products use fused multiply-add.
//
// Each function takes a pointer to a FftPassArgs record (FftPassesNeon.cpp):
//   in[8]   at 0:   re of quarters 0..3, then im of quarters 0..3
//                   (first pass: the left ring's quarters, then the right's)
//   out[8]  at 64:  see each function
//   table   at 128: twiddles (middle passes) or the first pass's table
//   count   at 136: steps of four butterflies, or groups (middle passes)

    .text
    .p2align 4

// The radix-4 butterfly on one vector of two lanes, in place, decimation in
// frequency. In: a = (ar, ai), b, c, d; t0, t1 scratch. Out: y0 = (bi, t1),
// y1 = (ai, br), y2 = (t0, ar), y3 = (cr, ci); dr, di free.
// y0 = a + b + c + d, y1 = (a - c) - j(b - d), y2 = a - b + c - d,
// y3 = (a - c) + j(b - d).
.macro BUTTERFLY ar, ai, br, bi, cr, ci, dr, di, t0, t1
    fadd v\t0\().2d, v\ar\().2d, v\cr\().2d      // s0 = a + c
    fsub v\cr\().2d, v\ar\().2d, v\cr\().2d      // s1 = a - c
    fadd v\ar\().2d, v\ai\().2d, v\ci\().2d
    fsub v\ci\().2d, v\ai\().2d, v\ci\().2d
    fadd v\ai\().2d, v\br\().2d, v\dr\().2d      // s2 = b + d
    fsub v\dr\().2d, v\br\().2d, v\dr\().2d      // s3 = b - d
    fadd v\br\().2d, v\bi\().2d, v\di\().2d
    fsub v\di\().2d, v\bi\().2d, v\di\().2d
    fadd v\bi\().2d, v\t0\().2d, v\ai\().2d      // y0 = s0 + s2
    fadd v\t1\().2d, v\ar\().2d, v\br\().2d
    fsub v\t0\().2d, v\t0\().2d, v\ai\().2d      // y2 = s0 - s2
    fsub v\ar\().2d, v\ar\().2d, v\br\().2d
    fadd v\ai\().2d, v\cr\().2d, v\di\().2d      // y1 = s1 - j s3
    fsub v\br\().2d, v\ci\().2d, v\dr\().2d
    fsub v\cr\().2d, v\cr\().2d, v\di\().2d      // y3 = s1 + j s3
    fadd v\ci\().2d, v\ci\().2d, v\dr\().2d
.endm

// (zr, zi) = (xr, xi)(wr + j wi), a twiddle per lane.
.macro ROTATE zr, zi, xr, xi, wr, wi
    fmul v\zr\().2d, v\xr\().2d, v\wr\().2d
    fmls v\zr\().2d, v\xi\().2d, v\wi\().2d
    fmul v\zi\().2d, v\xr\().2d, v\wi\().2d
    fmla v\zi\().2d, v\xi\().2d, v\wr\().2d
.endm

// The same with one twiddle for both lanes, w = (re, im) in one register.
.macro ROTATE_BY zr, zi, xr, xi, w
    fmul v\zr\().2d, v\xr\().2d, v\w\().d[0]
    fmls v\zr\().2d, v\xi\().2d, v\w\().d[1]
    fmul v\zi\().2d, v\xr\().2d, v\w\().d[1]
    fmla v\zi\().2d, v\xi\().2d, v\w\().d[0]
.endm

// Register plan of one step: lo lanes a = (23, 18), b = (22, 16),
// c = (24, 25), d = (17, 21), scratch 19, 20; hi lanes a = (7, 2),
// b = (6, 0), c = (26, 27), d = (1, 5), scratch 3, 4. After the butterfly and
// the twiddles the outputs are lo y0 = (16, 20), y1 = (17, 21), y2 = (18, 22),
// y3 = (19, 23) and hi y0 = (0, 4), y1 = (1, 5), y2 = (2, 6), y3 = (3, 7):
// the real components of lo in four consecutive registers, and so on, as the
// interleaving store of the first pass needs. v8 to v15 are not touched.
.macro LOAD_INPUTS
    ldp q23, q7, [x1], #32
    ldp q18, q2, [x5], #32
    ldp q22, q6, [x2], #32
    ldp q16, q0, [x6], #32
    ldp q24, q26, [x3], #32
    ldp q25, q27, [x7], #32
    ldp q17, q1, [x4], #32
    ldp q21, q5, [x8], #32
.endm

.macro LOAD_POINTERS
    ldp x1, x2, [x0]
    ldp x3, x4, [x0, #16]
    ldp x5, x6, [x0, #32]
    ldp x7, x8, [x0, #48]
.endm

.macro FUNCTION name
    .global \name
    .hidden \name
    .type \name, %function
    .p2align 4
\name:
.endm

// Pass 0: out[0], out[1] = real and imaginary outputs, group p's four at
// 4p .. 4p + 3; table: per two groups the window at p + 1024 j (four
// vectors), then W^p, W^2p, W^3p (re, im as six vectors).
FUNCTION analyserNeonFirstPass
    LOAD_POINTERS
    ldp x9, x10, [x0, #64]
    ldp x11, x12, [x0, #128]
1:  LOAD_INPUTS
    ld1 {v28.2d, v29.2d, v30.2d, v31.2d}, [x11], #64
    fmul v23.2d, v23.2d, v28.2d
    fmul v18.2d, v18.2d, v28.2d
    fmul v22.2d, v22.2d, v29.2d
    fmul v16.2d, v16.2d, v29.2d
    fmul v24.2d, v24.2d, v30.2d
    fmul v25.2d, v25.2d, v30.2d
    fmul v17.2d, v17.2d, v31.2d
    fmul v21.2d, v21.2d, v31.2d
    BUTTERFLY 23, 18, 22, 16, 24, 25, 17, 21, 19, 20
    ld1 {v28.2d, v29.2d, v30.2d, v31.2d}, [x11], #64
    ld1 {v3.2d, v4.2d}, [x11], #32
    ROTATE 17, 21, 18, 22, 28, 29
    ROTATE 18, 22, 19, 23, 30, 31
    ROTATE 19, 23, 24, 25, 3, 4
    st4 {v16.2d, v17.2d, v18.2d, v19.2d}, [x9], #64
    st4 {v20.2d, v21.2d, v22.2d, v23.2d}, [x10], #64
    ld1 {v28.2d, v29.2d, v30.2d, v31.2d}, [x11], #64
    fmul v7.2d, v7.2d, v28.2d
    fmul v2.2d, v2.2d, v28.2d
    fmul v6.2d, v6.2d, v29.2d
    fmul v0.2d, v0.2d, v29.2d
    fmul v26.2d, v26.2d, v30.2d
    fmul v27.2d, v27.2d, v30.2d
    fmul v1.2d, v1.2d, v31.2d
    fmul v5.2d, v5.2d, v31.2d
    BUTTERFLY 7, 2, 6, 0, 26, 27, 1, 5, 3, 4
    ld1 {v28.2d, v29.2d, v30.2d, v31.2d}, [x11], #64
    ld1 {v16.2d, v17.2d}, [x11], #32
    ROTATE 1, 5, 2, 6, 28, 29
    ROTATE 2, 6, 3, 7, 30, 31
    ROTATE 3, 7, 26, 27, 16, 17
    st4 {v0.2d, v1.2d, v2.2d, v3.2d}, [x9], #64
    st4 {v4.2d, v5.2d, v6.2d, v7.2d}, [x10], #64
    subs x12, x12, #1
    b.ne 1b
    ret
    .size analyserNeonFirstPass, . - analyserNeonFirstPass

// One step of a middle pass: butterflies, twiddles v28 to v30 (W^p, W^2p,
// W^3p of the group).
.macro MIDDLE_STEP
    LOAD_INPUTS
    BUTTERFLY 23, 18, 22, 16, 24, 25, 17, 21, 19, 20
    ROTATE_BY 17, 21, 18, 22, 28
    ROTATE_BY 18, 22, 19, 23, 29
    ROTATE_BY 19, 23, 24, 25, 30
    BUTTERFLY 7, 2, 6, 0, 26, 27, 1, 5, 3, 4
    ROTATE_BY 1, 5, 2, 6, 28
    ROTATE_BY 2, 6, 3, 7, 29
    ROTATE_BY 3, 7, 26, 27, 30
.endm

// Passes with stride 4 or 16: the group's outputs y_j at j * stride from one
// pointer per component (out[0] real, out[1] imaginary), in reach of an offset;
// count = groups.
.macro MIDDLE_NEAR name, stride
FUNCTION \name
    LOAD_POINTERS
    ldp x9, x10, [x0, #64]
    ldp x11, x12, [x0, #128]
1:  ld1 {v28.2d, v29.2d, v30.2d}, [x11], #48
    mov x13, #(\stride / 4)
2:  MIDDLE_STEP
    stp q17, q1, [x9, #(8 * \stride)]
    stp q18, q2, [x9, #(16 * \stride)]
    stp q19, q3, [x9, #(24 * \stride)]
    stp q16, q0, [x9], #32
    stp q21, q5, [x10, #(8 * \stride)]
    stp q22, q6, [x10, #(16 * \stride)]
    stp q23, q7, [x10, #(24 * \stride)]
    stp q20, q4, [x10], #32
    subs x13, x13, #1
    b.ne 2b
    add x9, x9, #(24 * \stride)
    add x10, x10, #(24 * \stride)
    subs x12, x12, #1
    b.ne 1b
    ret
    .size \name, . - \name
.endm

MIDDLE_NEAR analyserNeonMiddlePass4, 4
MIDDLE_NEAR analyserNeonMiddlePass16, 16

// Passes with stride 64 or 256: out[0..3] the real components of y0..y3 of the
// first group, out[4..7] the imaginary components; count = groups.
.macro MIDDLE_FAR name, stride
FUNCTION \name
    stp x19, x20, [sp, #-16]!
    LOAD_POINTERS
    ldp x9, x10, [x0, #64]
    ldp x11, x12, [x0, #80]
    ldp x13, x14, [x0, #96]
    ldp x15, x16, [x0, #112]
    ldp x17, x0, [x0, #128]
    mov x20, #(24 * \stride)
1:  ld1 {v28.2d, v29.2d, v30.2d}, [x17], #48
    mov x19, #(\stride / 4)
2:  MIDDLE_STEP
    stp q16, q0, [x9], #32
    stp q17, q1, [x10], #32
    stp q18, q2, [x11], #32
    stp q19, q3, [x12], #32
    stp q20, q4, [x13], #32
    stp q21, q5, [x14], #32
    stp q22, q6, [x15], #32
    stp q23, q7, [x16], #32
    subs x19, x19, #1
    b.ne 2b
    add x9, x9, x20
    add x10, x10, x20
    add x11, x11, x20
    add x12, x12, x20
    add x13, x13, x20
    add x14, x14, x20
    add x15, x15, x20
    add x16, x16, x20
    subs x0, x0, #1
    b.ne 1b
    ldp x19, x20, [sp], #16
    ret
    .size \name, . - \name
.endm

MIDDLE_FAR analyserNeonMiddlePass64, 64
MIDDLE_FAR analyserNeonMiddlePass256, 256

// Pass 5: no twiddles; out[0..3] the real components of y0..y3 (one quarter
// each), out[4..7] the imaginary components.
FUNCTION analyserNeonLastPass
    LOAD_POINTERS
    ldp x9, x10, [x0, #64]
    ldp x11, x12, [x0, #80]
    ldp x13, x14, [x0, #96]
    ldp x15, x16, [x0, #112]
    ldr x17, [x0, #136]
1:  LOAD_INPUTS
    BUTTERFLY 23, 18, 22, 16, 24, 25, 17, 21, 19, 20
    BUTTERFLY 7, 2, 6, 0, 26, 27, 1, 5, 3, 4
    stp q16, q0, [x9], #32
    stp q18, q2, [x10], #32
    stp q19, q3, [x11], #32
    stp q24, q26, [x12], #32
    stp q20, q4, [x13], #32
    stp q22, q6, [x14], #32
    stp q23, q7, [x15], #32
    stp q25, q27, [x16], #32
    subs x17, x17, #1
    b.ne 1b
    ret
    .size analyserNeonLastPass, . - analyserNeonLastPass

    .section .note.GNU-stack, "", %progbits
