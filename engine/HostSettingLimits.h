// What the engine makes of the sample rate and block size a host announces.
// Hosts have been seen to send 0, negative, NaN and absurd values; none of
// them may crash the plug-in or make prepare reserve gigabytes.
#pragma once

#include <cmath>

namespace veltra {

namespace hostlimits {

// The rate the analyser and the Digital section already fall back to.
inline constexpr double kFallbackSampleRate = 44100.0;
// Eight times 192 kHz: above any real interface, and every length derived
// from it (crossfades, hold-off, meter interval) stays far inside an int.
inline constexpr double kMaxSampleRate = 1536000.0;
// The dry rings are sized from the announced block, up to this many frames
// (rings of 131072 frames, 512 KiB each). Longer blocks are worked through in
// slices no longer than the rings.
inline constexpr int kMaxRingBlockSize = 65536;

// A rate that is not a number, infinite, zero or negative counts as 44100 Hz;
// a larger rate than kMaxSampleRate is limited to it.
inline double workingSampleRate(double rate) noexcept {
    if (!std::isfinite(rate) || rate <= 0.0) return kFallbackSampleRate;
    return rate > kMaxSampleRate ? kMaxSampleRate : rate;
}

// The block size the rings are sized for: 0 and negative sizes ask for
// nothing beyond the 8192-frame minimum.
inline int ringBlockSize(int maxBlockSize) noexcept {
    if (maxBlockSize < 0) return 0;
    return maxBlockSize > kMaxRingBlockSize ? kMaxRingBlockSize : maxBlockSize;
}

}  // namespace hostlimits

}  // namespace veltra
