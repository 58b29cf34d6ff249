#include "dsp/analog/AnalogBandModel.h"

#include <cmath>
#include <cstring>

namespace veltra {

namespace {

constexpr int kHistoryMask = kAnalogHistoryLength - 1;
constexpr int kWarmUpPiece = framing::kChunkFrames;  // frames per pass of the warm-up's stage groups
constexpr int kFadePiece = framing::kChunkFrames;    // frames of outgoing output held for the mix

int atLeastOne(long value) noexcept { return value < 1 ? 1 : static_cast<int>(value); }

}  // namespace

void AnalogBandModel::setUp(const AnalogTableDescriptor& bandDescriptor, int interval,
                            double sampleRate) noexcept {
    descriptor = bandDescriptor;
    updateInterval = interval < 1 ? 1 : interval;
    smoothing = std::exp(-static_cast<double>(updateInterval) / (0.02 * sampleRate));
    selectorFadeLength = atLeastOne(std::lround(0.02 * sampleRate));
    discontinuityFadeLength = atLeastOne(std::lround(0.01 * sampleRate));
}

TablePosition AnalogBandModel::tablePosition(double position) const noexcept {
    return veltra::tablePosition(descriptor, position);
}

int AnalogBandModel::intervalOf(double position) const noexcept {
    return veltra::tablePosition(descriptor, position).interval;
}

void AnalogBandModel::resetToTargets(bool clearHistory) noexcept {
    currentPosition = targetPosition;
    active.selector = targetSelector;
    active.clearState();
    active.load(descriptor, intervalOf(currentPosition), currentPosition);
    pending = false;
    fading = false;
    warming = false;
    fadeCount = 0;
    fadeLength = selectorFadeLength;
    updateCountdown = 0;  // the first frame after a reset runs an update
    if (clearHistory) std::memset(history, 0, sizeof history);
    historyWrite = 0;
}

bool AnalogBandModel::flagBetween(int selector, int a, int b) const noexcept {
    const int n = descriptor.positionCount;
    if (descriptor.discontinuityFlags == nullptr || n < 3 || a == b) return false;
    if (selector < 0) selector = 0;
    if (selector > descriptor.selectorCount - 1) selector = descriptor.selectorCount - 1;
    const unsigned char* flags = descriptor.discontinuityFlags + static_cast<long>(selector) * (n - 1);
    const int low = (a < b ? a : b) + 1;
    const int high = a < b ? b : a;
    for (int position = low; position <= high && position <= n - 2; ++position)
        if (flags[position] != 0) return true;
    return false;
}

// A cascade follows the knob inside its own table data but never across a jump.
void AnalogBandModel::loadFollowing(AnalogCascade& cascade, double position) noexcept {
    int k = intervalOf(position);
    if (k != cascade.interval && flagBetween(cascade.selector, k, cascade.interval)) k = cascade.interval;
    cascade.load(descriptor, k, position);
}

void AnalogBandModel::updateBoth(double position) noexcept {
    loadFollowing(active, position);
    loadFollowing(outgoing, position);
}

// The new cascade starts from silence on the band's last warmUpLength input
// frames; it is heard only once it has caught up with the input (warmUp).
void AnalogBandModel::startSwitch(int selector, int interval, double position, int length,
                                  int& warmUpBudget) noexcept {
    warmUpBudget -= 1;
    incoming.selector = selector;
    incoming.clearState();
    incoming.load(descriptor, interval, position);
    const int span = warmUpLength < 0 ? 0 : (warmUpLength > kAnalogHistoryLength / 2 ? kAnalogHistoryLength / 2 : warmUpLength);
    warmUpRead = (historyWrite - span) & kHistoryMask;
    warmUpFadeLength = length < 1 ? 1 : length;
    warming = true;
}

int AnalogBandModel::warmUpBacklog() const noexcept {
    return warming ? (historyWrite - warmUpRead) & kHistoryMask : 0;
}

// One update's share of the warm-up: the new cascade runs kAnalogWarmUpPace
// times the frames until the next update, oldest first, from the band's own
// input. The backlog starts at warmUpLength (at most half the ring) and only
// shrinks, so the frames it needs are never overwritten. True once it has
// run everything before the current frame.
bool AnalogBandModel::warmUp() noexcept {
    const int backlog = warmUpBacklog();
    const int share = kAnalogWarmUpPace * updateInterval;
    int remaining = backlog < share ? backlog : share;
    warmUpWork += static_cast<unsigned>(remaining) * static_cast<unsigned>(incoming.stageCount);
    double discarded[2 * kWarmUpPiece];
    while (remaining > 0) {
        int n = remaining < kWarmUpPiece ? remaining : kWarmUpPiece;
        if (n > kAnalogHistoryLength - warmUpRead) n = kAnalogHistoryLength - warmUpRead;
        incoming.processFrames(history + 2 * warmUpRead, discarded, n);
        warmUpRead = (warmUpRead + n) & kHistoryMask;
        remaining -= n;
    }
    return warmUpRead == historyWrite;
}

// The warmed-up cascade takes over: the running one becomes the outgoing
// cascade of the crossfade, exactly as if the switch had happened now with a
// warm-up over everything since it was asked for.
void AnalogBandModel::startCrossfade(double position) noexcept {
    outgoing = active;
    active = incoming;
    warming = false;
    fadeLength = warmUpFadeLength;
    fadeCount = 0;
    fading = true;
    updateBoth(position);
}

// A switch is waiting for its new cascade. Until that has caught up the band
// sounds as if nothing had been asked of it: the running cascade follows the
// knob inside its own table data (never across a jump), and further changes
// wait, as they do during a crossfade.
void AnalogBandModel::advanceWarmUp(double position) noexcept {
    if (warmUp())
        startCrossfade(position);
    else
        loadFollowing(active, position);
}

void AnalogBandModel::update(int& warmUpBudget) noexcept {
    const double previous = currentPosition;
    double next = targetPosition + smoothing * (previous - targetPosition);
    if (std::fabs(next - targetPosition) < 1e-9) next = targetPosition;
    currentPosition = next;
    if (next == previous && !fading && !pending && !warming && targetSelector == active.selector) return;
    pending = false;
    const double x = next;

    if (warming) {
        advanceWarmUp(x);
        return;
    }
    if (targetSelector != active.selector) {
        if (fading) {
            updateBoth(x);  // the change waits for the crossfade to end
        } else if (warmUpBudget >= 1) {
            startSwitch(targetSelector, intervalOf(x), x, selectorFadeLength, warmUpBudget);
            advanceWarmUp(x);
        } else {
            active.load(descriptor, intervalOf(x), x);  // tried again at the next update
        }
        return;
    }

    const int k = intervalOf(x);
    if (k != active.interval && flagBetween(active.selector, k, active.interval)) {
        if (fading || warmUpBudget < 1) {
            // Park at the edge of the interval until a switch is allowed.
            pending = true;
            active.load(descriptor, active.interval, x);
            if (fading) outgoing.load(descriptor, outgoing.interval, x);
        } else {
            startSwitch(active.selector, k, x, discontinuityFadeLength, warmUpBudget);
            advanceWarmUp(x);
        }
        return;
    }
    if (fading)
        updateBoth(x);
    else
        active.load(descriptor, k, x);
}

void AnalogBandModel::advanceCountdown(int frames) noexcept {
    const int next = updateCountdown + frames;
    updateCountdown = next >= updateInterval ? 0 : next;
}

void AnalogBandModel::processFrame(double* frame, int frameChannels, int& warmUpBudget) noexcept {
    channelCount = frameChannels < 1 ? 1 : (frameChannels > 2 ? 2 : frameChannels);
    if (updateCountdown == 0 && !atRest()) update(warmUpBudget);
    advanceCountdown(1);
    for (int channel = 0; channel < channelCount; ++channel) history[2 * historyWrite + channel] = frame[channel];
    historyWrite = (historyWrite + 1) & kHistoryMask;

    if (!fading) {
        for (int channel = 0; channel < channelCount; ++channel)
            frame[channel] = active.processSample(frame[channel], channel);
        return;
    }
    const double t = static_cast<double>(fadeCount) / static_cast<double>(fadeLength);
    for (int channel = 0; channel < channelCount; ++channel) {
        const double old = outgoing.processSample(frame[channel], channel);
        const double fresh = active.processSample(frame[channel], channel);
        frame[channel] = (1.0 - t) * old + t * fresh;
    }
    if (++fadeCount >= fadeLength) fading = false;
}

void AnalogBandModel::processRun(double* frames, int count, int frameChannels, int& warmUpBudget) noexcept {
    if (count < 1) return;
    channelCount = frameChannels < 1 ? 1 : (frameChannels > 2 ? 2 : frameChannels);
    if (updateCountdown == 0 && !atRest()) update(warmUpBudget);
    advanceCountdown(count);

    // The history takes the run up to the end of the ring, then from its start.
    const int first = count < kAnalogHistoryLength - historyWrite ? count : kAnalogHistoryLength - historyWrite;
    double* const copyTo[2] = {history + 2 * historyWrite, history};
    historyWrite = (historyWrite + count) & kHistoryMask;

    if (!fading) {
        // The kernel writes the history as it reads the run.
        active.processFrames(frames, frames, first, copyTo[0]);
        if (count > first) active.processFrames(frames + 2 * first, frames + 2 * first, count - first, copyTo[1]);
        return;
    }
    std::memcpy(copyTo[0], frames, sizeof(double) * 2 * static_cast<unsigned>(first));
    if (count > first) std::memcpy(copyTo[1], frames + 2 * first, sizeof(double) * 2 * static_cast<unsigned>(count - first));
    // The outgoing cascade runs only until the fade ends; its state then stays.
    double old[2 * kFadePiece];
    const double length = static_cast<double>(fadeLength);
    int done = 0;
    while (fading && done < count) {
        int n = count - done < kFadePiece ? count - done : kFadePiece;
        if (n > fadeLength - fadeCount) n = fadeLength - fadeCount;
        double* run = frames + 2 * done;
        outgoing.processFrames(run, old, n);
        active.processFrames(run, run, n);
        for (int i = 0; i < n; ++i) {
            const double t = static_cast<double>(fadeCount + i) / length;
            for (int c = 0; c < 2; ++c) run[2 * i + c] = (1.0 - t) * old[2 * i + c] + t * run[2 * i + c];
        }
        fadeCount += n;
        if (fadeCount >= fadeLength) fading = false;
        done += n;
    }
    if (done < count) active.processFrames(frames + 2 * done, frames + 2 * done, count - done);
}

}  // namespace veltra
