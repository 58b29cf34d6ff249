// What the engine's process() receives for one host block. Built on the
// audio thread's stack for each block: the engine must not keep pointers into
// it.
#pragma once

#include <cstdint>

#include "framework/MidiEvent.h"

namespace veltra {

struct AudioBlock {
    float* const* inputs = nullptr;  // the host's channel pointers; may be null
    float* const* outputs = nullptr;
    std::int32_t numInputs = 0;
    std::int32_t numOutputs = 0;
    std::int32_t numFrames = 0;  // at least 1
    const MidiEvent* events = nullptr;  // sorted by deltaFrames, each below numFrames
    std::int32_t numEvents = 0;
    double sampleRate = 44100.0;

    // Host transport; the defaults stand when the host tells nothing.
    bool hasTransport = false;
    bool playing = false;
    bool recording = false;
    bool cycleActive = false;
    bool tempoValid = false;
    bool ppqValid = false;
    double tempo = 120.0;
    double ppqPosition = 0.0;
    double barStartPosition = 0.0;
    double cycleStart = 0.0;
    double cycleEnd = 0.0;
    double samplePosition = 0.0;
    std::int32_t timeSigNumerator = 4;
    std::int32_t timeSigDenominator = 4;
};

}  // namespace veltra
