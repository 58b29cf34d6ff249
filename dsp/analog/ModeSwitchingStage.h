// The equalizer stage between the two sections. The Digital section runs on
// every chunk whatever the mode, so going back to it needs nothing; the
// Analog section runs on a copy of the same dry input while it is heard or
// fading, and the two are crossfaded over 20 ms when the mode changes. When
// the Analog section starts it is primed from the last dry input frames;
// that work is spread over the chunks that follow (AnalogCatchUp), the
// Digital section alone is heard meanwhile, and the crossfade starts in the
// chunk in which the Analog section has caught up.
//
// Whether the Analog section runs follows the fade of a section primed at
// once (`primedFade`: it starts in the chunk of the switch), not the fade
// heard: a section that one primed at once would still be running is not
// stopped, so a quick change back finds it running, as it would that one.
#pragma once

#include <cstdint>

#include "dsp/Framing.h"
#include "dsp/analog/AnalogCatchUp.h"
#include "dsp/analog/AnalogSection.h"
#include "dsp/analog/AnalogSettings.h"
#include "dsp/digital/DigitalSection.h"

namespace veltra {

class ModeSwitchingStage {
public:
    static constexpr int kHistoryFrames = AnalogCatchUp::kHistoryFrames;
    static constexpr int kRingFrames = kDryRingFrames;
    // At most one Analog warm-up starts per chunk: chunks bound the cost of a block.
    static constexpr int kChunkFrames = framing::kChunkFrames;
    // The catch-up takes chunks of at most a piece, and replays its pieces
    // through the chunk's copy as scratch: the two lengths are one.
    static_assert(kChunkFrames == AnalogCatchUp::kPieceFrames, "a chunk's copy is the catch-up's scratch");
    static_assert(kRingFrames >= kHistoryFrames + kChunkFrames, "the dry ring keeps the history and this chunk");

    // Engine prepare, after the Digital section's set-up: prepares the Analog
    // section (false at rates without tables) and the mode fade's step.
    bool prepare(AnalogSection& analog, double sampleRate) noexcept;

    // Engine reset: the mode is taken as it stands, without a fade; the
    // history is cleared and the Analog section jumps to its settings.
    void reset(AnalogSection& analog, const AnalogSettings& settings, bool analogSelected) noexcept;

    // One host block of both channels, in place, on the audio thread.
    // `settings` and `analogSelected` are this block's reading of the
    // parameters; they are ignored when the Analog mode is unavailable.
    // `otherWork()` tells what the rest of the block costs beyond its steady
    // share, in stage-frames (AnalogCatchUp::take); it is asked only in a
    // block that a catch-up takes part in, which gives that up from its pace
    // so that the block as a whole stays within its bound.
    // Defined inline below, so the Analog objects need not link the Digital
    // ones: only the engine, which owns both sections, instantiates it.
    template <typename OtherWork>
    void process(DigitalSection& digital, AnalogSection& analog, const AnalogSettings& settings, bool analogSelected,
                 float* left, float* right, int frameCount, OtherWork otherWork) noexcept;
    void process(DigitalSection& digital, AnalogSection& analog, const AnalogSettings& settings, bool analogSelected,
                 float* left, float* right, int frameCount) noexcept {
        process(digital, analog, settings, analogSelected, left, right, frameCount, [] { return std::int64_t{0}; });
    }

    bool catchingUp() const noexcept { return catchUp.isRunning(); }
    // Frames the catch-up has still to replay (0 when none runs).
    int catchUpBacklog() const noexcept { return catchUp.backlogFrames(); }

    // The Analog mode has tables at the prepared rate; without them the
    // stage is the Digital section alone.
    bool analogIsAvailable() const noexcept { return analogAvailable; }
    // The Analog section takes part in every chunk: catching up, heard or fading.
    bool analogIsRunning() const noexcept { return analogRunning; }
    // Weight of the Analog output in the mix, 0 to 1, and its change per frame.
    float analogWeight() const noexcept { return modeFade; }
    float analogWeightStep() const noexcept { return modeFadeStep; }

private:
    // Tests look inside through ModeSwitchingStageInspection (the dry ring).
    friend struct ModeSwitchingStageInspection;

    float inputHistory[2][kRingFrames] = {};  // dry input, left and right rings
    int inputHistoryWrite = 0;
    float modeFade = 0.0f;  // weight of the Analog output
    // The weight a section primed at once would have: it starts rising in
    // the chunk of the switch, and the Analog section runs while it is above
    // 0 or the Analog mode is selected. Never below modeFade.
    float primedFade = 0.0f;
    float modeFadeStep = 1.0f / 882.0f;
    bool analogAvailable = false;
    bool analogRunning = false;  // takes part in every chunk: catching up, heard or fading
    // Nothing recorded since the last reset: priming would run a freshly
    // reset section over silence, which leaves it as the reset does.
    bool historyCleared = true;

    // The Analog section's copy of one chunk's dry input.
    struct ChunkCopy {
        float left[kChunkFrames];
        float right[kChunkFrames];
    };
    enum class ChunkRole {
        Digital,     // the Analog section does not take part
        CatchingUp,  // the Analog section replays, unheard
        CaughtUp,    // the copy holds the Analog output of this chunk
        Analog,      // the copy holds the dry chunk for the Analog section
    };

    // Gives the Analog section this block's settings unless it is catching
    // up (the replay gives each chunk its own); true when the Analog mode is
    // selected.
    bool beginBlock(AnalogSection& analog, const AnalogSettings& settings, bool analogSelected) noexcept;
    // Before the Digital section runs on the chunk: starts the Analog section
    // if it starts now, records the chunk in the ring, and either copies it
    // for the Analog section or hands it to the catch-up.
    ChunkRole beginChunk(AnalogSection& analog, const AnalogSettings& settings, bool selected, const float* left,
                         const float* right, int count, ChunkCopy& copy, std::int64_t& otherWork) noexcept;
    // After the Digital section has run: the Analog output, alone or mixed.
    void finishChunk(AnalogSection& analog, bool selected, float* left, float* right, int count, ChunkCopy& copy,
                     bool processed) noexcept;
    // The Analog section takes part in this chunk: selected, or still fading
    // out as a section primed at once would be.
    bool analogPathOpen(bool selected) const noexcept { return analogAvailable && (selected || primedFade > 0.0f); }
    // Back to Digital and that fade over: a catch-up still running is
    // dropped, and a later start primes afresh.
    void leaveAnalogPath() noexcept {
        analogRunning = false;
        catchUp.clear();
        modeFade = 0.0f;
        primedFade = 0.0f;
    }
    // `weight` moved towards `target` by one step per frame for `count` frames.
    void fadeTowards(float& weight, float target, int count) const noexcept {
        for (int i = 0; i < count && weight != target; ++i) weight = stepTowards(weight, target);
    }
    float stepTowards(float weight, float target) const noexcept {
        if (weight < target) {
            const float up = weight + modeFadeStep;
            return up < target ? up : target;
        }
        if (weight > target) {
            const float down = weight - modeFadeStep;
            return down > target ? down : target;
        }
        return weight;
    }
    void record(const float* left, const float* right, int count) noexcept;
    void clearHistory() noexcept;

    AnalogCatchUp catchUp;
};

template <typename OtherWork>
void ModeSwitchingStage::process(DigitalSection& digital, AnalogSection& analog, const AnalogSettings& settings,
                                 bool analogSelected, float* left, float* right, int frameCount,
                                 OtherWork otherWork) noexcept {
    const bool selected = beginBlock(analog, settings, analogSelected);
    if (frameCount < 1 || left == nullptr || right == nullptr) return;
    if (!analogPathOpen(selected)) {
        // The Digital section alone, as every chunk would have it: in one
        // call, since its output does not depend on how a block is split.
        leaveAnalogPath();
        record(left, right, frameCount);
        digital.process(left, right, frameCount);
        return;
    }
    // A catch-up runs, or begins in this block.
    std::int64_t claimed = catchUp.isRunning() || !analogRunning ? otherWork() : 0;
    ChunkCopy copy;
    for (int start = 0; start < frameCount; start += kChunkFrames) {
        const int count = frameCount - start < kChunkFrames ? frameCount - start : kChunkFrames;
        const ChunkRole role =
            beginChunk(analog, settings, selected, left + start, right + start, count, copy, claimed);
        digital.process(left + start, right + start, count);
        const bool inStep = primedFade == modeFade;
        if (role == ChunkRole::Analog || role == ChunkRole::CaughtUp) {
            finishChunk(analog, selected, left + start, right + start, count, copy, role == ChunkRole::CaughtUp);
            // Two equal weights stepped alike stay equal: one loop does.
            if (inStep) {
                primedFade = modeFade;
                continue;
            }
        } else {
            modeFade = 0.0f;  // Digital, or catching up: the fade heard has not begun
        }
        if (role != ChunkRole::Digital) fadeTowards(primedFade, selected ? 1.0f : 0.0f, count);
    }
}

}  // namespace veltra
