// The single-precision fused multiply-add worked out by rounding to odd must
// give what std::fmaf gives, bit for bit, on every target: on random operands
// of every class, on the Power crossfade's own operands, on sums that fall a
// hair off a rounding tie (where rounding twice goes wrong), and with
// flush-to-zero on, as in every audio block. And the double-precision steps
// round once where the target fuses them and twice elsewhere.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "dsp/FusedMultiplyAdd.h"
#include "framework/FlushToZero.h"

using namespace veltra;

namespace {

struct Operands {
    float a, b, c;
};

// Same bits, or both NaN (a NaN's payload is the platform's business).
bool agree(float x, float y) {
    return std::bit_cast<std::uint32_t>(x) == std::bit_cast<std::uint32_t>(y) || (std::isnan(x) && std::isnan(y));
}

int disagreements(const std::vector<Operands>& cases) {
    int wrong = 0;
    for (const Operands& o : cases) {
        const float expected = std::fmaf(o.a, o.b, o.c);
        if (!agree(fusedMultiplyAddByRoundToOdd(o.a, o.b, o.c), expected)) ++wrong;
        if (!agree(fusedMultiplyAdd(o.a, o.b, o.c), expected)) ++wrong;
        if (wrong > 0 && wrong < 4)
            ADD_FAILURE() << std::hexfloat << o.a << " * " << o.b << " + " << o.c << ": fmaf " << expected
                          << ", by rounding to odd " << fusedMultiplyAddByRoundToOdd(o.a, o.b, o.c);
    }
    return wrong;
}

float fromBits(std::uint32_t bits) { return std::bit_cast<float>(bits); }

// Any bit pattern: zeros, subnormals, normals, infinities and NaNs of both signs.
std::vector<Operands> anyBits(int count, unsigned seed) {
    std::mt19937 rng(seed);
    std::vector<Operands> cases;
    for (int i = 0; i < count; ++i) cases.push_back({fromBits(rng()), fromBits(rng()), fromBits(rng())});
    return cases;
}

// Operands whose product and addend overlap, so the sum cancels and rounds:
// exponents within a few dozen of each other, subnormals included.
std::vector<Operands> overlapping(int count, unsigned seed, int lowestExponent) {
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> exponent(lowestExponent, 40);
    std::uniform_int_distribution<int> near(-30, 30);
    auto value = [&](int e) {
        const float mantissa = static_cast<float>(rng() & 0xFFFFFFu) / 16777216.0f + 0.5f;  // 24 bits in [0.5, 1)
        const float v = std::ldexp(mantissa, e);
        return rng() & 1u ? -v : v;
    };
    std::vector<Operands> cases;
    for (int i = 0; i < count; ++i) {
        const int ea = exponent(rng), eb = near(rng);
        cases.push_back({value(ea), value(eb), value(ea + eb + near(rng) / 10)});
    }
    return cases;
}

// The Power crossfade: out = dry + (processed - dry) * g, g stepping by 1/441
// or 1/480 between 0 and 1, and the gain's own step per block.
std::vector<Operands> powerFade(unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> sample(-1.5f, 1.5f);
    std::vector<Operands> cases;
    for (float step : {1.0f / 441.0f, 1.0f / 480.0f}) {
        float g = 1.0f;
        for (int j = 0; j < 40000; ++j) {
            g = std::max(0.0f, g - step);
            if (g == 0.0f) g = 1.0f;
            const float dry = sample(rng) * (rng() % 50 == 0 ? 1e-30f : 1.0f);
            const float processed = sample(rng);
            cases.push_back({processed - dry, g, dry});
        }
        for (int n = 1; n <= 4096; ++n) cases.push_back({-step, static_cast<float>(n), g});
    }
    return cases;
}

// a * b = 2^(e-24) (1 + m 2^-23)(1 - 2m 2^-24) = 2^(e-24) (1 - m^2 2^-46), and c
// has an odd last bit at scale 2^e: the exact sum lies m^2 2^-70 (scaled)
// below the tie between c and its upper neighbour, closer than a double can
// tell, so rounding to double and then to float lands on the tie and goes
// to the even neighbour, the wrong one.
std::vector<Operands> nearTies(unsigned seed) {
    std::mt19937 rng(seed);
    std::vector<Operands> cases;
    for (int i = 0; i < 20000; ++i) {
        const int m = 1 + static_cast<int>(rng() % 361);
        const int e = static_cast<int>(rng() % 160) - 100;
        const float a = std::ldexp(1.0f + static_cast<float>(m) * 0x1p-23f, e - 24);
        const float b = 1.0f - static_cast<float>(2 * m) * 0x1p-24f;
        const float c = std::ldexp(1.0f + static_cast<float>(2 * (rng() % 4194304u) + 1) * 0x1p-23f, e);
        if (rng() & 1u)
            cases.push_back({a, b, c});
        else
            cases.push_back({-a, b, -c});
    }
    return cases;
}

std::vector<Operands> edges() {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float tiny = std::numeric_limits<float>::denorm_min();
    const float least = std::numeric_limits<float>::min();
    const float big = std::numeric_limits<float>::max();
    const float values[] = {0.0f, -0.0f, 1.0f, -1.0f, 0.5f, tiny, -tiny, least, -least, 0x1.fffffep-127f,
                            big, -big, inf, -inf, nan, 3.0f, 1.0f / 3.0f, 0x1.000002p0f};
    std::vector<Operands> cases;
    for (float a : values)
        for (float b : values)
            for (float c : values) cases.push_back({a, b, c});
    return cases;
}

TEST(FusedMultiplyAdd, RoundingToOddAgreesWithFmafBitForBit) {
    EXPECT_EQ(disagreements(anyBits(300000, 1)), 0);
    EXPECT_EQ(disagreements(overlapping(300000, 2, -150)), 0);
    EXPECT_EQ(disagreements(powerFade(3)), 0);
    EXPECT_EQ(disagreements(edges()), 0);
}

TEST(FusedMultiplyAdd, SumsAHairOffATieAreRoundedOnce) {
    const std::vector<Operands> cases = nearTies(4);
    int doubleRoundingWrong = 0;
    for (const Operands& o : cases) {
        const float twice = static_cast<float>(static_cast<double>(o.a) * static_cast<double>(o.b) + static_cast<double>(o.c));
        doubleRoundingWrong += !agree(twice, std::fmaf(o.a, o.b, o.c));
    }
    EXPECT_EQ(doubleRoundingWrong, static_cast<int>(cases.size()));  // the fixture hits the ties
    EXPECT_EQ(disagreements(cases), 0);
}

TEST(FusedMultiplyAdd, AgreesUnderFlushToZero) {
    FlushToZeroGuard ftz;
    EXPECT_EQ(disagreements(overlapping(200000, 5, -150)), 0);
    EXPECT_EQ(disagreements(anyBits(100000, 6)), 0);
    EXPECT_EQ(disagreements(powerFade(7)), 0);
    EXPECT_EQ(disagreements(nearTies(8)), 0);
    EXPECT_EQ(disagreements(edges()), 0);
}

// (1 + 2⁻³⁰)² = 1 + 2⁻²⁹ + 2⁻⁶⁰: the last term survives only if the product
// is not rounded before the sum.
TEST(FusedMultiplyAdd, DoubleStepsAreFusedExactlyWhereThePolicySays) {
    const double a = 1.0 + 0x1p-30;
    const double sum = 1.0 + 0x1p-29;
    EXPECT_EQ(multiplyAdd(a, a, -sum), kFusedSteps ? 0x1p-60 : 0.0);
    EXPECT_EQ(multiplySubtract(a, a, sum), kFusedSteps ? -0x1p-60 : 0.0);
#if defined(__aarch64__)
    EXPECT_TRUE(kFusedSteps);
#else
    EXPECT_FALSE(kFusedSteps);
#endif
}

}  // namespace
