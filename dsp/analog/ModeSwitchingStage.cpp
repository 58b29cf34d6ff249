#include "dsp/analog/ModeSwitchingStage.h"

#include <cmath>
#include <cstring>

#include "dsp/Framing.h"

namespace veltra {

namespace {
// Wrapping with a mask holds only while kRingFrames is a power of two.
constexpr int kRingMask = ModeSwitchingStage::kRingFrames - 1;
}

bool ModeSwitchingStage::prepare(AnalogSection& analog, double sampleRate) noexcept {
    analogAvailable = analog.prepare(framing::kControlIntervalFrames, sampleRate);
    const long fadeFrames = std::lround(sampleRate * 0.02);
    modeFadeStep = 1.0f / static_cast<float>(fadeFrames > 1 ? fadeFrames : 1);
    return analogAvailable;
}

void ModeSwitchingStage::clearHistory() noexcept {
    std::memset(inputHistory, 0, sizeof inputHistory);
    inputHistoryWrite = 0;
    historyCleared = true;
}

void ModeSwitchingStage::reset(AnalogSection& analog, const AnalogSettings& settings, bool analogSelected) noexcept {
    analogRunning = false;
    catchUp.clear();
    clearHistory();
    if (!analogAvailable) {
        modeFade = primedFade = 0.0f;
        return;
    }
    modeFade = analogSelected ? 1.0f : 0.0f;
    primedFade = modeFade;
    analog.applySettings(settings);
    analog.reset();
}

bool ModeSwitchingStage::beginBlock(AnalogSection& analog, const AnalogSettings& settings,
                                    bool analogSelected) noexcept {
    if (!analogAvailable) return false;
    // During a catch-up the section is replaying older chunks under their own settings; new ones
    // reach it through take, which logs them with their chunk.
    if (!catchUp.isRunning()) analog.followSettings(settings);
    return analogSelected;
}

// Up to the end of the rings, then from their start; a block longer than the
// rings leaves its last kRingFrames frames in them.
void ModeSwitchingStage::record(const float* left, const float* right, int count) noexcept {
    int done = 0;
    while (done < count) {
        // With 10 slots left before the end, a chunk of 64 is written as 10 frames and then 54
        // from slot 0.
        const int room = kRingFrames - inputHistoryWrite;
        const int n = count - done < room ? count - done : room;
        const auto bytes = sizeof(float) * static_cast<unsigned>(n);
        std::memcpy(inputHistory[0] + inputHistoryWrite, left + done, bytes);
        std::memcpy(inputHistory[1] + inputHistoryWrite, right + done, bytes);
        inputHistoryWrite = (inputHistoryWrite + n) & kRingMask;
        done += n;
    }
    historyCleared = false;
}

ModeSwitchingStage::ChunkRole ModeSwitchingStage::beginChunk(AnalogSection& analog, const AnalogSettings& settings,
                                                             bool selected, const float* left, const float* right,
                                                             int count, ChunkCopy& copy,
                                                             std::int64_t& otherWork) noexcept {
    if (!analogPathOpen(selected)) {
        leaveAnalogPath();
        record(left, right, count);  // the ring records dry input in both modes
        return ChunkRole::Digital;
    }
    if (!analogRunning) {
        analogRunning = true;
        if (historyCleared) {
            // After a reset the history is silence, and a reset section run
            // over silence stays as the reset leaves it (up to the sign of
            // zero): priming would change nothing, so it is skipped.
            analog.applySettings(settings);
            analog.reset();
        } else {
            catchUp.begin(analog, settings, inputHistoryWrite);  // before this chunk enters the ring
        }
    }
    if (catchUp.isRunning()) {
        const float* const ring[2] = {inputHistory[0], inputHistory[1]};
        // A catch-up that cannot keep more (not reached at the pace chosen)
        // finishes at once, as the section would have been primed.
        if (!catchUp.canTake(count)) {
            catchUp.finish(analog, ring, copy.left, copy.right);
        } else {
            record(left, right, count);
            return catchUp.take(analog, ring, settings, count, copy.left, copy.right, otherWork)
                       ? ChunkRole::CaughtUp
                       : ChunkRole::CatchingUp;
        }
    }
    record(left, right, count);
    std::memcpy(copy.left, left, sizeof(float) * static_cast<unsigned>(count));
    std::memcpy(copy.right, right, sizeof(float) * static_cast<unsigned>(count));
    return ChunkRole::Analog;
}

void ModeSwitchingStage::finishChunk(AnalogSection& analog, bool selected, float* left, float* right, int count,
                                     ChunkCopy& copy, bool processed) noexcept {
    if (!processed) {
        float* channels[2] = {copy.left, copy.right};
        analog.process(channels, 2, count);
    }
    if (selected && modeFade == 1.0f) {
        std::memcpy(left, copy.left, sizeof(float) * static_cast<unsigned>(count));
        std::memcpy(right, copy.right, sizeof(float) * static_cast<unsigned>(count));
        return;
    }
    // Faded out, while a section primed at once would still be fading: the
    // Digital output as it is, as when the Analog section does not run.
    if (!selected && modeFade == 0.0f) return;
    const float target = selected ? 1.0f : 0.0f;
    for (int i = 0; i < count; ++i) {
        modeFade = stepTowards(modeFade, target);
        left[i] = left[i] + modeFade * (copy.left[i] - left[i]);
        right[i] = right[i] + modeFade * (copy.right[i] - right[i]);
    }
}

}  // namespace veltra
