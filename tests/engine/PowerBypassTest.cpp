// The Power crossfade on its own: ring sizes, the linear 10 ms fade that
// carries across blocks, the exact dry copy once faded, and the way back.
#include <gtest/gtest.h>

#include <cmath>
#include <utility>
#include <vector>

#include "engine/PowerBypass.h"

using namespace veltra;

namespace {

// Dry input and a different "processed" signal for one block. The fade's
// weight is summed frame by frame in floats, so it is checked to 1e-5; a
// wrong step is off by 1e-3 within a few hundred frames.
struct Block {
    explicit Block(int n, int start) : dry{std::vector<float>(n), std::vector<float>(n)}, out(dry) {
        for (int j = 0; j < n; ++j) {
            for (int c = 0; c < 2; ++c) {
                dry[c][j] = std::sin(0.01f * static_cast<float>(start + j)) + static_cast<float>(c);
                out[c][j] = 0.5f - 0.25f * static_cast<float>(c);  // what the sections made of it
            }
        }
    }
    void run(PowerBypass& power, bool on) {
        const int n = static_cast<int>(dry[0].size());
        power.capture(dry[0].data(), dry[1].data(), n);
        float* channels[2] = {out[0].data(), out[1].data()};
        power.apply(channels, 2, n, on);
    }
    std::vector<float> dry[2];
    std::vector<float> out[2];
};

}  // namespace

// The fade's step per frame: 10 ms of the rate, at least one frame, in floats.
float stepFor(double rate) {
    const float frames = static_cast<float>(rate) * 0.01f;
    return 1.0f / (frames > 1.0f ? frames : 1.0f);
}

TEST(PowerBypass, RingsAndStepFollowBlockSizeAndRate) {
    EXPECT_NEAR(stepFor(44100.0), 1.0 / 441.0, 1e-9);
    struct Case {
        int maxBlock;
        double rate;
        int size;
        float step;
    };
    const Case cases[] = {
        {512, 48000.0, 16384, stepFor(48000.0)},   {8192, 44100.0, 16384, stepFor(44100.0)},
        {8193, 48000.0, 16384, stepFor(48000.0)},  {16384, 48000.0, 32768, stepFor(48000.0)},
        {0, 44100.0, 16384, stepFor(44100.0)},     {-3, 44100.0, 16384, stepFor(44100.0)},
        {1 << 30, 96000.0, 131072, stepFor(96000.0)},  // huge announcements stop at 65536-frame blocks
        {64, 50.0, 16384, 1.0f},                       // below 100 Hz a fade is one frame
    };
    for (const Case& c : cases) {
        PowerBypass power;
        ASSERT_TRUE(power.prepare(c.maxBlock, c.rate));
        EXPECT_EQ(power.ringFrames(), c.size) << c.maxBlock;
        // The first frame of a fade keeps 1 - step of the processed signal.
        power.reset(true);
        Block b(1, 0);
        b.run(power, false);
        for (int ch = 0; ch < 2; ++ch) {
            const float dry = b.dry[ch][0];
            EXPECT_EQ(b.out[ch][0], std::fmaf(0.5f - 0.25f * static_cast<float>(ch) - dry, 1.0f - c.step, dry)) << c.rate;
        }
    }
}

TEST(PowerBypass, OffFadesLinearlyOverTenMillisecondsAcrossBlocksThenCopiesTheDryInput) {
    PowerBypass power;
    ASSERT_TRUE(power.prepare(256, 44100.0));
    power.reset(true);
    const double step = 1.0 / 441.0;
    int frame = 0;
    for (int n : {100, 37, 256, 1, 200}) {  // 594 frames: the fade ends inside the fourth block
        Block b(n, frame);
        b.run(power, false);
        for (int j = 0; j < n; ++j, ++frame) {
            const double weight = std::max(0.0, 1.0 - (frame + 1) * step);
            for (int c = 0; c < 2; ++c) {
                const double dry = b.dry[c][j];
                const double processed = 0.5 - 0.25 * c;
                const double expected = dry + (processed - dry) * weight;
                if (frame >= 441) {
                    ASSERT_EQ(b.out[c][j], b.dry[c][j]) << "frame " << frame;
                } else {
                    ASSERT_NEAR(b.out[c][j], expected, 1e-5) << "frame " << frame << " channel " << c;
                }
            }
        }
    }
}

TEST(PowerBypass, BackOnFadesInAndThenLeavesTheProcessedSignalUntouched) {
    PowerBypass power;
    ASSERT_TRUE(power.prepare(256, 48000.0));
    power.reset(false);
    int frame = 0;
    for (int n : {300, 300, 64}) {
        Block b(n, frame);
        const std::vector<float> processed[2] = {b.out[0], b.out[1]};
        b.run(power, true);
        for (int j = 0; j < n; ++j, ++frame) {
            const double weight = std::min(1.0, (frame + 1) / 480.0);
            for (int c = 0; c < 2; ++c) {
                if (frame >= 600) {
                    ASSERT_EQ(b.out[c][j], processed[c][j]) << frame;  // bit for bit
                } else {
                    const double dry = b.dry[c][j];
                    ASSERT_NEAR(b.out[c][j], dry + (processed[c][j] - dry) * weight, 1e-5) << frame;
                }
            }
        }
    }
}

// The engine leaves the capture out while Power is on and no fade runs: the
// outputs through every phase (on, fading out, off, fading in, on again) are
// those of capturing every block.
TEST(PowerBypass, LeavingTheCaptureOutWhileSteadyOnChangesNoOutput) {
    PowerBypass always, skipping;
    ASSERT_TRUE(always.prepare(256, 48000.0));
    ASSERT_TRUE(skipping.prepare(256, 48000.0));
    always.reset(true);
    skipping.reset(true);
    EXPECT_FALSE(skipping.needsDryInput(true));
    EXPECT_TRUE(skipping.needsDryInput(false));
    int frame = 0;
    int captures = 0;
    const std::pair<int, bool> blocks[] = {{200, true}, {256, true},  {100, false}, {256, false}, {256, false},
                                           {64, true},  {256, true},  {256, true},  {17, true},   {256, false}};
    for (const auto& [n, on] : blocks) {
        Block a(n, frame), b(n, frame);
        a.run(always, on);
        if (skipping.needsDryInput(on)) {
            skipping.capture(b.dry[0].data(), b.dry[1].data(), n);
            ++captures;
        }
        float* channels[2] = {b.out[0].data(), b.out[1].data()};
        skipping.apply(channels, 2, n, on);
        for (int c = 0; c < 2; ++c) ASSERT_EQ(a.out[c], b.out[c]) << "block at frame " << frame;
        frame += n;
    }
    EXPECT_EQ(captures, 7);  // every block but the three with Power on and no fade
}

TEST(PowerBypass, ResetJumpsWithoutAFadeAndClearsTheRings) {
    PowerBypass power;
    ASSERT_TRUE(power.prepare(64, 44100.0));
    power.reset(true);
    Block warm(64, 0);
    warm.run(power, true);
    power.reset(false);
    // Without a capture the blend reads the cleared rings: silence.
    std::vector<float> left(64, 3.0f), right(64, 3.0f);
    float* outputs[2] = {left.data(), right.data()};
    power.apply(outputs, 2, 64, false);
    EXPECT_EQ(left, std::vector<float>(64, 0.0f));
    EXPECT_EQ(right, std::vector<float>(64, 0.0f));
    Block b(64, 64);
    b.run(power, false);
    EXPECT_EQ(b.out[0], b.dry[0]);  // Off from the first frame
    EXPECT_EQ(b.out[1], b.dry[1]);
}

// Power fully off copies the captured frames, so the blend shows what the
// rings hold at the block's place.
TEST(PowerBypass, CaptureWrapsTheRingAndTakesMissingChannelsAsSilence) {
    PowerBypass power;
    ASSERT_TRUE(power.prepare(64, 44100.0));
    power.reset(false);
    std::vector<float> left(1000), right(1000);
    for (int j = 0; j < 1000; ++j) {
        left[j] = static_cast<float>(j + 1);
        right[j] = -static_cast<float>(j + 1);
    }
    auto blend = [&](const float* l, const float* r) {
        power.capture(l, r, 1000);
        std::vector<float> out[2] = {std::vector<float>(1000, 3.0f), std::vector<float>(1000, 3.0f)};
        float* outputs[2] = {out[0].data(), out[1].data()};
        power.apply(outputs, 2, 1000, false);
        return std::vector<std::vector<float>>{out[0], out[1]};
    };
    int written = 0;
    while (written + 1000 <= power.ringFrames()) {
        ASSERT_EQ(blend(left.data(), right.data())[1], right) << written;
        written += 1000;
    }
    // This block crosses the end of the ring; its missing right channel is silence.
    const auto wrapped = blend(left.data(), nullptr);
    EXPECT_EQ(wrapped[0], left);
    EXPECT_EQ(wrapped[1], std::vector<float>(1000, 0.0f));
    // And the next one continues after it.
    EXPECT_EQ(blend(right.data(), left.data())[0], right);

    // A blend with missing outputs skips them.
    power.reset(true);
    power.capture(left.data(), right.data(), 1000);
    std::vector<float> out(1000, 3.0f);
    float* outputs[2] = {nullptr, out.data()};
    power.apply(outputs, 2, 1000, false);
    power.apply(nullptr, 2, 1000, false);
    EXPECT_LT(out[999], 3.0f);
}
