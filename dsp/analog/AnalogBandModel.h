// One band of the Analog section: a table-driven cascade whose knob position
// glides, whose coefficients interpolate inside a table interval, and which
// crossfades to a freshly warmed-up second cascade where the table jumps or
// the selector changes.
#pragma once

#include "dsp/analog/AnalogCascade.h"
#include "dsp/analog/TableMapping.h"
#include "dsp/analog/tables/AnalogTables.h"

inline constexpr int kAnalogHistoryLength = 4096;  // frames; a power of two
inline constexpr int kAnalogWarmUpLength = 2048;

struct AnalogBandModel {
    AnalogTableDescriptor descriptor;
    AnalogCascade active;    // produces the band's output
    AnalogCascade outgoing;  // the previous cascade, run only while fading
    bool pending = false;    // a move across a flagged position is waiting
    double currentPosition = 0.5;
    double targetPosition = 0.5;
    double smoothing = 0.0;
    int targetSelector = 0;
    int updateInterval = 16;
    int updateCountdown = 0;  // frames since the last control update
    int selectorFadeLength = 1;
    int discontinuityFadeLength = 1;
    int fadeLength = 1;
    int fadeCount = 0;
    bool fading = false;
    int warmUpLength = kAnalogWarmUpLength;
    int channelCount = 2;
    // The band's own input, interleaved (left, right) per frame, as a ring.
    double history[2 * kAnalogHistoryLength] = {};
    int historyWrite = 0;

    void setUp(const AnalogTableDescriptor& bandDescriptor, int interval, double sampleRate) noexcept;

    TablePosition tablePosition(double position) const noexcept;

    // Jumps to the targets: no glide, no crossfade, cleared state and history.
    void resetToTargets() noexcept;

    // One frame, channelCount (1 or 2) values changed in place. The plain
    // form of the band; processRun is the fast one.
    void processFrame(double* frame, int frameChannels, int& warmUpBudget) noexcept;

    // Control update: glide one step, reload, or switch cascades.
    void update(int& warmUpBudget) noexcept;

    // Frames from now up to and including the last one before the next
    // control update; a run no longer than this sees at most one update, on
    // its first frame.
    int framesBeforeNextUpdate() const noexcept { return updateInterval - updateCountdown; }

    // `count` interleaved stereo frames in place, count <= framesBeforeNextUpdate().
    // Bit-identical to processFrame on each frame in turn.
    void processRun(double* frames, int count, int frameChannels, int& warmUpBudget) noexcept;

private:
    int intervalOf(double position) const noexcept;
    bool flagBetween(int selector, int a, int b) const noexcept;
    void loadFollowing(AnalogCascade& cascade, double position) noexcept;
    void updateBoth(double position) noexcept;
    void startSwitch(int selector, int interval, double position, int length, int& warmUpBudget) noexcept;
    void warmUp(int& warmUpBudget) noexcept;
    void advanceCountdown(int frames) noexcept;
};
