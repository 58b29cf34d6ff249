// What the two block drivers (the VST 2.4 one and the LV2 one) share, so that
// both editions are counted over the same blocks: the block schedule of a
// setting, the noise they play and the library map profile.py reads.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace driver {

// When a setting is applied: before switching on (firstBlock -1), before one
// block, or before every period-th block from firstBlock on.
struct BlockSchedule {
    long firstBlock = -1;
    long period = 0;  // 0: once

    bool dueAt(long block) const {
        if (firstBlock < 0 || block < firstBlock) return false;
        if (period == 0) return block == firstBlock;
        return (block - firstBlock) % period == 0;
    }
};

// Reads an optional "@B/" or "@B+P/" prefix from rest and moves rest past it;
// false when the prefix is malformed.
inline bool parseSchedule(const char*& rest, BlockSchedule& schedule) {
    if (*rest != '@') return true;
    char* end = nullptr;
    schedule.firstBlock = std::strtol(rest + 1, &end, 10);
    if (*end == '+') schedule.period = std::strtol(end + 1, &end, 10);
    if (*end != '/' || schedule.firstBlock < 0 || schedule.period < 0) return false;
    rest = end + 1;
    return true;
}

// Where the libraries sit, for profile.py to find their functions.
inline void printLibraryMapsWhenAsked() {
    if (std::getenv("INSTRUCTION_COUNT_MAPS") == nullptr) return;
    if (FILE* maps = std::fopen("/proc/self/maps", "r")) {
        char line[512];
        while (std::fgets(line, sizeof line, maps) != nullptr)
            if (std::strstr(line, ".so") != nullptr) std::fprintf(stderr, "map: %s", line);
        std::fclose(maps);
    }
}

// One second of noise at about -18 dBFS (a whole number of blocks), played
// round and round: the same samples for both drivers.
inline std::array<std::vector<float>, 2> noiseLoop(double rate, int block) {
    const std::size_t length = static_cast<std::size_t>(rate) / static_cast<std::size_t>(block) *
                               static_cast<std::size_t>(block);
    std::array<std::vector<float>, 2> noise = {std::vector<float>(length), std::vector<float>(length)};
    std::uint32_t seed = 12345;
    for (auto& channel : noise)
        for (float& x : channel) {
            seed = seed * 1664525u + 1013904223u;
            x = static_cast<float>(static_cast<std::int32_t>(seed)) * (0.125f / 2147483648.0f);
        }
    return noise;
}

}  // namespace driver
