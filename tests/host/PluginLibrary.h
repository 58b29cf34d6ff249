// Loads the built plug-in library the way a host does (dlopen, dlsym of
// VSTPluginMain) and closes it again when the object goes.
#pragma once

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "host/VstAbi.h"

// Owns one dlopen handle and the entry point found in it, and hands out effects through create().
// The free functions below work on such an effect: dispatch() is the base for textOf() and
// chunkOf(), while cellsOf() reads the parameters directly. Effects run code from the library, so
// they must be closed before this object is destroyed.
class PluginLibrary {
public:
    PluginLibrary() {
        // RTLD_NOW resolves every function at load, so an unresolved one fails here and not in
        // mid-test; RTLD_LOCAL keeps the library's symbols from those loaded later.
        handle = dlopen(VELTRA_PLUGIN_PATH, RTLD_NOW | RTLD_LOCAL);
        if (handle != nullptr) entry = reinterpret_cast<VstPluginMainProc>(dlsym(handle, "VSTPluginMain"));
    }
    ~PluginLibrary() {
        if (handle != nullptr) dlclose(handle);
    }
    PluginLibrary(const PluginLibrary&) = delete;
    PluginLibrary& operator=(const PluginLibrary&) = delete;

    bool loaded() const { return entry != nullptr; }
    AEffect* create(audioMasterCallback host) const { return entry != nullptr ? entry(host) : nullptr; }

private:
    void* handle = nullptr;
    VstPluginMainProc entry = nullptr;
};

// Small helpers over a record's callbacks.
inline VstIntPtr dispatch(AEffect* effect, VstInt32 opcode, VstInt32 index = 0, VstIntPtr value = 0,
                          void* ptr = nullptr, float opt = 0.0f) {
    return effect->dispatcher(effect, opcode, index, value, ptr, opt);
}

inline std::string textOf(AEffect* effect, VstInt32 opcode, VstInt32 index = 0) {
    char buffer[80];
    // Zeroed so that an opcode that writes nothing yields an empty string.
    std::memset(buffer, 0, sizeof buffer);
    dispatch(effect, opcode, index, 0, buffer);
    return buffer;
}

inline std::vector<std::uint8_t> chunkOf(AEffect* effect) {
    void* data = nullptr;
    const VstIntPtr size = dispatch(effect, effGetChunk, 0, 0, &data);
    if (size <= 0 || data == nullptr) return {};
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    // Copied, so the result doesn't depend on how long the plug-in keeps its own buffer.
    return std::vector<std::uint8_t>(bytes, bytes + size);
}

inline std::vector<float> cellsOf(AEffect* effect) {
    std::vector<float> cells;
    for (VstInt32 i = 0; i < effect->numParams; ++i) cells.push_back(effect->getParameter(effect, i));
    return cells;
}

// Stereo host buffers of n frames holding a ramp, with separate outputs.
struct HostBuffers {
    explicit HostBuffers(int n) : frames(n) {
        for (int c = 0; c < 2; ++c) {
            in[c].resize(static_cast<std::size_t>(n));
            out[c].assign(static_cast<std::size_t>(n), -7.0f);
            // Channel 1 is the same ramp lowered by 1, so swapped channels show: frame 3 holds
            // 0.003 and -0.997.
            for (int j = 0; j < n; ++j) in[c][static_cast<std::size_t>(j)] = 0.001f * static_cast<float>(j) - static_cast<float>(c);
            inputs[c] = in[c].data();
            outputs[c] = out[c].data();
        }
    }
    int frames;
    std::vector<float> in[2], out[2];
    float* inputs[2];
    float* outputs[2];
};
