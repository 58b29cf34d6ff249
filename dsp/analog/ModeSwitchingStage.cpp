#include "dsp/analog/ModeSwitchingStage.h"

#include <cmath>
#include <cstring>

namespace {
constexpr int kHistoryMask = ModeSwitchingStage::kHistoryFrames - 1;
}

bool ModeSwitchingStage::prepare(AnalogSection& analog, double sampleRate) noexcept {
    analogAvailable = analog.prepare(16, sampleRate);
    const long fadeFrames = std::lround(sampleRate * 0.02);
    modeFadeStep = 1.0f / static_cast<float>(fadeFrames > 1 ? fadeFrames : 1);
    return analogAvailable;
}

void ModeSwitchingStage::clearHistory() noexcept {
    std::memset(inputHistory, 0, sizeof inputHistory);
    inputHistoryWrite = 0;
}

void ModeSwitchingStage::reset(AnalogSection& analog, const AnalogSettings& settings, bool analogSelected) noexcept {
    analogRunning = false;
    clearHistory();
    if (!analogAvailable) {
        modeFade = 0.0f;
        return;
    }
    modeFade = analogSelected ? 1.0f : 0.0f;
    analog.applySettings(settings);
    analog.reset();
}

// Settles the Analog filters on the last 2048 dry frames, oldest first, in
// calls of one chunk each, so the budget allows a warm-up per chunk as usual.
void ModeSwitchingStage::prime(AnalogSection& analog) noexcept {
    analog.reset();
    float left[kChunkFrames];
    float right[kChunkFrames];
    float* channels[2] = {left, right};
    int slot = inputHistoryWrite;
    for (int piece = 0; piece < kHistoryFrames / kChunkFrames; ++piece) {
        for (int i = 0; i < kChunkFrames; ++i) {
            left[i] = inputHistory[0][slot];
            right[i] = inputHistory[1][slot];
            slot = (slot + 1) & kHistoryMask;
        }
        analog.process(channels, 2, kChunkFrames);
    }
}

bool ModeSwitchingStage::beginBlock(AnalogSection& analog, const AnalogSettings& settings,
                                    bool analogSelected) noexcept {
    if (!analogAvailable) return false;
    analog.applySettings(settings);
    return analogSelected;
}

bool ModeSwitchingStage::beginChunk(AnalogSection& analog, bool selected, const float* left, const float* right,
                                    int count, ChunkCopy& copy) noexcept {
    const bool analogPath = analogAvailable && (selected || modeFade > 0.0f);
    if (analogPath && !analogRunning) prime(analog);  // before this chunk enters the history
    analogRunning = analogPath;
    if (analogPath) {
        std::memcpy(copy.left, left, sizeof(float) * static_cast<unsigned>(count));
        std::memcpy(copy.right, right, sizeof(float) * static_cast<unsigned>(count));
    }
    // The rings record dry input in both modes.
    for (int i = 0; i < count; ++i) {
        inputHistory[0][inputHistoryWrite] = left[i];
        inputHistory[1][inputHistoryWrite] = right[i];
        inputHistoryWrite = (inputHistoryWrite + 1) & kHistoryMask;
    }
    return analogPath;
}

void ModeSwitchingStage::finishChunk(AnalogSection& analog, bool selected, float* left, float* right, int count,
                                     ChunkCopy& copy) noexcept {
    float* channels[2] = {copy.left, copy.right};
    analog.process(channels, 2, count);
    if (selected && modeFade == 1.0f) {
        std::memcpy(left, copy.left, sizeof(float) * static_cast<unsigned>(count));
        std::memcpy(right, copy.right, sizeof(float) * static_cast<unsigned>(count));
        return;
    }
    const float target = selected ? 1.0f : 0.0f;
    for (int i = 0; i < count; ++i) {
        if (modeFade < target) {
            const float up = modeFade + modeFadeStep;
            modeFade = up < target ? up : target;
        } else if (modeFade > target) {
            const float down = modeFade - modeFadeStep;
            modeFade = down > target ? down : target;
        }
        left[i] = left[i] + modeFade * (copy.left[i] - left[i]);
        right[i] = right[i] + modeFade * (copy.right[i] - right[i]);
    }
}
