// Programs and the binary state chunk: "NQRZ", version, record count, one
// record per parameter keyed by id, then the engine's extra data. Every
// number is little-endian whatever the target.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "framework/Plugin.h"

namespace veltra {

namespace {

constexpr std::uint8_t kMagic[4] = {'N', 'Q', 'R', 'Z'};
constexpr std::uint32_t kFormatVersion = 2;
constexpr std::size_t kHeaderSize = 12;
constexpr std::size_t kMaxIdLength = 255;

// Shifts pick the bytes by value, so the target's byte order does not matter: 2 becomes 02 00 00
// 00.
bool appendU32(Vector<std::uint8_t>& out, std::uint32_t v) noexcept {
    const std::uint8_t bytes[4] = {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8),
                                   static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 24)};
    return out.append(bytes, 4);
}

bool appendFloat(Vector<std::uint8_t>& out, float f) noexcept {
    std::uint32_t bits = 0;
    // Copying the bits keeps the exact value; 1.0f is 0x3F800000 and is written as 00 00 80 3F.
    std::memcpy(&bits, &f, 4);
    return appendU32(out, bits);
}

std::uint32_t readU32(const std::uint8_t* p) noexcept {
    // Each byte is widened before its shift, as a top byte of 0x80 or more would overflow a signed
    // int.
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

float readFloat(const std::uint8_t* p) noexcept {
    const std::uint32_t bits = readU32(p);
    float f = 0.0f;
    std::memcpy(&f, &bits, 4);
    return f;
}

// id points into the chunk itself, without a terminating NUL, so a record is usable only while
// those bytes live. normalized holds a value from the chunk only when hasNormalized is true;
// version 1 records leave it 0.
struct ChunkRecord {
    const std::uint8_t* id;
    std::size_t idLength;
    float plain;
    float normalized;
    bool hasNormalized;
};

// Walks the parameter records from offset 12. Returns false at the first
// record that does not fit; otherwise position ends just after the records.
template <typename Visit>
bool walkRecords(const std::uint8_t* data, std::size_t size, Visit&& visit, std::size_t& position) noexcept {
    const std::uint32_t version = readU32(data + 4);
    const std::uint32_t count = readU32(data + 8);
    position = kHeaderSize;
    // Every record takes at least 5 bytes, so a huge count runs out of data
    // long before it could be counted up to.
    for (std::uint32_t r = 0; r < count; ++r) {
        // Guards the length byte and keeps size - position from wrapping in the checks below.
        if (position >= size) return false;
        ChunkRecord record{};
        record.idLength = data[position];
        record.id = data + position + 1;
        // A four-letter id asks for 1 + 4 + 4 = 9 bytes here; version 2 then needs 4 more.
        if (size - position < 1 + record.idLength + 4) return false;
        position += 1 + record.idLength;
        record.plain = readFloat(data + position);
        position += 4;
        if (version >= 2) {
            if (size - position < 4) return false;
            record.normalized = readFloat(data + position);
            record.hasNormalized = true;
            position += 4;
        }
        // Earlier records have already been visited when a later one fails, hence the separate
        // checking pass in setChunk.
        visit(record);
    }
    return true;
}

// Ids ordered by their bytes, a shorter id before every longer one it starts.
int compareIds(const String& id, const std::uint8_t* other, std::size_t otherLength) noexcept {
    const std::size_t common = id.size() < otherLength ? id.size() : otherLength;
    const int bytes = common > 0 ? std::memcmp(id.c_str(), other, common) : 0;
    if (bytes != 0) return bytes;
    return id.size() < otherLength ? -1 : (id.size() > otherLength ? 1 : 0);
}

}  // namespace

// The first parameter with this id, as a walk from index 0 finds it; -1 when
// none has it.
int Plugin::findParameterById(const std::uint8_t* id, std::size_t length) noexcept {
    if (idOrder.size() != parameters.size()) {
        if (idOrder.resize(parameters.size())) {
            for (std::size_t i = 0; i < idOrder.size(); ++i) idOrder[i] = static_cast<std::uint32_t>(i);
            std::sort(idOrder.begin(), idOrder.end(), [this](std::uint32_t a, std::uint32_t b) {
                const String& idB = parameters[b].id;
                const int order = compareIds(parameters[a].id, reinterpret_cast<const std::uint8_t*>(idB.c_str()),
                                             idB.size());
                return order != 0 ? order < 0 : a < b;
            });
        } else {
            idOrder.clear();  // no room: every id is compared below
        }
    }
    if (idOrder.size() != parameters.size()) {
        for (std::size_t k = 0; k < parameters.size(); ++k)
            if (parameters[k].id.equals(reinterpret_cast<const char*>(id), length)) return static_cast<int>(k);
        return -1;
    }
    // The first entry not ordered before the id: among equal ids, the lowest index.
    std::size_t low = 0;
    std::size_t high = idOrder.size();
    while (low < high) {
        const std::size_t middle = low + (high - low) / 2;
        if (compareIds(parameters[idOrder[middle]].id, id, length) < 0)
            low = middle + 1;
        else
            high = middle;
    }
    if (low == idOrder.size() || compareIds(parameters[idOrder[low]].id, id, length) != 0) return -1;
    return static_cast<int>(idOrder[low]);
}

void Plugin::setProgram(int index) noexcept {
    if (index < 0 || programs.empty() || static_cast<std::size_t>(index) >= programs.size()) return;
    currentProgram = index;
    const Vector<float>& plainValues = programs[static_cast<std::size_t>(index)].values;
    // With 3 values for 5 parameters, indexes 3 and 4 keep their cells.
    for (std::size_t i = 0; i < parameters.size() && i < plainValues.size(); ++i) {
        storeCell(static_cast<int>(i), parameters[i].toNormalized(plainValues[i]));
    }
    // Stored after the cells, so the audio thread that takes the flag also sees the values written
    // before it.
    resetPending.store(true, std::memory_order_release);
}

std::size_t Plugin::getChunk() noexcept {
    chunkBuffer.clear();
    bool ok = chunkBuffer.append(kMagic, 4) && appendU32(chunkBuffer, kFormatVersion) &&
              appendU32(chunkBuffer, static_cast<std::uint32_t>(parameters.size()));
    for (std::size_t i = 0; ok && i < parameters.size(); ++i) {
        const ParameterInfo& info = parameters[i];
        const float cell = values[i]->load(std::memory_order_relaxed);
        const std::size_t idLength = info.id.size() < kMaxIdLength ? info.id.size() : kMaxIdLength;
        const auto lengthByte = static_cast<std::uint8_t>(idLength);
        // Both forms are saved: setChunk prefers the cell, for a bit-exact restore, and falls back
        // to the plain value when the two disagree.
        ok = chunkBuffer.append(&lengthByte, 1) &&
             chunkBuffer.append(reinterpret_cast<const std::uint8_t*>(info.id.c_str()), idLength) &&
             appendFloat(chunkBuffer, info.toPlain(cell)) && appendFloat(chunkBuffer, cell);
    }
    if (ok) {
        Vector<std::uint8_t> extra;
        saveExtraState(extra);
        ok = extra.size() <= 0xFFFFFFFFu && appendU32(chunkBuffer, static_cast<std::uint32_t>(extra.size())) &&
             chunkBuffer.append(extra.data(), extra.size());
    }
    if (!ok) {
        chunkBuffer.clear();
        return 0;
    }
    return chunkBuffer.size();
}

bool Plugin::setChunk(const void* data, std::size_t size) noexcept {
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    if (bytes == nullptr || size < kHeaderSize || std::memcmp(bytes, kMagic, 4) != 0) return false;

    // The whole chunk is checked before anything is applied: a host told that
    // the load failed must not be left with half of it.
    std::size_t position = 0;
    if (!walkRecords(bytes, size, [](const ChunkRecord&) {}, position)) return false;

    // A record whose id no parameter has is skipped.
    auto apply = [this](const ChunkRecord& record) {
        const int k = findParameterById(record.id, record.idLength);
        if (k < 0) return;
        const ParameterInfo& info = parameters[static_cast<std::size_t>(k)];
        const float n = record.normalized;
        const bool consistent = record.hasNormalized && n >= 0.0f && n <= 1.0f &&
                                std::fabs(info.toPlain(n) - record.plain) <= (std::fabs(record.plain) + 1.0f) * 0.0001f;
        storeCell(k, consistent ? n : info.toNormalized(record.plain));
    };
    walkRecords(bytes, size, apply, position);

    std::size_t extraSize = 0;
    if (size - position >= 4) {
        const std::uint32_t n = readU32(bytes + position);
        if (n > 0 && size - position - 4 >= n) {
            loadExtraState(bytes + position + 4, n);
            extraSize = n;
        }
    }
    stateLoaded(extraSize);
    resetPending.store(true, std::memory_order_release);
    return true;
}

}  // namespace veltra
