#include "dsp/analog/AnalogSection.h"

#include <cmath>

#include "dsp/Framing.h"
#include "dsp/digital/StereoBiquadKernel.h"

namespace {

// The double-precision copy of a call is made this many frames at a time.
constexpr int kPieceFrames = framing::kChunkFrames;

int clampInt(int value, int low, int high) noexcept { return value < low ? low : (value > high ? high : value); }

// A non-finite knob position would stay in the glide for good; it counts as 0,
// as it does in the knob mapping.
double clampPosition(double position) noexcept { return position > 0.0 ? (position < 1.0 ? position : 1.0) : 0.0; }

// HP and LP: selector 1 .. 6 to entry 0 .. 5.
int cutEntry(int selector, const AnalogTableDescriptor& descriptor) noexcept {
    const int top = descriptor.selectorCount < 6 ? descriptor.selectorCount : 6;
    return clampInt(selector, 1, top < 1 ? 1 : top) - 1;
}

// HF, HMF, LMF and LF: selector 1 is out (entry 0); selector s and variant v
// give entry 2s + v - 3.
int curveEntry(int selector, bool variant, int highestSelector, const AnalogTableDescriptor& descriptor) noexcept {
    if (selector < 2) return 0;
    const int s = selector < highestSelector ? selector : highestSelector;
    return clampInt(2 * s + (variant ? 1 : 0) - 3, 0, descriptor.selectorCount - 1);
}

}  // namespace

bool AnalogSection::prepare(int updateInterval, double sampleRate) noexcept {
    AnalogTableRate rate;
    if (std::fabs(sampleRate - 48000.0) < 0.5)
        rate = kAnalogRate48000;
    else if (std::fabs(sampleRate - 44100.0) < 0.5)
        rate = kAnalogRate44100;
    else
        return false;
    const AnalogTableDescriptor* descriptors = tableSource != nullptr ? tableSource(rate) : nullptr;
    if (descriptors == nullptr) return false;

    for (int b = 0; b < kAnalogBandCount; ++b) bands[b].setUp(descriptors[b], updateInterval, sampleRate);
    prepared = true;
    applySettings(settings);
    reset();
    return true;
}

void AnalogSection::applySettings(const AnalogSettings& newSettings) noexcept {
    settings = newSettings;
    AnalogBandModel& hp = bands[kAnalogHP];
    AnalogBandModel& lp = bands[kAnalogLP];
    AnalogBandModel& hf = bands[kAnalogHF];
    AnalogBandModel& hmf = bands[kAnalogHMF];
    AnalogBandModel& lmf = bands[kAnalogLMF];
    AnalogBandModel& lf = bands[kAnalogLF];

    hp.setTargetEntry(cutEntry(settings.hpSelector, hp.table()));
    hp.setTargetPosition(0.0);
    lp.setTargetEntry(cutEntry(settings.lpSelector, lp.table()));
    lp.setTargetPosition(0.0);

    hf.setTargetEntry(curveEntry(settings.hfSelector, settings.hfVariant, 6, hf.table()));
    hf.setTargetPosition(clampPosition(settings.hfPosition));
    hmf.setTargetEntry(curveEntry(settings.hmfSelector, settings.hmfVariant, 11, hmf.table()));
    hmf.setTargetPosition(clampPosition(settings.hmfPosition));
    lmf.setTargetEntry(curveEntry(settings.lmfSelector, settings.lmfVariant, 11, lmf.table()));
    lmf.setTargetPosition(clampPosition(settings.lmfPosition));
    lf.setTargetEntry(curveEntry(settings.lfSelector, settings.lfVariant, 6, lf.table()));
    lf.setTargetPosition(clampPosition(settings.lfPosition));
}

void AnalogSection::reset() noexcept {
    if (!prepared) return;
    for (AnalogBandModel& b : bands) b.resetToTargets();
}

void AnalogSection::resetForPriming() noexcept {
    if (!prepared) return;
    for (AnalogBandModel& b : bands) b.resetToTargets(false);
}

int AnalogSection::warmUpBudgetForCall() const noexcept {
    for (const AnalogBandModel& b : bands)
        if (b.isWarmingUp()) return 0;
    return 1;
}

unsigned AnalogSection::warmUpWork() const noexcept {
    unsigned work = 0;
    for (const AnalogBandModel& b : bands) work += b.warmUpWorkDone();
    return work;
}

int AnalogSection::stagesPerFrame() const noexcept {
    int stages = 0;
    for (const AnalogBandModel& b : bands) stages += b.activeCascade().stagesInUse();
    return stages;
}

void AnalogSection::process(float* const* channels, int channelCount, int frameCount) noexcept {
    if (!prepared || channels == nullptr || channelCount < 1 || frameCount < 1) return;
    float* left = channels[0];
    float* right = channelCount > 1 ? channels[1] : nullptr;
    if (left == nullptr || (channelCount > 1 && right == nullptr)) return;
    const int lanes = right != nullptr ? 2 : 1;

    int warmUpBudget = warmUpBudgetForCall();
    double frames[2 * kPieceFrames];
    for (int start = 0; start < frameCount; start += kPieceFrames) {
        const int count = frameCount - start < kPieceFrames ? frameCount - start : kPieceFrames;
        // A non-finite sample would poison every filter after it: it counts as 0.
        if (right != nullptr) {
            loadStereoFrames(left + start, right + start, count, frames);
        } else {
            for (int i = 0; i < count; ++i) {
                const float l = left[start + i];
                frames[2 * i] = std::isfinite(l) ? static_cast<double>(l) : 0.0;
                frames[2 * i + 1] = 0.0;
            }
        }
        // The bands' control updates fall on the same frames, so between two
        // of them each band can take the whole run on its own.
        for (int at = 0; at < count;) {
            int run = count - at;
            for (const AnalogBandModel& b : bands) {
                const int free = b.framesBeforeNextUpdate();
                if (free < run) run = free;
            }
            if (run < 1) run = 1;
            for (AnalogBandModel& b : bands) b.processRun(frames + 2 * at, run, lanes, warmUpBudget);
            at += run;
        }
        if (right != nullptr) {
            storeStereoFrames(frames, count, left + start, right + start);
        } else {
            for (int i = 0; i < count; ++i) left[start + i] = static_cast<float>(frames[2 * i]);
        }
    }
}
