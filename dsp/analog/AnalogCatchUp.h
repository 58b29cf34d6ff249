// Starting the Analog section while the Digital one is heard. The section is
// reset and must run the last kHistoryFrames dry input frames before its
// output may be mixed in; doing that inside one chunk costs some thirty
// steady chunks. So the work is spread: the section replays the history in
// chunk-long pieces and then every chunk that arrived meanwhile, each with
// its own length and the settings of its block, at a pace set by the frames
// arriving, until it has caught up. Those are the calls an immediately
// primed section would have seen, in the same order, so from then on its
// output is the same.
#pragma once

#include <cstdint>

#include "dsp/Framing.h"
#include "dsp/analog/AnalogBandModel.h"
#include "dsp/analog/AnalogSection.h"
#include "dsp/analog/AnalogSettings.h"

namespace veltra {

// The dry input ring the replay reads: the priming history plus the frames
// that arrive during a catch-up (about 700 at most, see below).
inline constexpr int kDryRingFrames = 4096;
static_assert((kDryRingFrames & (kDryRingFrames - 1)) == 0, "the dry ring is a ring with a mask");

class AnalogCatchUp {
public:
    // Priming replays what a band's warm-up can read: a section primed with
    // that history is, from then on, the section that has run all along.
    static constexpr int kHistoryFrames = kAnalogWarmUpLength;
    static constexpr int kPieceFrames = framing::kChunkFrames;  // history pieces; no chunk is longer
    static_assert(kHistoryFrames % kPieceFrames == 0, "the history is replayed in whole pieces");
    // Frames of Analog processing per frame arriving: a chunk pays for four
    // steady chunks' worth, so the section catches up with the history after
    // about kHistoryFrames / (kPace - 1) frames (about 680).
    static constexpr int kPace = 4;
    // The least pace left to the catch-up when other work of a block claims
    // part of its budget (`take`): at two frames per frame arriving the
    // history is replayed within another kHistoryFrames frames whatever else runs.
    static constexpr int kMinPace = 2;
    // What beginning costs, in quarters of a chunk-long call: taken from the
    // first chunk's pay, with a margin.
    static constexpr int kBeginCost = 2;
    static_assert(kMinPace > 1 && kMinPace <= kPace, "the catch-up must gain on the frames arriving");
    // The ring keeps the history, what arrives at full pace until it has
    // been replayed, and the chunk that ends the catch-up; beyond that (at a
    // lower pace) canTake tells the caller to finish at once.
    static_assert(kHistoryFrames + kHistoryFrames / (kPace - 1) + kPieceFrames <= kDryRingFrames,
                  "the dry ring must hold the history and what arrives while it is replayed");
    // What is kept: 1-frame chunks queue about 520 chunks before the history
    // has been replayed, each with the settings of its block.
    static constexpr int kMaxChunks = 1024;
    static_assert((kMaxChunks & (kMaxChunks - 1)) == 0, "the chunk queue is a ring with a mask");
    static_assert(kMaxChunks >= kHistoryFrames / kPace, "1-frame chunks at full pace must fit in the queue");

    // Resets the section to `settings` and queues the history: the
    // kHistoryFrames ring frames before slot `ringWrite`.
    void begin(AnalogSection& section, const AnalogSettings& settings, int ringWrite) noexcept;

    // Whether `count` more frames fit in what is kept; when they do not, the
    // caller finishes the catch-up at once before writing them to the ring.
    bool canTake(int count) const noexcept {
        return !running || (chunkCount < kMaxChunks && backlog + count <= kDryRingFrames);
    }

    // Queues a chunk of `count` frames (at most kPieceFrames) that has just
    // been written to the ring, under `settings`, and replays what its frames
    // pay for. `claimed` is what other work of the block takes from that pay,
    // in stage-frames (the section's work for one frame through one stage);
    // the chunk gives up at most what would leave it below kMinPace, and
    // lowers `claimed` by what it gave. True when the section has caught up:
    // `left` and `right` then hold this chunk's Analog output.
    bool take(AnalogSection& section, const float* const ring[2], const AnalogSettings& settings, int count,
              float* left, float* right, std::int64_t& claimed) noexcept;

    // Replays everything queued, whatever it costs. `left` and `right` are
    // scratch of kPieceFrames frames.
    void finish(AnalogSection& section, const float* const ring[2], float* left, float* right) noexcept;

    void clear() noexcept { running = false; }
    bool isRunning() const noexcept { return running; }
    // Frames queued: history pieces and chunks not yet replayed.
    int backlogFrames() const noexcept { return running ? backlog : 0; }

private:
    struct Chunk {
        AnalogSettings settings;
        int frames;
    };

    void replayNext(AnalogSection& section, const float* const ring[2], float* left, float* right) noexcept;
    int nextFrames() const noexcept;
    std::int64_t expectedCost(int frames) const noexcept;
    bool queued() const noexcept { return historyPieces + chunkCount > 0; }

    Chunk chunks[kMaxChunks] = {};
    AnalogSettings historySettings;  // those of the block that began the catch-up
    int chunkRead = 0;
    int chunkCount = 0;
    int historyPieces = 0;
    int readSlot = 0;  // ring slot of the next frame to replay
    int backlog = 0;
    // In stage-frames: a frame of steady processing costs `stages`; a band's
    // warm-up run during a replay is paid for as well.
    std::int64_t credit = 0;
    std::int64_t stages = 1;
    std::int64_t lastWarmUpWork = 0;  // warm-up work of the last item replayed
    std::int64_t lastFrames = 1;      // and its frames
    bool lastDeferred = false;        // the last item has waited for the mix once
    bool running = false;
};

}  // namespace veltra
