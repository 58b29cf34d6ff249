// Host audio buffers for one stereo effect: two input and two output
// channels of `frames` samples, each with guard values on both sides, so a
// write before or past the block shows in guardsIntact(). inputs and outputs
// are what processReplacing takes.
#pragma once

#include <cstddef>
#include <vector>

namespace hostkit {

class StereoBuffers {
public:
    static constexpr float kGuard = 1234.5f;
    static constexpr int kPad = 4;

    // Inputs start silent, outputs at outputFill (a value no plug-in writes
    // shows which samples it left alone).
    explicit StereoBuffers(int frames, float outputFill = 0.0f) : frames(frames) {
        const std::size_t n = static_cast<std::size_t>(frames);
        for (int c = 0; c < 2; ++c) {
            storage[c].assign(n + 2 * kPad, kGuard);
            storage[2 + c].assign(n + 2 * kPad, kGuard);
            for (std::size_t j = 0; j < n; ++j) {
                storage[c][kPad + j] = 0.0f;
                storage[2 + c][kPad + j] = outputFill;
            }
            inputs[c] = storage[c].data() + kPad;
            outputs[c] = storage[2 + c].data() + kPad;
        }
    }
    StereoBuffers(const StereoBuffers&) = delete;
    StereoBuffers& operator=(const StereoBuffers&) = delete;

    // sample(channel, frame) for every input sample.
    template <typename Sample>
    StereoBuffers& fillInputs(Sample sample) {
        for (int c = 0; c < 2; ++c) {
            for (int j = 0; j < frames; ++j) inputs[c][j] = sample(c, j);
        }
        return *this;
    }

    std::vector<float> input(int c) const { return {inputs[c], inputs[c] + frames}; }
    std::vector<float> output(int c) const { return {outputs[c], outputs[c] + frames}; }

    bool guardsIntact() const {
        for (const auto& channel : storage) {
            for (std::size_t k = 0; k < kPad; ++k) {
                if (channel[k] != kGuard || channel[channel.size() - 1 - k] != kGuard) return false;
            }
        }
        return true;
    }

    const int frames;
    float* inputs[2];
    float* outputs[2];

private:
    std::vector<float> storage[4];  // two inputs, then two outputs
};

}  // namespace hostkit
