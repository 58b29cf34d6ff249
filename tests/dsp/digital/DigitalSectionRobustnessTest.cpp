// Bad input samples and long silences.
#include "dsp/digital/DigitalSection.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "DigitalTestSupport.h"
#include "hostkit/Noise.h"

using namespace veltra;

namespace {

// Puts both cuts and all four bands to work. The bands are in by default, so only their gains are
// set; each is away from 0 dB so that the band really filters.
ParameterSnapshot everythingIn() {
    ParameterSnapshot s;
    s.cuts[DigitalCut::Low].in = true;
    s.cuts[DigitalCut::Low].step = 0;  // 12 Hz, order 8: the slowest to decay
    s.cuts[DigitalCut::High].in = true;
    s.cuts[DigitalCut::High].step = 4;
    s.bands[DigitalBand::LowShelf].gainDb = 9.0;
    s.bands[DigitalBand::LoMid].gainDb = -6.0;
    s.bands[DigitalBand::HiMid].gainDb = 12.0;
    s.bands[DigitalBand::HighShelf].gainDb = -3.0;
    return s;
}

// NaN and infinities are taken as 0 before any filter: the output is what
// zeros in their place give, during the burst and ever after, also across
// settings changes that take filters out of the path and back.
TEST(DigitalSectionRobustness, NonFiniteInputActsAsZero) {
    digitaltest::FlushToZeroScope ftz;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const std::size_t total = 48000;
    std::vector<float> left = hostkit::uniformNoise(total, 1, 0.5f), right = hostkit::uniformNoise(total, 2, 0.5f);
    std::vector<float> zeroedLeft = left, zeroedRight = right;
    // Left is hit in frames 1000 to 1099 and right in 1500 to 1599, so no frame is bad in both
    // channels and a fault spreading from one to the other would show. The NaNs in the right
    // channel carry the opposite sign.
    for (std::size_t n = 1000; n < 1100; ++n) {
        left[n] = n % 3 == 0 ? nan : (n % 3 == 1 ? inf : -inf);
        right[n + 500] = n % 2 == 0 ? -nan : inf;
        zeroedLeft[n] = 0.0f;
        zeroedRight[n + 500] = 0.0f;
    }
    ParameterSnapshot bypassed;
    for (DigitalBandSetting& band : bypassed.bands) band.in = false;

    // Filters the buffers in place with a section of its own, so the two runs share nothing but
    // the schedule of changes. 12800 and 25600 are multiples of 64; with a block size that does
    // not divide them, `done` would step over them and the updates would silently not happen.
    auto run = [&](std::vector<float>& l, std::vector<float>& r) {
        DigitalSection section;
        digitaltest::prepare(section, 48000.0, everythingIn());
        for (std::size_t done = 0; done < total; done += 64) {
            if (done == 12800) section.update(bypassed, false);
            if (done == 25600) section.update(everythingIn(), false);
            digitaltest::process(section, l, r, done, std::min<std::size_t>(64, total - done));
        }
    };
    run(left, right);
    run(zeroedLeft, zeroedRight);
    // The comparison below cannot stand in for this check: two outputs holding the same NaN bits
    // would compare equal.
    for (std::size_t n = 0; n < total; ++n) {
        ASSERT_TRUE(std::isfinite(left[n]) && std::isfinite(right[n])) << n;
    }
    // Compares bits rather than values, so even a 0 that differs only in sign fails.
    EXPECT_EQ(std::memcmp(left.data(), zeroedLeft.data(), total * sizeof(float)), 0);
    EXPECT_EQ(std::memcmp(right.data(), zeroedRight.data(), total * sizeof(float)), 0);
}

bool subnormal(double v) { return std::fpclassify(v) == FP_SUBNORMAL; }

// Looks at both channels of each cut section in use and of every band. Sections past
// `sectionCount` are left out, as they are not part of the current cascade.
int subnormalStates(const DigitalSection& section) {
    int count = 0;
    auto countSection = [&](const double* s1, const double* s2) {
        for (int ch = 0; ch < 2; ++ch) count += subnormal(s1[ch]) + subnormal(s2[ch]);
    };
    for (const CutFilter* cut : {&inside(section).lowCut, &inside(section).highCut}) {
        for (int i = 0; i < cut->current.sectionCount; ++i) {
            countSection(cut->current.sections[i].s1, cut->current.sections[i].s2);
        }
    }
    for (const ParametricBand& band : inside(section).bands) countSection(band.s1, band.s2);
    return count;
}

// Under the block's flush-to-zero, neither denormal-level input nor a minute
// of silence after a loud passage leaves any filter state in denormals.
TEST(DigitalSectionRobustness, StateNeverSitsInDenormals) {
    // Must be in place before the section first runs, since the state is only expected to stay out
    // of denormals under this mode.
    digitaltest::FlushToZeroScope ftz;
    DigitalSection section;
    digitaltest::prepare(section, 48000.0, everythingIn());
    const std::size_t second = 48000;
    std::vector<float> left = hostkit::uniformNoise(second, 3, 0.5f), right = hostkit::uniformNoise(second, 4, 0.5f);
    digitaltest::process(section, left, right, 0, second);

    std::vector<float> tiny(second);
    for (std::size_t n = 0; n < second; ++n) {
        tiny[n] = (n % 2 ? 1.0f : -1.0f) * std::numeric_limits<float>::denorm_min() * static_cast<float>(n % 7);
    }
    std::vector<float> silence(second, 0.0f);
    // The section keeps its state through all 70 rounds, while the buffers are made anew each time
    // because processing overwrites them. The state is checked after every second, not just at the
    // end: a decaying filter may pass through the denormal range and reach 0 later, which a single
    // final check would miss.
    for (int s = 0; s < 70; ++s) {
        std::vector<float> l = s < 2 ? tiny : silence, r = l;
        digitaltest::process(section, l, r, 0, second);
        ASSERT_EQ(subnormalStates(section), 0) << "after " << s + 1 << " s";
        for (std::size_t n = 0; n < second; ++n) {
            ASSERT_FALSE(subnormal(l[n]) || subnormal(r[n])) << s << " " << n;
        }
    }
}

}  // namespace
