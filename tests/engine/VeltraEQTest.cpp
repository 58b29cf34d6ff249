#include <gtest/gtest.h>

#include <vector>

#include "engine/VeltraEQ.h"

namespace {

// Two input and two output channels of n frames with guard values around
// each buffer, so a write past the block shows.
struct Buffers {
    static constexpr float kGuard = 1234.5f;
    static constexpr int kPad = 4;
    explicit Buffers(int n) : frames(n) {
        for (int c = 0; c < 2; ++c) {
            in[c].assign(static_cast<std::size_t>(n + 2 * kPad), kGuard);
            out[c].assign(static_cast<std::size_t>(n + 2 * kPad), kGuard);
            for (int j = 0; j < n; ++j) {
                in[c][static_cast<std::size_t>(kPad + j)] = static_cast<float>((c + 1) * 1000 + j);
                out[c][static_cast<std::size_t>(kPad + j)] = 0.0f;
            }
            inputs[c] = in[c].data() + kPad;
            outputs[c] = out[c].data() + kPad;
        }
    }
    bool guardsIntact() const {
        for (const auto* v : {&in[0], &in[1], &out[0], &out[1]}) {
            for (int k = 0; k < kPad; ++k) {
                if ((*v)[static_cast<std::size_t>(k)] != kGuard || (*v)[v->size() - 1 - static_cast<std::size_t>(k)] != kGuard)
                    return false;
            }
        }
        return true;
    }
    int frames;
    std::vector<float> in[2], out[2];
    float* inputs[2];
    float* outputs[2];
};

AudioBlock blockOf(float* const* inputs, int numInputs, float* const* outputs, int numOutputs, int frames) {
    AudioBlock block;
    block.inputs = inputs;
    block.outputs = outputs;
    block.numInputs = numInputs;
    block.numOutputs = numOutputs;
    block.numFrames = frames;
    return block;
}

}  // namespace

TEST(VeltraEQ, IdentityAsTheHostSeesIt) {
    VeltraEQ eq;
    EXPECT_STREQ(eq.effectName, "Veltra Lumora Equalizer");
    EXPECT_STREQ(eq.vendorName, "Norrveld Audio");
    EXPECT_EQ(eq.uniqueId, ('Q' << 24) | ('v' << 16) | ('7' << 8) | 'k');
    EXPECT_EQ(eq.version, 1300);
    EXPECT_EQ(eq.numInputs, 2);
    EXPECT_EQ(eq.numOutputs, 2);
    EXPECT_EQ(eq.latency, 0);
    EXPECT_EQ(eq.tailSize, 44100);
    EXPECT_EQ(eq.sampleRate, 44100.0);
    EXPECT_EQ(eq.maxBlockSize, 128);
    EXPECT_FALSE(eq.isSynth);
    EXPECT_FALSE(eq.receivesMidi);
    EXPECT_FALSE(eq.sendsMidi);
    EXPECT_TRUE(eq.programs.empty());
}

TEST(VeltraEQ, PassesStereoThroughUntouched) {
    VeltraEQ eq;
    eq.prepare(64, 48000.0);
    eq.reset();
    Buffers b(64);
    AudioBlock block = blockOf(b.inputs, 2, b.outputs, 2, 64);
    eq.process(block);
    for (int c = 0; c < 2; ++c) {
        for (int j = 0; j < 64; ++j) ASSERT_EQ(b.outputs[c][j], b.inputs[c][j]) << c << "/" << j;
    }
    EXPECT_TRUE(b.guardsIntact());
}

TEST(VeltraEQ, InPlaceMonoAndMissingChannelsAreSafe) {
    VeltraEQ eq;
    {
        Buffers b(17);
        const std::vector<float> original(b.inputs[0], b.inputs[0] + 17);
        AudioBlock block = blockOf(b.inputs, 2, b.inputs, 2, 17);  // the host's in-place buffers
        eq.process(block);
        EXPECT_EQ(std::vector<float>(b.inputs[0], b.inputs[0] + 17), original);
        EXPECT_TRUE(b.guardsIntact());
    }
    {
        Buffers b(17);
        AudioBlock block = blockOf(b.inputs, 1, b.outputs, 2, 17);  // mono input feeds both outputs
        eq.process(block);
        for (int j = 0; j < 17; ++j) {
            EXPECT_EQ(b.outputs[0][j], b.inputs[0][j]);
            EXPECT_EQ(b.outputs[1][j], b.inputs[0][j]);
        }
    }
    {
        Buffers b(8);
        float* inputs[2] = {b.inputs[0], nullptr};
        float* outputs[2] = {nullptr, b.outputs[1]};
        AudioBlock block = blockOf(inputs, 2, outputs, 2, 8);
        eq.process(block);  // output 1 has no input behind it: it stays as the adapter cleared it
        for (int j = 0; j < 8; ++j) EXPECT_EQ(b.outputs[1][j], 0.0f);
    }
    {
        Buffers b(8);
        AudioBlock noInputs = blockOf(nullptr, 2, b.outputs, 2, 8);
        eq.process(noInputs);
        AudioBlock noOutputs = blockOf(b.inputs, 2, nullptr, 2, 8);
        eq.process(noOutputs);
        AudioBlock zeroInputs = blockOf(b.inputs, 0, b.outputs, 2, 8);
        eq.process(zeroInputs);
        for (int j = 0; j < 8; ++j) EXPECT_EQ(b.outputs[0][j], 0.0f);
        EXPECT_TRUE(b.guardsIntact());
    }
}
