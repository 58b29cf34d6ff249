// "Power": the dry input kept in two rings and a linear 10 ms crossfade
// between the processed output and that dry input. The dry path has no delay:
// each block blends with exactly the frames it captured.
//
// prepare runs outside processing (it sizes the rings); reset, capture and
// apply run on the audio thread and allocate nothing.
#pragma once

#include <cstdint>

#include "framework/Vector.h"

namespace veltra {

class PowerBypass {
public:
    // Rings of the smallest power of two strictly above max(maxBlockSize,
    // 8192) frames (maxBlockSize limited to 65536), zeroed, and the fade step
    // for the rate. Returns false when
    // the rings could not be allocated: size is then 0 and capture and apply
    // do nothing (Power cannot reach the dry signal, but nothing breaks).
    bool prepare(int maxBlockSize, double sampleRate) noexcept;

    // Silence in the rings; the gain jumps to where Power stands (no fade).
    void reset(bool powerOn) noexcept;

    // Records one block's dry input at writePosition and marks it as the
    // block apply blends with. A null channel is recorded as zeros. At most
    // size frames: the engine slices longer blocks.
    void capture(const float* left, const float* right, int frameCount) noexcept;

    // Blends the first two of channelCount processed outputs toward the dry
    // frames of the last capture. Null outputs or channels are skipped.
    void apply(float* const* outputs, int channelCount, int frameCount, bool powerOn) noexcept;

    // Whether apply, with Power standing at powerOn, would read the dry frames
    // of the next capture: not while Power is on and no fade runs, so that
    // capture may then be left out.
    bool needsDryInput(bool powerOn) const noexcept { return !(powerOn && gain == 1.0f); }

    // Frames each ring holds (0 before prepare or when it failed): the
    // longest slice capture and apply can take.
    int ringFrames() const noexcept { return size; }

private:
    Vector<float> rings[2];  // dry input of channel 0 and channel 1
    std::int32_t size = 0;   // frames per ring, a power of two; 0 before prepare
    std::int32_t mask = 0;
    std::int32_t writePosition = 0;
    std::int32_t blockStart = 0;
    float step = 1.0f / 441.0f;  // gain change per frame
    float gain = 1.0f;           // weight of the processed signal: 1 processed, 0 dry
};

}  // namespace veltra
