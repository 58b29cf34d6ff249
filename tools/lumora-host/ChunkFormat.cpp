/*
 * Decodes a state chunk front to back with one moving position: a 12-byte header, the counted
 * records, then an optional length-prefixed block of extra bytes. Record fields are checked
 * against the size before they are read, and a record that is cut short discards the whole result.
 */
#include "ChunkFormat.h"

#include <cstring>

namespace lumora {

namespace {

// Puts the bytes together lowest first, whatever the machine's byte order or the pointer's
// alignment: 01 02 00 00 reads as 513.
std::uint32_t readU32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

float readFloat(const std::uint8_t* p) {
    const std::uint32_t bits = readU32(p);
    float value;
    // Copying the bits keeps the float's exact pattern, where a cast would convert the integer's
    // value.
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

}  // namespace

std::optional<ChunkContents> parseChunk(const std::vector<std::uint8_t>& bytes) {
    const std::size_t size = bytes.size();
    if (size < 12 || std::memcmp(bytes.data(), "NQRZ", 4) != 0) return std::nullopt;
    ChunkContents contents;
    contents.version = readU32(&bytes[4]);
    const std::uint32_t count = readU32(&bytes[8]);
    std::size_t position = 12;
    for (std::uint32_t r = 0; r < count; ++r) {
        if (position >= size) return std::nullopt;
        const std::size_t length = bytes[position];
        // A record is a length byte, the id and a 4-byte float; a 3-letter id makes that 8 bytes,
        // or 12 from version 2 on.
        if (position + 1 + length + 4 > size) return std::nullopt;
        ChunkRecord record;
        record.id.assign(reinterpret_cast<const char*>(&bytes[position + 1]), length);
        position += 1 + length;
        record.plain = readFloat(&bytes[position]);
        position += 4;
        if (contents.version >= 2) {
            if (position + 4 > size) return std::nullopt;
            record.normalized = readFloat(&bytes[position]);
            position += 4;
        }
        contents.records.push_back(std::move(record));
    }
    // A chunk may end right after its records; extra then stays empty.
    if (position + 4 <= size) {
        const std::size_t extra = readU32(&bytes[position]);
        position += 4;
        if (extra <= size - position) {
            contents.extra.assign(bytes.begin() + static_cast<std::ptrdiff_t>(position),
                                  bytes.begin() + static_cast<std::ptrdiff_t>(position + extra));
        }
    }
    return contents;
}

}  // namespace lumora
