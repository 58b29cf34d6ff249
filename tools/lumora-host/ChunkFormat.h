// Reads the plug-in's "NQRZ" state chunk without the plug-in's own code:
// the records name each parameter's id, which hosts never see otherwise.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace lumora {

struct ChunkRecord {
    std::string id;
    float plain;
    std::optional<float> normalized;  // format version 2 and later
};

struct ChunkContents {
    std::uint32_t version;
    std::vector<ChunkRecord> records;
    std::vector<std::uint8_t> extra;
};

// Nothing when the bytes are not a complete chunk of this format.
std::optional<ChunkContents> parseChunk(const std::vector<std::uint8_t>& bytes);

}  // namespace lumora
