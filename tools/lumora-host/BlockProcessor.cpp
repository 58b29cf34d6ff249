/*
 * Cuts stereo audio into blocks and passes them through a plug-in using buffers owned by the
 * processor. run() loops over processBlock() and copies the results out; a caller can also use
 * processBlock() directly and read the outputs before the next block replaces them.
 * runOnAudioThread() is independent of the class and supplies the thread to do such work on.
 */
#include "BlockProcessor.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <thread>

#include "Errors.h"

namespace lumora {

BlockProcessor::BlockProcessor(PluginHost& plugin, int blockSize) : plugin_(plugin), blockSize_(blockSize) {
    if (plugin.numOutputs() < 1) throw ToolError(plugin.path() + " has no audio outputs");
    const auto size = static_cast<std::size_t>(blockSize);
    inputs_.assign(static_cast<std::size_t>(plugin.numInputs()), std::vector<float>(size, 0.0f));
    outputs_.assign(static_cast<std::size_t>(plugin.numOutputs()), std::vector<float>(size, 0.0f));
    // The pointers are taken once the buffers have their final size. Resizing a channel later
    // would leave them dangling.
    for (auto& channel : inputs_) inputPointers_.push_back(channel.data());
    for (auto& channel : outputs_) outputPointers_.push_back(channel.data());
    // Some plug-ins read one pointer past zero inputs; give them a valid array.
    if (inputPointers_.empty()) inputPointers_.push_back(nullptr);
}

// At most blockSize frames fit, as the copies below do not check the length.
void BlockProcessor::processBlock(const float* left, const float* right, int frames) {
    const auto bytes = static_cast<std::size_t>(frames) * sizeof(float);
    for (std::size_t c = 0; c < inputs_.size(); ++c) {
        float* in = inputs_[c].data();
        if (c == 0) {
            std::memcpy(in, left, bytes);
        } else if (c == 1) {
            std::memcpy(in, right, bytes);
        } else {
            std::memset(in, 0, bytes);
        }
    }
    // Stale output from the last block must never pass for this one's.
    for (auto& channel : outputs_) std::fill(channel.begin(), channel.begin() + frames, 0.0f);
    plugin_.process(inputPointers_.data(), outputPointers_.data(), frames);
}

void BlockProcessor::run(const float* left, const float* right, float* outLeft, float* outRight,
                         std::int64_t frames) {
    for (std::int64_t done = 0; done < frames;) {
        // With blocks of 256, 1000 frames go through as 256, 256, 256 and 232.
        const int n = static_cast<int>(std::min<std::int64_t>(blockSize_, frames - done));
        processBlock(left + done, right + done, n);
        const auto bytes = static_cast<std::size_t>(n) * sizeof(float);
        std::memcpy(outLeft + done, outputs_[0].data(), bytes);
        std::memcpy(outRight + done, outputs_[outputs_.size() > 1 ? 1 : 0].data(), bytes);
        done += n;
    }
}

void runOnAudioThread(const std::function<void()>& work) {
    std::exception_ptr failure;
    std::thread audio([&] {
        // An exception that leaves a thread's function ends the program, so it is stored here and
        // thrown again on the calling thread. The join comes before the stored value is read, so
        // the worker has finished writing it.
        try {
            work();
        } catch (...) {
            failure = std::current_exception();
        }
    });
    audio.join();
    if (failure) std::rethrow_exception(failure);
}

}  // namespace lumora
