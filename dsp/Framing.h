// The frame counts the DSP rooms' audio paths are built around, each stated
// once: the control interval (how often settings move), the chunk (how many
// frames go through a double buffer on the stack per pass) and the
// coefficient ramp that fills one control interval.
#pragma once

namespace veltra {

namespace framing {

// Glides, coefficient designs and selector moves happen once per this many
// frames.
inline constexpr int kControlIntervalFrames = 16;

// Frames per pass through a stack buffer of double frames. A whole number of
// control intervals, so a chunk that starts on a control step ends on one.
inline constexpr int kChunkFrames = 64;
static_assert(kChunkFrames % kControlIntervalFrames == 0);

// A coefficient ramp runs over one control interval, adding 1 / kRampFrames
// of the distance each frame (a power of two: the step is exact).
inline constexpr int kRampFrames = kControlIntervalFrames;
inline constexpr double kRampStep = 1.0 / kRampFrames;
static_assert((kRampFrames & (kRampFrames - 1)) == 0 && kRampStep * kRampFrames == 1.0);

}  // namespace framing

}  // namespace veltra
