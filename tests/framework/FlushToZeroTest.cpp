#include <gtest/gtest.h>

#include <cfloat>

#include "framework/FlushToZero.h"

using namespace veltra;

namespace {

// Kept out of line and volatile so the product is computed at run time, under
// whatever mode is in force.
__attribute__((noinline)) float multiply(float a, float b) {
    volatile float x = a;
    volatile float y = b;
    return x * y;
}

}  // namespace

TEST(FlushToZero, FlushesInsideTheGuardAndRestoresTheCallersMode) {
    const float tiny = FLT_MIN;  // smallest normal number
    ASSERT_GT(multiply(tiny, 0.5f), 0.0f) << "denormals already flushed before the test";
    const auto before = FlushToZeroGuard::read();
    {
        const FlushToZeroGuard guard;
        EXPECT_EQ(FlushToZeroGuard::read() & FlushToZeroGuard::kFlushBits, FlushToZeroGuard::kFlushBits);
        EXPECT_EQ(multiply(tiny, 0.5f), 0.0f);
        {
            const FlushToZeroGuard nested;  // already on: stays on, and the outer state survives
            EXPECT_EQ(multiply(tiny, 0.5f), 0.0f);
        }
        EXPECT_EQ(multiply(tiny, 0.5f), 0.0f);
    }
    // Comparisons and the probes set status flags; the mode itself is the caller's again.
    EXPECT_EQ(FlushToZeroGuard::read() & FlushToZeroGuard::kModeBits, before & FlushToZeroGuard::kModeBits);
    EXPECT_GT(multiply(tiny, 0.5f), 0.0f);
}

TEST(FlushToZero, LeavesACallerThatAlreadyFlushesAsItWas) {
    const auto before = FlushToZeroGuard::read();
    FlushToZeroGuard::write(before | FlushToZeroGuard::kFlushBits);
    { const FlushToZeroGuard guard; }
    EXPECT_EQ(FlushToZeroGuard::read() & FlushToZeroGuard::kModeBits,
              (before | FlushToZeroGuard::kFlushBits) & FlushToZeroGuard::kModeBits);
    FlushToZeroGuard::write(before);
}
