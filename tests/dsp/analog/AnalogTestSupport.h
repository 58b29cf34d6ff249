// Helpers shared by the Analog section's tests.
#pragma once

#include "SyntheticTables.h"
#include "dsp/analog/AnalogSection.h"
#include "hostkit/Noise.h"

#include <cstring>
#include <memory>
#include <vector>

using namespace veltra;

namespace veltra {  // the class names it as its friend
// A cascade's and a band's own state, for checks of switching, warm-ups and
// crossfades step by step.
struct AnalogCascadeInspection {
    explicit AnalogCascadeInspection(const AnalogCascade& cascade) : c(const_cast<AnalogCascade&>(cascade)) {}
    AnalogCascade& c;
    int& selector = c.selector;
    int& interval = c.interval;
    BiquadSection (&stages)[kAnalogMaxStages] = c.stages;
    int& stageCount = c.stageCount;
};
}  // namespace veltra

namespace veltra {  // the class names it as its friend
struct AnalogBandModelInspection {
    explicit AnalogBandModelInspection(const AnalogBandModel& band) : m(const_cast<AnalogBandModel&>(band)) {}
    AnalogBandModel& m;
    AnalogTableDescriptor& descriptor = m.descriptor;
    AnalogCascade& active = m.active;
    AnalogCascade& outgoing = m.outgoing;
    bool& pending = m.pending;
    double& currentPosition = m.currentPosition;
    double& targetPosition = m.targetPosition;
    double& smoothing = m.smoothing;
    int& targetSelector = m.targetSelector;
    int& updateInterval = m.updateInterval;
    int& updateCountdown = m.updateCountdown;
    int& selectorFadeLength = m.selectorFadeLength;
    int& discontinuityFadeLength = m.discontinuityFadeLength;
    int& fadeLength = m.fadeLength;
    int& fadeCount = m.fadeCount;
    bool& fading = m.fading;
    int& warmUpLength = m.warmUpLength;
    int& channelCount = m.channelCount;
    bool& warming = m.warming;
    AnalogCascade& incoming = m.incoming;
    int& warmUpRead = m.warmUpRead;
    int& warmUpFadeLength = m.warmUpFadeLength;
    unsigned& warmUpWork = m.warmUpWork;
    double (&history)[2 * kAnalogHistoryLength] = m.history;
    int& historyWrite = m.historyWrite;
};
}  // namespace veltra

inline AnalogCascadeInspection inside(const AnalogCascade& cascade) { return AnalogCascadeInspection(cascade); }
inline AnalogBandModelInspection inside(const AnalogBandModel& band) { return AnalogBandModelInspection(band); }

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
    return a.selectedEntry() == b.selectedEntry() && a.loadedInterval() == b.loadedInterval() &&
           a.stagesInUse() == b.stagesInUse() && sameBits(inside(a).stages, inside(b).stages, sizeof inside(a).stages);
}

// Filter state and coefficients of the cascades, and the switching state.
inline bool sameBandState(const AnalogBandModel& a, const AnalogBandModel& b) {
    return sameCascade(inside(a).active, inside(b).active) && sameCascade(inside(a).outgoing, inside(b).outgoing) &&
           inside(a).warming == inside(b).warming && (!inside(a).warming || (sameCascade(inside(a).incoming, inside(b).incoming) && inside(a).warmUpRead == inside(b).warmUpRead)) &&
           inside(a).pending == inside(b).pending && inside(a).currentPosition == inside(b).currentPosition && inside(a).fading == inside(b).fading &&
           inside(a).fadeCount == inside(b).fadeCount && inside(a).fadeLength == inside(b).fadeLength && inside(a).updateCountdown == inside(b).updateCountdown &&
           inside(a).historyWrite == inside(b).historyWrite && sameBits(inside(a).history, inside(b).history, sizeof inside(a).history);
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
