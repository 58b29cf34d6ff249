// Feeds stereo audio to a loaded plug-in in host-sized blocks, with separate
// input and output buffers for every pin the plug-in has.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "PluginHost.h"

namespace lumora {

class BlockProcessor {
public:
    BlockProcessor(PluginHost& plugin, int blockSize);

    int blockSize() const { return blockSize_; }
    int outputChannels() const { return static_cast<int>(outputs_.size()); }

    // One block of at most blockSize frames: left to input 0, right to input 1
    // (a one-input plug-in gets left only), further inputs silent.
    void processBlock(const float* left, const float* right, int frames);
    const float* output(int channel) const { return outputs_[static_cast<std::size_t>(channel)].data(); }
    const float* const* outputPointers() const { return outputPointers_.data(); }

    // A whole buffer in blocks; outputs 0 and 1 (output 0 twice for a mono
    // plug-in) go to outLeft and outRight.
    void run(const float* left, const float* right, float* outLeft, float* outRight, std::int64_t frames);

private:
    PluginHost& plugin_;
    int blockSize_;
    std::vector<std::vector<float>> inputs_;
    std::vector<std::vector<float>> outputs_;
    std::vector<float*> inputPointers_;
    std::vector<float*> outputPointers_;
};

// Runs `work` on a thread of its own, as hosts process audio on another
// thread than the one that loaded the plug-in; rethrows what it threw.
void runOnAudioThread(const std::function<void()>& work);

}  // namespace lumora
