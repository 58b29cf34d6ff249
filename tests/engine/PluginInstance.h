// The built plug-in as a host holds it: one instance of the library opened
// through VSTPluginMain, configured and fed through the effect record only.
// Signals are stereo buffers made here.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "host/BuiltPlugin.h"
#include "hostkit/Noise.h"
#include "hostkit/RecordingHost.h"

struct Stereo {
    explicit Stereo(int n = 0) : frames(n) {
        for (auto& c : ch) c.assign(static_cast<std::size_t>(n), 0.0f);
    }
    float* at(int c, int start) { return ch[c].data() + start; }
    int frames;
    std::vector<float> ch[2];
};

// Uniform noise with the given peak, different in each channel (drawn in
// turns, left and right frame by frame).
inline Stereo noise(int n, float peak, unsigned seed) {
    Stereo s(n);
    const std::vector<float> drawn = hostkit::uniformNoise(2 * static_cast<std::size_t>(n), seed, peak);
    for (int j = 0; j < n; ++j) {
        s.ch[0][j] = drawn[2 * static_cast<std::size_t>(j)];
        s.ch[1][j] = drawn[2 * static_cast<std::size_t>(j) + 1];
    }
    return s;
}

// The same sine in both channels.
inline Stereo sine(int n, double hz, double rate, float peak) {
    Stereo s(n);
    for (int j = 0; j < n; ++j) {
        const auto v = static_cast<float>(peak * std::sin(2.0 * M_PI * hz * j / rate));
        s.ch[0][j] = v;
        s.ch[1][j] = v;
    }
    return s;
}

class PluginInstance {
public:
    PluginInstance(const hostkit::PluginLibrary& library, float rate, int blockSize) {
        effect = library.create(hostkit::RecordingHost::callback);
        if (effect == nullptr) return;
        dispatch(effect, effSetSampleRate, 0, 0, nullptr, rate);
        dispatch(effect, effSetBlockSize, 0, blockSize);
    }
    ~PluginInstance() {
        if (effect != nullptr) dispatch(effect, effClose);
    }
    PluginInstance(const PluginInstance&) = delete;
    PluginInstance& operator=(const PluginInstance&) = delete;

    bool open() const { return effect != nullptr; }
    void switchOn() { dispatch(effect, effMainsChanged, 0, 1); }
    void set(int index, float value) { effect->setParameter(effect, index, value); }
    float get(int index) const { return effect->getParameter(effect, index); }

    // One host block from in[start..] into out[start..] (separate buffers).
    void block(Stereo& in, Stereo& out, int start, int frames) {
        float* inputs[2] = {in.at(0, start), in.at(1, start)};
        float* outputs[2] = {out.at(0, start), out.at(1, start)};
        effect->processReplacing(effect, inputs, outputs, frames);
    }

    // The whole signal in blocks of blockFrames (the last one shorter);
    // before(b, start) runs ahead of block b.
    Stereo run(Stereo in, int blockFrames, const std::function<void(int, int)>& before = {}) {
        Stereo out(in.frames);
        int b = 0;
        for (int start = 0; start < in.frames; start += blockFrames, ++b) {
            if (before) before(b, start);
            block(in, out, start, std::min(blockFrames, in.frames - start));
        }
        return out;
    }

    AEffect* effect = nullptr;
};
