#include "dsp/analog/AnalogCatchUp.h"

namespace {
constexpr int kRingMask = kDryRingFrames - 1;
constexpr int kChunkMask = AnalogCatchUp::kMaxChunks - 1;
}  // namespace

// The histories the section keeps are not cleared: the 2048 frames of
// priming come first, during which no band can start a warm-up (every band
// sits at its targets and the settings stay), and a warm-up reads no more
// than its band's last 2048 input frames.
void AnalogCatchUp::begin(AnalogSection& section, const AnalogSettings& settings, int ringWrite) noexcept {
    section.applySettings(settings);
    section.resetForPriming();
    settingsLog[0] = settings;
    settingsCount = 1;
    chunkRead = 0;
    chunkCount = 0;
    historyPieces = kHistoryFrames / kPieceFrames;
    readSlot = (ringWrite - kHistoryFrames) & kRingMask;
    backlog = kHistoryFrames;
    credit = 0;
    lastWarmUpWork = 0;
    lastFrames = 1;
    const int perFrame = section.stagesPerFrame();
    stages = perFrame > 0 ? perFrame : 1;
    running = true;
}

bool AnalogCatchUp::take(AnalogSection& section, const float* const ring[2], const AnalogSettings& settings,
                         int count, float* left, float* right) noexcept {
    if (!running) return false;
    int index = settingsCount - 1;
    if (!(settings == settingsLog[index])) {
        if (settingsCount < kMaxSettings) index = settingsCount++;
        settingsLog[index] = settings;
    }
    chunks[(chunkRead + chunkCount) & kChunkMask] = Chunk{static_cast<std::int16_t>(count), static_cast<std::uint8_t>(index)};
    ++chunkCount;
    backlog += count;

    // Whole pieces and chunks only, each when the credit covers what it is
    // expected to cost. The credit kept from chunk to chunk stays below one
    // piece, unless the next item alone costs more than a chunk brings in,
    // so no chunk pays for much more than its own pace.
    const std::int64_t income = static_cast<std::int64_t>(kPace) * count * stages;
    credit += income;
    const std::int64_t next = expectedCost(nextFrames());
    const std::int64_t cap = income + kPieceFrames * stages - 1 > next ? income + kPieceFrames * stages - 1 : next;
    if (credit > cap) credit = cap;
    while (queued()) {
        const int frames = nextFrames();
        if (credit < expectedCost(frames)) break;
        const unsigned before = section.warmUpWork();
        replayNext(section, ring, left, right);
        lastWarmUpWork = static_cast<std::int64_t>(section.warmUpWork() - before);
        lastFrames = frames;
        credit -= frames * stages + lastWarmUpWork;
    }
    if (queued()) return false;
    running = false;  // the last chunk replayed was this one
    return true;
}

void AnalogCatchUp::finish(AnalogSection& section, const float* const ring[2], float* left, float* right) noexcept {
    while (running && queued()) replayNext(section, ring, left, right);
    running = false;
}

int AnalogCatchUp::nextFrames() const noexcept {
    if (historyPieces > 0) return kPieceFrames;
    return chunkCount > 0 ? chunks[chunkRead].frames : 0;
}

// Steady processing, plus band warm-up work at the rate the last item ran it:
// a warm-up goes on over several items, and while it runs they cost more.
std::int64_t AnalogCatchUp::expectedCost(int frames) const noexcept {
    return frames * stages + frames * lastWarmUpWork / lastFrames;
}

void AnalogCatchUp::replayNext(AnalogSection& section, const float* const ring[2], float* left,
                               float* right) noexcept {
    int frames = kPieceFrames;
    int index = 0;
    if (historyPieces > 0) {
        --historyPieces;
    } else {
        frames = chunks[chunkRead].frames;
        index = chunks[chunkRead].settings;
        chunkRead = (chunkRead + 1) & kChunkMask;
        --chunkCount;
    }
    section.applySettings(settingsLog[index]);
    for (int i = 0; i < frames; ++i) {
        const int slot = (readSlot + i) & kRingMask;
        left[i] = ring[0][slot];
        right[i] = ring[1][slot];
    }
    float* channels[2] = {left, right};
    section.process(channels, 2, frames);
    readSlot = (readSlot + frames) & kRingMask;
    backlog -= frames;
}
