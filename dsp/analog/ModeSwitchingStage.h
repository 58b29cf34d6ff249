// The equalizer stage between the two sections. The Digital section runs on
// every chunk whatever the mode, so going back to it needs nothing; the
// Analog section runs on a copy of the same dry input while it is heard or
// fading, is primed from the last 2048 input frames when it starts, and the
// two are crossfaded over 20 ms when the mode changes.
#pragma once

#include "dsp/analog/AnalogSection.h"
#include "dsp/analog/AnalogSettings.h"
#include "dsp/digital/DigitalSection.h"

class ModeSwitchingStage {
public:
    static constexpr int kHistoryFrames = 2048;
    // At most one Analog warm-up per chunk: chunks bound the cost of a block.
    static constexpr int kChunkFrames = 64;

    // Engine prepare, after the Digital section's set-up: prepares the Analog
    // section (false at rates without tables) and the mode fade's step.
    bool prepare(AnalogSection& analog, double sampleRate) noexcept;

    // Engine reset: the mode is taken as it stands, without a fade; the
    // history is cleared and the Analog section jumps to its settings.
    void reset(AnalogSection& analog, const AnalogSettings& settings, bool analogSelected) noexcept;

    // One host block of both channels, in place, on the audio thread.
    // `settings` and `analogSelected` are this block's reading of the
    // parameters; they are ignored when the Analog mode is unavailable.
    // Defined inline below, so the Analog objects need not link the Digital
    // ones: only the engine, which owns both sections, instantiates it.
    inline void process(DigitalSection& digital, AnalogSection& analog, const AnalogSettings& settings,
                        bool analogSelected, float* left, float* right, int frameCount) noexcept;

    float inputHistory[2][kHistoryFrames] = {};  // dry input, left and right rings
    int inputHistoryWrite = 0;
    float modeFade = 0.0f;  // weight of the Analog output
    float modeFadeStep = 1.0f / 882.0f;
    bool analogAvailable = false;
    bool analogRunning = false;  // primed, and processing every chunk

private:
    // The Analog section's copy of one chunk's dry input.
    struct ChunkCopy {
        float left[kChunkFrames];
        float right[kChunkFrames];
    };

    // Gives the Analog section this block's settings; true when it is heard
    // or fading in.
    bool beginBlock(AnalogSection& analog, const AnalogSettings& settings, bool analogSelected) noexcept;
    // Before the Digital section runs on the chunk: primes the Analog section
    // if it starts now, copies the dry chunk for it and records the chunk in
    // the history. True when the Analog section takes part in this chunk.
    bool beginChunk(AnalogSection& analog, bool selected, const float* left, const float* right, int count,
                    ChunkCopy& copy) noexcept;
    // After the Digital section has run: the Analog output, alone or mixed.
    void finishChunk(AnalogSection& analog, bool selected, float* left, float* right, int count,
                     ChunkCopy& copy) noexcept;
    void prime(AnalogSection& analog) noexcept;
    void clearHistory() noexcept;
};

inline void ModeSwitchingStage::process(DigitalSection& digital, AnalogSection& analog, const AnalogSettings& settings,
                                        bool analogSelected, float* left, float* right, int frameCount) noexcept {
    const bool selected = beginBlock(analog, settings, analogSelected);
    if (frameCount < 1 || left == nullptr || right == nullptr) return;
    ChunkCopy copy;
    for (int start = 0; start < frameCount; start += kChunkFrames) {
        const int count = frameCount - start < kChunkFrames ? frameCount - start : kChunkFrames;
        const bool analogPath = beginChunk(analog, selected, left + start, right + start, count, copy);
        digital.process(left + start, right + start, count);
        if (analogPath)
            finishChunk(analog, selected, left + start, right + start, count, copy);
        else
            modeFade = 0.0f;
    }
}
