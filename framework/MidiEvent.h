// A short MIDI message with its frame offset inside the block.
#pragma once

#include <cstdint>

namespace veltra {

struct MidiEvent {
    std::int32_t deltaFrames = 0;
    std::uint8_t status = 0;
    std::uint8_t data1 = 0;
    std::uint8_t data2 = 0;
    std::uint8_t length = 0;  // meaningful bytes, 1 to 3
};
static_assert(sizeof(MidiEvent) == 8, "MidiEvent is an 8-byte record");

}  // namespace veltra
