// The audio half of a concurrency test: a thread of its own that calls
// processReplacing a fixed number of times on a stereo input of 256-frame
// blocks while the test's thread plays the host, and notes whether every
// output sample stayed finite. It does a fixed amount of work and yields
// between blocks: a thread spinning on an atomic flag is very slow under
// user-mode emulation.
#pragma once

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

#include "host/VstAbi.h"

class AudioThread {
public:
    static constexpr int kFrames = 256;

    // sample(channel, frame) fills the input once; the same block is processed every time.
    template <typename Sample>
    AudioThread(AEffect* effect, int blocks, Sample sample) {
        for (int c = 0; c < 2; ++c) {
            in[c].resize(kFrames);
            for (int j = 0; j < kFrames; ++j) in[c][j] = sample(c, j);
            out[c].assign(kFrames, 0.0f);
        }
        thread = std::thread([this, effect, blocks] { run(effect, blocks); });
    }
    ~AudioThread() { join(); }
    AudioThread(const AudioThread&) = delete;
    AudioThread& operator=(const AudioThread&) = delete;

    void join() {
        if (thread.joinable()) thread.join();
    }

    bool outputFinite() const { return finite.load(); }

private:
    void run(AEffect* effect, int blocks) {
        float* inputs[2] = {in[0].data(), in[1].data()};
        float* outputs[2] = {out[0].data(), out[1].data()};
        for (int block = 0; block < blocks; ++block) {
            effect->processReplacing(effect, inputs, outputs, kFrames);
            for (const auto& channel : out) {
                for (float v : channel) {
                    if (!std::isfinite(v)) finite = false;
                }
            }
            std::this_thread::yield();
        }
    }

    std::vector<float> in[2], out[2];
    std::atomic<bool> finite{true};
    std::thread thread;
};
