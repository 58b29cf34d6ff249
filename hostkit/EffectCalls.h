// Shorthands over an effect record's callbacks, as every host writes them:
// the dispatcher with defaults, a text query, the state chunk copied out and
// every parameter cell read.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "host/VstAbi.h"

namespace hostkit {

inline VstIntPtr dispatch(AEffect* effect, VstInt32 opcode, VstInt32 index = 0, VstIntPtr value = 0,
                          void* ptr = nullptr, float opt = 0.0f) {
    return effect->dispatcher(effect, opcode, index, value, ptr, opt);
}

// A text opcode's answer, in a zeroed buffer well beyond the published limits.
inline std::string textOf(AEffect* effect, VstInt32 opcode, VstInt32 index = 0) {
    char buffer[80];
    std::memset(buffer, 0, sizeof buffer);
    dispatch(effect, opcode, index, 0, buffer);
    buffer[sizeof buffer - 1] = '\0';
    return buffer;
}

// A copy of the effect's state chunk; empty when it gives none.
inline std::vector<std::uint8_t> chunkOf(AEffect* effect) {
    void* data = nullptr;
    const VstIntPtr size = dispatch(effect, effGetChunk, 0, 0, &data);
    if (size <= 0 || data == nullptr) return {};
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    return std::vector<std::uint8_t>(bytes, bytes + size);
}

// Loads a chunk from a copy the effect may read until the call returns; true when taken.
inline bool loadChunk(AEffect* effect, const std::vector<std::uint8_t>& chunk) {
    std::vector<std::uint8_t> copy = chunk;
    return dispatch(effect, effSetChunk, 0, static_cast<VstIntPtr>(copy.size()), copy.data()) != 0;
}

// Every parameter cell, in index order.
inline std::vector<float> cellsOf(AEffect* effect) {
    std::vector<float> cells;
    for (VstInt32 i = 0; i < effect->numParams; ++i) cells.push_back(effect->getParameter(effect, i));
    return cells;
}

}  // namespace hostkit
