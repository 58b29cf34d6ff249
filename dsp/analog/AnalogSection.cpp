#include "dsp/analog/AnalogSection.h"

#include <cmath>

#include "dsp/Framing.h"
#include "dsp/digital/StereoBiquadKernel.h"

namespace veltra {

namespace {

// The double-precision copy of a call is made this many frames at a time.
constexpr int kPieceFrames = framing::kChunkFrames;

int clampInt(int value, int low, int high) noexcept { return value < low ? low : (value > high ? high : value); }

// A non-finite knob position would stay in the glide for good; it counts as 0,
// as it does in the knob mapping.
double clampPosition(double position) noexcept { return position > 0.0 ? (position < 1.0 ? position : 1.0) : 0.0; }

// HP and LP: selector 1 .. highest to entry 0 .. highest - 1.
int cutEntry(int selector, int highestSelector, const AnalogTableDescriptor& descriptor) noexcept {
    const int top = descriptor.selectorCount < highestSelector ? descriptor.selectorCount : highestSelector;
    return clampInt(selector, 1, top < 1 ? 1 : top) - 1;
}

// HF, HMF, LMF and LF: selector 1 is out (entry 0); selector s and variant v
// give entry 2s + v - 3.
int curveEntry(int selector, bool variant, int highestSelector, const AnalogTableDescriptor& descriptor) noexcept {
    if (selector < 2) return 0;
    const int s = selector < highestSelector ? selector : highestSelector;
    // Each selector from 2 up owns two neighbouring entries: 2 gives 1 or 2, 3 gives 3 or 4, and
    // 11 with the variant gives 20. The clamp keeps a shorter table from being read past its end.
    return clampInt(2 * s + (variant ? 1 : 0) - 3, 0, descriptor.selectorCount - 1);
}

// What each band reads from the settings, one row per band in band order.
// HP and LP are cuts: a selector alone, the knob at 0. The other four are
// curves: a selector, a variant and a knob position.
struct BandControls {
    AnalogBand band;
    int AnalogSettings::*selector;
    int highestSelector;
    bool AnalogSettings::*variant;     // null for a cut
    double AnalogSettings::*position;  // null for a cut
};
constexpr BandControls kBandControls[] = {
    {kAnalogHP, &AnalogSettings::hpSelector, 6, nullptr, nullptr},
    {kAnalogLP, &AnalogSettings::lpSelector, 6, nullptr, nullptr},
    {kAnalogHF, &AnalogSettings::hfSelector, 6, &AnalogSettings::hfVariant, &AnalogSettings::hfPosition},
    {kAnalogHMF, &AnalogSettings::hmfSelector, 11, &AnalogSettings::hmfVariant, &AnalogSettings::hmfPosition},
    {kAnalogLMF, &AnalogSettings::lmfSelector, 11, &AnalogSettings::lmfVariant, &AnalogSettings::lmfPosition},
    {kAnalogLF, &AnalogSettings::lfSelector, 6, &AnalogSettings::lfVariant, &AnalogSettings::lfPosition},
};
static_assert(sizeof kBandControls / sizeof kBandControls[0] == kAnalogBandCount, "one row per Analog band");
constexpr bool rowsInBandOrder() noexcept {
    for (int b = 0; b < kAnalogBandCount; ++b)
        if (kBandControls[b].band != b || (kBandControls[b].variant == nullptr) != (kBandControls[b].position == nullptr))
            return false;
    return true;
}
static_assert(rowsInBandOrder(), "rows in band order, a cut with neither variant nor knob");

}  // namespace

bool AnalogSection::prepare(int updateInterval, double sampleRate) noexcept {
    AnalogTableRate rate;
    // The half-hertz tolerance absorbs rounding in the host's rate; anything else, NaN included,
    // is refused before a band is touched.
    if (std::fabs(sampleRate - 48000.0) < 0.5)
        rate = kAnalogRate48000;
    else if (std::fabs(sampleRate - 44100.0) < 0.5)
        rate = kAnalogRate44100;
    else
        return false;
    const AnalogTableDescriptor* descriptors = tableSource != nullptr ? tableSource(rate) : nullptr;
    if (descriptors == nullptr) return false;

    // The order matters: applySettings reads each band's table, so setUp comes first, and reset
    // returns early unless `prepared` is already true.
    for (int b = 0; b < kAnalogBandCount; ++b) bands[b].setUp(descriptors[b], updateInterval, sampleRate);
    prepared = true;
    applySettings(settings);
    reset();
    return true;
}

void AnalogSection::applySettings(const AnalogSettings& newSettings) noexcept {
    settings = newSettings;
    for (const BandControls& row : kBandControls) {
        AnalogBandModel& band = bands[row.band];
        const int selector = settings.*row.selector;
        if (row.position == nullptr) {
            band.setTargetEntry(cutEntry(selector, row.highestSelector, band.table()));
            band.setTargetPosition(0.0);
        } else {
            band.setTargetEntry(curveEntry(selector, settings.*row.variant, row.highestSelector, band.table()));
            band.setTargetPosition(clampPosition(settings.*row.position));
        }
    }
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
    // Unsigned, so the difference of two readings is still right when the sum wraps between them;
    // AnalogCatchUp::take relies on this.
    unsigned work = 0;
    for (const AnalogBandModel& b : bands) work += b.warmUpWorkDone();
    return work;
}

int AnalogSection::stagesPerFrame() const noexcept {
    // Can be 0 when no active cascade has stages; AnalogCatchUp::begin then counts 1 instead.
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

    // Taken once, before the pieces, so that the limit on warm-ups covers the whole call however
    // many runs it is cut into.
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
                // Mono still uses the stereo layout: the right slot holds silence, and `lanes`
                // tells the bands that one channel counts.
                frames[2 * i + 1] = 0.0;
            }
        }
        // The bands' control updates fall on the same frames, so between two
        // of them each band can take the whole run on its own.
        for (int at = 0; at < count;) {
            // The run is the smallest of the frames left and what the bands report. With 40 frames
            // left and a report of 16 it is 16; with 10 left it is 10.
            int run = count - at;
            for (const AnalogBandModel& b : bands) {
                const int free = b.framesBeforeNextUpdate();
                if (free < run) run = free;
            }
            // A band reporting 0 would otherwise leave `at` where it is and the loop would not
            // end.
            if (run < 1) run = 1;
            // Every band gets the same run length, which keeps their update counters in step. The
            // array order is the chain order.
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

}  // namespace veltra
