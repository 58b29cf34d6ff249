#include "engine/PowerBypass.h"

#include <cmath>
#include <cstring>

#include "dsp/Framing.h"
#include "dsp/FusedMultiplyAdd.h"
#include "engine/HostSettingLimits.h"

namespace veltra {

namespace {

constexpr std::int32_t kMinimumRingBlock = 8192;
// The engine slices a block longer than the rings at ring lengths, and the
// sections chunk each slice: a ring (a power of two above the minimum) is a
// whole number of chunks, so the chunks fall where they would in one pass.
static_assert((framing::kChunkFrames & (framing::kChunkFrames - 1)) == 0 && kMinimumRingBlock >= framing::kChunkFrames,
              "a ring must be a whole number of chunks");
// ringSizeFor doubles past the largest block the rings are sized for without leaving an int32.
static_assert(hostlimits::kMaxRingBlockSize <= (1 << 29), "ring sizes must fit an int32");

// Next power of two strictly above m (m at most kMaxRingBlockSize).
std::int32_t ringSizeFor(std::int32_t m) noexcept {
    // With m = 8192 the loop doubles once more at 8192 and returns 16384; the largest m, 65536,
    // gives 131072.
    std::int32_t size = 1;
    while (size <= m) size *= 2;
    return size;
}

}  // namespace

bool PowerBypass::prepare(int maxBlockSize, double sampleRate) noexcept {
    const std::int32_t announced = hostlimits::ringBlockSize(maxBlockSize);
    const std::int32_t m = announced > kMinimumRingBlock ? announced : kMinimumRingBlock;
    const std::int32_t wanted = ringSizeFor(m);
    const float framesPerFade = static_cast<float>(sampleRate) * 0.01f;
    // At 44100 Hz a fade takes 441 frames, so step is 1/441. The floor of one frame keeps the
    // division away from zero and step at 1 or less.
    step = 1.0f / (framesPerFade > 1.0f ? framesPerFade : 1.0f);
    writePosition = 0;
    blockStart = 0;
    const auto frames = static_cast<std::size_t>(wanted);
    if (!rings[0].assign(frames, 0.0f) || !rings[1].assign(frames, 0.0f)) {
        // One failed ring disables both, even if the other was allocated.
        size = 0;
        mask = 0;
        return false;
    }
    size = wanted;
    mask = wanted - 1;
    return true;
}

void PowerBypass::reset(bool powerOn) noexcept {
    gain = powerOn ? 1.0f : 0.0f;
    for (Vector<float>& ring : rings) {
        if (!ring.empty()) std::memset(ring.data(), 0, ring.size() * sizeof(float));
    }
    writePosition = 0;
    blockStart = 0;
}

void PowerBypass::capture(const float* left, const float* right, int frameCount) noexcept {
    if (size == 0 || frameCount < 1) return;
    blockStart = writePosition;
    const float* sources[2] = {left, right};
    for (int c = 0; c < 2; ++c) {
        float* ring = rings[c].data();
        int done = 0;
        // In up to two pieces: to the end of the ring, then from its start.
        while (done < frameCount) {
            // The mask replaces a modulo because size is a power of two. With size 16384, a write
            // of 512 frames at 16000 copies 384 frames, then 128 from index 0.
            const int at = (writePosition + done) & mask;
            const int room = size - at;
            const int count = frameCount - done < room ? frameCount - done : room;
            const auto bytes = static_cast<std::size_t>(count) * sizeof(float);
            if (sources[c] != nullptr)
                std::memcpy(ring + at, sources[c] + done, bytes);
            else
                std::memset(ring + at, 0, bytes);
            done += count;
        }
    }
    writePosition = (writePosition + frameCount) & mask;
}

void PowerBypass::apply(float* const* outputs, int channelCount, int frameCount, bool powerOn) noexcept {
    if (outputs == nullptr || size == 0 || frameCount < 1) return;
    const float target = powerOn ? 1.0f : 0.0f;
    // Returns before any ring is read, which is what lets the caller skip capture in this state.
    if (powerOn && gain == target) return;
    const float s = target > gain ? step : -step;
    const bool rising = s > 0.0f;
    const int channels = channelCount < 2 ? channelCount : 2;
    for (int c = 0; c < channels; ++c) {
        float* out = outputs[c];
        if (out == nullptr) continue;
        const float* ring = rings[c].data();
        if (gain == target) {
            for (int j = 0; j < frameCount; ++j) out[j] = ring[(blockStart + j) & mask];
            continue;
        }
        // Each channel ramps its own copy from the same starting gain; changing the member inside
        // the loop would start the second channel further along.
        float g = gain;
        for (int j = 0; j < frameCount; ++j) {
            g += s;
            g = rising ? (g < target ? g : target) : (g > target ? g : target);
            const float dry = ring[(blockStart + j) & mask];
            out[j] = fusedMultiplyAdd(out[j] - dry, g, dry);
        }
    }
    if (gain != target) {
        // The end gain is computed once from the frame count, so the fade advances even if both
        // channels are null. From 1 towards 0, 128 frames at step 1/441 leave about 0.71.
        const float next = fusedMultiplyAdd(s, static_cast<float>(frameCount), gain);
        gain = rising ? (next < target ? next : target) : (next > target ? next : target);
    }
}

}  // namespace veltra
