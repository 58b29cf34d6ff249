// One band of the Analog section: a table-driven cascade whose knob position
// glides, whose coefficients interpolate inside a table interval, and which
// crossfades to a freshly warmed-up second cascade where the table jumps or
// the selector changes. The warm-up is spread over the control updates that
// follow the switch, so no call pays for it at once: until the new cascade
// has caught up with the band's input, the band sounds as if nothing had been
// asked of it.
#pragma once

#include "dsp/Framing.h"
#include "dsp/analog/AnalogCascade.h"
#include "dsp/analog/TableMapping.h"
#include "dsp/analog/tables/AnalogTables.h"

namespace veltra {

// The frames of a band's own input a switch's new cascade runs before it is
// heard: the band keeps them in its history, which must also take the frames
// that arrive while the warm-up catches up, so it holds twice as many.
inline constexpr int kAnalogWarmUpLength = 2048;
inline constexpr int kAnalogHistoryLength = 2 * kAnalogWarmUpLength;  // frames
static_assert((kAnalogHistoryLength & (kAnalogHistoryLength - 1)) == 0, "the history is a ring with a mask");
// Frames of history a warm-up runs per frame of input: at each control update
// the new cascade runs this many times the frames until the next one, so it
// catches up with kAnalogWarmUpLength frames of history after about
// kAnalogWarmUpLength / (kAnalogWarmUpPace - 1) frames (about 300).
inline constexpr int kAnalogWarmUpPace = 8;
// The backlog shrinks only while the warm-up gains on the input, and the
// frames arriving until it has caught up fit in the half of the history the
// warm-up does not read.
static_assert(kAnalogWarmUpPace > 1, "a warm-up must gain on the band's input");
static_assert(kAnalogWarmUpLength / (kAnalogWarmUpPace - 1) + framing::kControlIntervalFrames <=
                  kAnalogHistoryLength - kAnalogWarmUpLength,
              "the frames arriving during a warm-up must not overwrite the history it reads");

class AnalogBandModel {
public:
    void setUp(const AnalogTableDescriptor& bandDescriptor, int interval, double sampleRate) noexcept;

    TablePosition tablePosition(double position) const noexcept;

    // Jumps to the targets: no glide, no crossfade, cleared state and, unless
    // told otherwise, cleared history.
    void resetToTargets(bool clearHistory = true) noexcept;

    // One frame, channelCount (1 or 2) values changed in place. The plain
    // form of the band; processRun is the fast one.
    void processFrame(double* frame, int frameChannels, int& warmUpBudget) noexcept;

    // Control update: glide one step, reload, start a switch (it takes the
    // call's one warm-up), advance a warm-up, or start the crossfade once the
    // new cascade has caught up.
    void update(int& warmUpBudget) noexcept;
    // Nothing for update to move: the knob has arrived, no fade, warm-up or
    // parked switch. Checked inline, so a band at rest costs no call.
    bool atRest() const noexcept {
        return currentPosition == targetPosition && !fading && !pending && !warming &&
               targetSelector == active.selector;
    }

    // History frames the waiting switch's new cascade has still to run.
    int warmUpBacklog() const noexcept;

    // Frames from now up to and including the last one before the next
    // control update; a run no longer than this sees at most one update, on
    // its first frame.
    int framesBeforeNextUpdate() const noexcept { return updateInterval - updateCountdown; }

    // `count` interleaved stereo frames in place, count <= framesBeforeNextUpdate().
    // Bit-identical to processFrame on each frame in turn.
    void processRun(double* frames, int count, int frameChannels, int& warmUpBudget) noexcept;

    // What the section's settings ask of the band: a table entry and a knob
    // position. The band moves there at its next control updates.
    void setTargetEntry(int entry) noexcept { targetSelector = entry; }
    void setTargetPosition(double position) noexcept { targetPosition = position; }
    int targetEntry() const noexcept { return targetSelector; }
    const AnalogTableDescriptor& table() const noexcept { return descriptor; }

    // A switch is waiting for its new cascade to catch up, or crossfading to it.
    bool isWarmingUp() const noexcept { return warming; }
    bool isFading() const noexcept { return fading; }

    // Stage-frames run by warm-ups so far (wraps): what a caller pacing its
    // own work counts on top of the band's steady cost.
    unsigned warmUpWorkDone() const noexcept { return warmUpWork; }

    // The cascade that produces the band's output.
    const AnalogCascade& activeCascade() const noexcept { return active; }

private:
    // Tests look inside through AnalogBandModelInspection (switching,
    // warm-ups and crossfades step by step).
    friend struct AnalogBandModelInspection;

    AnalogTableDescriptor descriptor;
    AnalogCascade active;    // produces the band's output
    AnalogCascade outgoing;  // the previous cascade, run only while fading
    bool pending = false;    // a move across a flagged position is waiting
    double currentPosition = 0.5;
    double targetPosition = 0.5;
    double smoothing = 0.0;
    int targetSelector = 0;
    int updateInterval = framing::kControlIntervalFrames;
    int updateCountdown = 0;  // frames since the last control update
    int selectorFadeLength = 1;
    int discontinuityFadeLength = 1;
    int fadeLength = 1;
    int fadeCount = 0;
    bool fading = false;
    int warmUpLength = kAnalogWarmUpLength;  // at most half the history
    int channelCount = 2;
    // A switch waiting for its new cascade to catch up with the band's input:
    // `incoming` has run the history up to (not including) slot warmUpRead.
    bool warming = false;
    AnalogCascade incoming;
    int warmUpRead = 0;
    int warmUpFadeLength = 1;  // crossfade length of the waiting switch
    unsigned warmUpWork = 0;  // stage-frames run by warm-ups (wraps)
    // The band's own input, interleaved (left, right) per frame, as a ring.
    double history[2 * kAnalogHistoryLength] = {};
    int historyWrite = 0;

    int intervalOf(double position) const noexcept;
    bool flagBetween(int selector, int a, int b) const noexcept;
    void loadFollowing(AnalogCascade& cascade, double position) noexcept;
    void updateBoth(double position) noexcept;
    void startSwitch(int selector, int interval, double position, int length, int& warmUpBudget) noexcept;
    bool warmUp() noexcept;
    void advanceWarmUp(double position) noexcept;
    void startCrossfade(double position) noexcept;
    void advanceCountdown(int frames) noexcept;
};

}  // namespace veltra
