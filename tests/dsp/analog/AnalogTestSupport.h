// Helpers shared by the Analog section's tests.
#pragma once

#include "SyntheticTables.h"
#include "dsp/analog/AnalogSection.h"
#include "hostkit/Noise.h"

#include <cstring>
#include <memory>
#include <vector>

// The section is large; tests keep it on the heap as the engine does.
inline std::unique_ptr<AnalogSection> makeSection(const SyntheticTables& tables, double sampleRate = 48000.0,
                                                  const AnalogSettings& settings = AnalogSettings{}) {
    auto section = std::make_unique<AnalogSection>();
    tables.install(*section);
    section->applySettings(settings);
    if (!section->prepare(16, sampleRate)) return nullptr;
    return section;
}

// Processes two channels in place in calls of `chunk` frames.
inline void processInChunks(AnalogSection& section, std::vector<float>& left, std::vector<float>& right,
                            int chunk = 64) {
    const int total = static_cast<int>(left.size());
    for (int at = 0; at < total; at += chunk) {
        float* channels[2] = {left.data() + at, right.data() + at};
        section.process(channels, 2, std::min(chunk, total - at));
    }
}

inline bool sameBits(const void* a, const void* b, std::size_t bytes) { return std::memcmp(a, b, bytes) == 0; }

inline bool sameCascade(const AnalogCascade& a, const AnalogCascade& b) {
    return a.selector == b.selector && a.interval == b.interval && a.stageCount == b.stageCount &&
           sameBits(a.stages, b.stages, sizeof a.stages);
}

// Filter state and coefficients of the cascades, and the switching state.
inline bool sameBandState(const AnalogBandModel& a, const AnalogBandModel& b) {
    return sameCascade(a.active, b.active) && sameCascade(a.outgoing, b.outgoing) &&
           a.warming == b.warming && (!a.warming || (sameCascade(a.incoming, b.incoming) && a.warmUpRead == b.warmUpRead)) &&
           a.pending == b.pending && a.currentPosition == b.currentPosition && a.fading == b.fading &&
           a.fadeCount == b.fadeCount && a.fadeLength == b.fadeLength && a.updateCountdown == b.updateCountdown &&
           a.historyWrite == b.historyWrite && sameBits(a.history, b.history, sizeof a.history);
}

// Control updates from the one that starts a switch to the one that starts
// its crossfade. The backlog starts at the warm-up length; every update runs
// pace x interval frames of it, and interval frames arrive until the next:
// the smallest j with length - (pace - 1) x interval x j <= pace x interval.
inline int warmUpUpdates(int interval = 16, int length = kAnalogWarmUpLength) {
    const int perUpdate = kAnalogWarmUpPace * interval;
    const int gain = perUpdate - interval;
    return length <= perUpdate ? 0 : (length - perUpdate + gain - 1) / gain;
}
