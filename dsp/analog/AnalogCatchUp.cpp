#include "dsp/analog/AnalogCatchUp.h"

namespace veltra {

namespace {
constexpr int kRingMask = kDryRingFrames - 1;
constexpr int kChunkMask = AnalogCatchUp::kMaxChunks - 1;
}  // namespace

// The histories the section keeps are not cleared: the kHistoryFrames of
// priming come first, during which no band can start a warm-up (every band
// sits at its targets and the settings stay), and a warm-up reads no more
// than its band's last kAnalogWarmUpLength input frames.
void AnalogCatchUp::begin(AnalogSection& section, const AnalogSettings& settings, int ringWrite) noexcept {
    section.applySettings(settings);
    section.resetForPriming();
    historySettings = settings;
    chunkRead = 0;
    chunkCount = 0;
    historyPieces = kHistoryFrames / kPieceFrames;
    readSlot = (ringWrite - kHistoryFrames) & kRingMask;
    backlog = kHistoryFrames;
    lastWarmUpWork = 0;
    lastFrames = 1;
    lastDeferred = false;
    const int perFrame = section.stagesPerFrame();
    stages = perFrame > 0 ? perFrame : 1;
    // The reset above costs about a quarter of a chunk-long call of the whole
    // section (instruction counts): the chunk that began pays kBeginCost
    // quarters for it.
    credit = -kBeginCost * kPieceFrames * stages / 4;
    running = true;
}

bool AnalogCatchUp::take(AnalogSection& section, const float* const ring[2], const AnalogSettings& settings,
                         int count, float* left, float* right, std::int64_t& claimed) noexcept {
    if (!running) return false;
    chunks[(chunkRead + chunkCount) & kChunkMask] = Chunk{settings, count};
    ++chunkCount;
    backlog += count;

    // Whole pieces and chunks only, each when the credit covers what it is
    // expected to cost. The credit kept from chunk to chunk stays below one
    // piece, unless the next item alone costs more than a chunk brings in,
    // so no chunk pays for much more than its own pace. A chunk that gives
    // up part of its pay to other work spends no more than what it kept,
    // whatever credit it had saved: the block's bound holds in that block.
    const std::int64_t pay = static_cast<std::int64_t>(kPace) * count * stages;
    const std::int64_t spare = static_cast<std::int64_t>(kPace - kMinPace) * count * stages;
    const std::int64_t given = claimed <= 0 ? 0 : (claimed < spare ? claimed : spare);
    claimed -= given;
    const std::int64_t income = pay - given;
    credit += income;
    const std::int64_t next = expectedCost(nextFrames());
    const std::int64_t cap = income + kPieceFrames * stages - 1 > next ? income + kPieceFrames * stages - 1 : next;
    if (credit > cap) credit = cap;
    std::int64_t allowance = given > 0 && income < credit ? income : credit;
    // The chunk that ends the catch-up spends no more than its own pay
    // (unless one item alone costs more: a short chunk that saved up).
    std::int64_t ownPay = income >= next ? income : allowance;
    while (queued()) {
        const int frames = nextFrames();
        // The item that ends the catch-up is this chunk, whose output is then
        // mixed in as well: a quarter more. It waits for that at most once,
        // so that no pace of claims can hold the catch-up back for good.
        const std::int64_t cost = expectedCost(frames);
        const bool last = historyPieces + chunkCount == 1;
        const std::int64_t mix = last && !lastDeferred ? frames * stages / 4 : 0;
        const std::int64_t room = last && ownPay < allowance ? ownPay : allowance;
        if (room < cost + mix) {
            if (last && room >= cost) lastDeferred = true;
            break;
        }
        const unsigned before = section.warmUpWork();
        replayNext(section, ring, left, right);
        lastWarmUpWork = static_cast<std::int64_t>(section.warmUpWork() - before);
        lastFrames = frames;
        const std::int64_t spent = frames * stages + lastWarmUpWork;
        credit -= spent;
        allowance -= spent;
        ownPay -= spent;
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
    if (historyPieces > 0) {
        --historyPieces;
        section.applySettings(historySettings);
    } else {
        frames = chunks[chunkRead].frames;
        section.applySettings(chunks[chunkRead].settings);
        chunkRead = (chunkRead + 1) & kChunkMask;
        --chunkCount;
    }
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

}  // namespace veltra
