// For programs that link the whole plug-in in and drive it through its C ABI
// as a host would: the entry point, a dispatcher shorthand, a host callback
// that only counts automation, and a chunk save.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "host/VstAbi.h"

extern "C" AEffect* VSTPluginMain(audioMasterCallback host);

inline VstIntPtr dispatch(AEffect* effect, VstInt32 opcode, VstInt32 index = 0, VstIntPtr value = 0,
                          void* ptr = nullptr, float opt = 0.0f) {
    return effect->dispatcher(effect, opcode, index, value, ptr, opt);
}

// Answers the version query and counts audioMasterAutomate calls, nothing
// else. It allocates and locks nothing, so it may be called from the audio
// thread of a test that counts allocations or runs under ThreadSanitizer.
struct CountingHost {
    static inline std::atomic<long> automations{0};

    static VstIntPtr callback(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float) {
        if (opcode == audioMasterAutomate) automations.fetch_add(1, std::memory_order_relaxed);
        return opcode == audioMasterVersion ? 2400 : 0;
    }
};

// A copy of the effect's state chunk; empty when it gives none.
inline std::vector<std::uint8_t> chunkOf(AEffect* effect) {
    void* data = nullptr;
    const VstIntPtr size = dispatch(effect, effGetChunk, 0, 0, &data);
    if (size <= 0 || data == nullptr) return {};
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    return std::vector<std::uint8_t>(bytes, bytes + size);
}
