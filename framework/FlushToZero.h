// Switches the processor to flush-to-zero for the lifetime of the guard and
// restores the caller's floating-point control state when it ends, on every
// exit path. The recursive filters depend on it: a decaying tail must reach
// zero instead of crawling through denormal numbers at many times the cost.
//
// aarch64: FZ, bit 24 of FPCR. armhf: FZ, bit 24 of FPSCR. x86_64: FTZ and
// DAZ of MXCSR (the SSE unit does the float work there).
#pragma once

#include <cstdint>

#if defined(__x86_64__) || defined(__i386__)
#include <xmmintrin.h>
#endif

namespace veltra {

class FlushToZeroGuard {
public:
    // kModeBits: the word without the status flags that ordinary arithmetic
    // and comparisons set (FPSCR's NZCV, QC and cumulative exceptions; MXCSR's
    // exception flags). FPCR holds no status at all.
#if defined(__aarch64__)
    using ControlWord = std::uint64_t;
    static constexpr ControlWord kFlushBits = ControlWord{1} << 24;
    static constexpr ControlWord kModeBits = ~ControlWord{0};
#elif defined(__arm__)
    using ControlWord = std::uint32_t;
    static constexpr ControlWord kFlushBits = ControlWord{1} << 24;
    static constexpr ControlWord kModeBits = ~ControlWord{0xF800009Fu};
#elif defined(__x86_64__) || defined(__i386__)
    using ControlWord = std::uint32_t;
    static constexpr ControlWord kFlushBits = 0x8000u | 0x0040u;  // FTZ | DAZ
    static constexpr ControlWord kModeBits = ~ControlWord{0x3Fu};
#else
    using ControlWord = std::uint32_t;
    static constexpr ControlWord kFlushBits = 0;
    static constexpr ControlWord kModeBits = 0;
#endif

    FlushToZeroGuard() noexcept : saved(read()) {
        if ((saved & kFlushBits) != kFlushBits) write(saved | kFlushBits);
    }
    ~FlushToZeroGuard() {
        if (read() != saved) write(saved);
    }
    FlushToZeroGuard(const FlushToZeroGuard&) = delete;
    FlushToZeroGuard& operator=(const FlushToZeroGuard&) = delete;

    static ControlWord read() noexcept {
        ControlWord word = 0;
#if defined(__aarch64__)
        __asm__ __volatile__("mrs %0, fpcr" : "=r"(word) : : "memory");
#elif defined(__arm__) && defined(__ARM_FP)
        __asm__ __volatile__("vmrs %0, fpscr" : "=r"(word) : : "memory");
#elif defined(__x86_64__) || defined(__i386__)
        word = _mm_getcsr();
#endif
        return word;
    }

    static void write(ControlWord word) noexcept {
#if defined(__aarch64__)
        __asm__ __volatile__("msr fpcr, %0" : : "r"(word) : "memory");
#elif defined(__arm__) && defined(__ARM_FP)
        __asm__ __volatile__("vmsr fpscr, %0" : : "r"(word) : "memory");
#elif defined(__x86_64__) || defined(__i386__)
        _mm_setcsr(word);
#else
        (void)word;
#endif
    }

private:
    ControlWord saved;
};

}  // namespace veltra
