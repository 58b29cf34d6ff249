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

#include "host/VstAbi.h"
#include "hostkit/StereoBuffers.h"

class AudioThread {
public:
    static constexpr int kFrames = 256;

    // sample(channel, frame) fills the input once; the same block is processed every time.
    template <typename Sample>
    AudioThread(AEffect* effect, int blocks, Sample sample) {
        buffers.fillInputs(sample);
        thread = std::thread([this, effect, blocks] { run(effect, blocks); });
    }
    ~AudioThread() { join(); }
    AudioThread(const AudioThread&) = delete;
    AudioThread& operator=(const AudioThread&) = delete;

    void join() {
        if (thread.joinable()) thread.join();
    }

    bool outputFinite() const { return finite.load(); }
    // Nothing was written beside the buffers; read after join().
    bool guardsIntact() const { return buffers.guardsIntact(); }

private:
    void run(AEffect* effect, int blocks) {
        for (int block = 0; block < blocks; ++block) {
            effect->processReplacing(effect, buffers.inputs, buffers.outputs, kFrames);
            for (int c = 0; c < 2; ++c) {
                for (int j = 0; j < kFrames; ++j) {
                    if (!std::isfinite(buffers.outputs[c][j])) finite = false;
                }
            }
            std::this_thread::yield();
        }
    }

    hostkit::StereoBuffers buffers{kFrames};
    std::atomic<bool> finite{true};
    std::thread thread;
};
