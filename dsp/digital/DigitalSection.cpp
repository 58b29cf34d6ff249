#include "dsp/digital/DigitalSection.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <new>
#include <type_traits>

#include "dsp/DoublePair.h"
#include "dsp/Framing.h"
#include "dsp/digital/CrossfadeWeight.h"
#include "dsp/digital/StereoBiquadKernel.h"

namespace veltra {

namespace {

// Frames filtered per pass while a band ramps or a cut crossfades: the
// double work buffers live on the stack.
constexpr int kChunkFrames = framing::kChunkFrames;

// A coefficient ramp reaches the new design in one control interval.
constexpr int kRampFrames = framing::kRampFrames;
static_assert(kRampFrames == DigitalSection::kControlInterval);

// The kernel's entry points over the float channels take chains of up to
// kMaxChannelChain sections; a longer chain would lose its last sections.
static_assert(DigitalSection::kMaxChainSections <= biquadkernel::kMaxChannelChain,
              "the Digital section's chain outgrows the kernel's channel chain");
// Copying the section copies its settings, glides, ramps, fades and filter
// state, and nothing that points anywhere: the kernel's slots live on the
// stack of the process call that runs them.
static_assert(std::is_trivially_copyable_v<DigitalSection>);

// A value closer than this to its target lands on it, so glides end and the
// band settles (or leaves the path at exactly 0 dB).
constexpr double kSnapDistance = 1e-4;

// fmin/fmax order: a NaN lands on the upper bound.
double clampToRange(double value, double low, double high) noexcept {
    return std::fmax(low, std::fmin(value, high));
}

void clearBandState(ParametricBand& band) noexcept {
    band.s1[0] = band.s1[1] = 0.0;
    band.s2[0] = band.s2[1] = 0.0;
}

// The angle is worked out again only when the frequency has moved: a gain
// glide at a settled frequency costs a pow (and two square roots for a shelf)
// per design instead of exp2, cos, sin and pow.
const BandAngle& currentAngle(ParametricBand& band) noexcept {
    if (!band.angleValid || band.angleLog2Freq != band.currentLog2Freq) {
        band.angle = bandAngle(band.sampleRate, band.currentLog2Freq);
        band.angleLog2Freq = band.currentLog2Freq;
        band.angleValid = true;
    }
    return band.angle;
}

BiquadCoefficients designCurrent(ParametricBand& band) noexcept {
    return designBand(band.type, currentAngle(band), band.currentGainDb);
}

// After every change of the current values: ramp from where the coefficients
// are to the new design, or jump there if nothing was designed since reset.
void startRamp(ParametricBand& band) noexcept {
    if (!band.active) {
        return;
    }
    const BiquadCoefficients c = designCurrent(band);
    if (band.rampReady) {
        const BiquadCoefficients& from = band.interpolatedCoefficients;
        constexpr double step = framing::kRampStep;
        band.coefficientSteps.b0 = (c.b0 - from.b0) * step;
        band.coefficientSteps.b1 = (c.b1 - from.b1) * step;
        band.coefficientSteps.b2 = (c.b2 - from.b2) * step;
        band.coefficientSteps.a1 = (c.a1 - from.a1) * step;
        band.coefficientSteps.a2 = (c.a2 - from.a2) * step;
        band.rampTarget = c;
        band.rampFramesLeft = kRampFrames;
    } else {
        band.coefficients = c;
        band.interpolatedCoefficients = c;
        band.rampReady = true;
        band.rampFramesLeft = 0;
    }
}

// One smoothing step of a band; pathMoved is set when it comes into the path
// or leaves it.
void smoothBand(ParametricBand& band, bool& pathMoved) noexcept {
    if (band.currentLog2Freq == band.targetLog2Freq && band.currentGainDb == band.targetGainDb) {
        return;
    }
    band.currentLog2Freq += (band.targetLog2Freq - band.currentLog2Freq) * band.freqSmoothing;
    band.currentGainDb += (band.targetGainDb - band.currentGainDb) * band.gainSmoothing;
    if (std::fabs(band.targetLog2Freq - band.currentLog2Freq) < kSnapDistance) {
        band.currentLog2Freq = band.targetLog2Freq;
    }
    if (std::fabs(band.targetGainDb - band.currentGainDb) < kSnapDistance) {
        band.currentGainDb = band.targetGainDb;
    }
    const bool nowActive = band.currentGainDb != 0.0;
    if (nowActive != band.active) {
        pathMoved = true;
        if (nowActive) {
            // Coming into the path: from a flat design and silence, so the
            // first frames sound exactly like the bypass did.
            clearBandState(band);
            const BiquadCoefficients flat = designBand(band.type, currentAngle(band), 0.0);
            band.coefficients = flat;
            band.interpolatedCoefficients = flat;
            band.rampFramesLeft = 0;
            band.rampReady = true;
        }
        band.active = nowActive;
    }
    if (!band.active) {
        band.rampFramesLeft = 0;
    }
    startRamp(band);
}

// A band whose coefficients ramp, as the kernel runs it: with its
// interpolated coefficients, which the ramp moves.
RampingSlot rampingSlotOf(ParametricBand& band) noexcept {
    return {{&band.interpolatedCoefficients, band.s1, band.s2}, &band.interpolatedCoefficients,
            &band.coefficientSteps, &band.rampTarget, &band.rampFramesLeft};
}

void runCascade(CutCascade& cascade, const double* in, double* out, int frameCount) noexcept {
    runBiquadChain(cascade.sections, cascade.sectionCount, in, out, frameCount);
}

// The new cascade, blended with the old one by a raised cosine whose weight
// falls from 1 on the first frame of the fade to about 0 on its last. The old
// cascade keeps its state, so its response goes on without a jump while it
// fades.
void runCrossfadingCut(CutFilter& cut, double* frames, int frameCount) noexcept {
    const int fadeFrames = std::min(frameCount, static_cast<int>(cut.crossfadeCounter));
    alignas(16) double old[2 * kChunkFrames];
    runCascade(cut.previous, frames, old, fadeFrames);
    runCascade(cut.current, frames, frames, frameCount);
    // Each frame as the weight comes: y + (old - y) w on both channels.
    forEachCutCrossfadeWeight(cut.crossfadeCounter, cut.crossfadeShape, fadeFrames,
                              [frames, &old](int n, double weight) noexcept {
                                  const DoublePair y = DoublePair::load(frames + 2 * n);
                                  (y + (DoublePair::load(old + 2 * n) - y) * DoublePair::splat(weight))
                                      .store(frames + 2 * n);
                              });
}

// The smoothing clock after `frames` more frames from countdown c, with a
// step on every frame that starts below 2.
std::int32_t countdownAfter(std::int32_t c, int frames) noexcept {
    if (c >= 2) {
        if (frames <= c - 1) {
            return c - frames;
        }
        frames -= c - 1;
    }
    return DigitalSection::kControlInterval - (frames - 1) % DigitalSection::kControlInterval;
}

}  // namespace

// The sections in the path, in order, as the kernel takes them. Which
// sections those are changes only in update (the cuts' section counts, the
// bands) and at smoothing steps (a band coming into the path or leaving it),
// so a process call gathers them once, at its first run that filters, and
// again after a smoothing step that moved a band in or out.
struct DigitalSection::PathChain {
    static constexpr int kNotGathered = -1;
    SectionSlot slots[kMaxChainSections];
    int length = kNotGathered;
    // Each band's ramp as the kernel runs it, written by the call's first
    // interval that runs ramps on the channels (left unwritten until then).
    union BandRamp {
        RampingSlot slot;
        BandRamp() noexcept {}
    } bandRamps[kBandCount];
    bool bandRampsWritten = false;
};

DigitalSection::DigitalSection() noexcept { setSampleRate(44100.0); }

void DigitalSection::setSampleRate(double newSampleRate) noexcept {
    const double fs = newSampleRate > 1000.0 ? newSampleRate : 44100.0;
    sampleRate = fs;
    const std::int32_t fadeLength =
        static_cast<std::int32_t>(std::max(1L, std::lround(0.03 * fs)));  // 30 ms
    lowCut.lowpass = false;
    highCut.lowpass = true;
    for (CutFilter* cut : {&lowCut, &highCut}) {
        cut->crossfadeCounter = 0;
        cut->crossfadeShape = cutCrossfadeShape(fadeLength);
    }
    // One-pole steps once per control interval: 60 ms for frequency, 30 ms for gain.
    constexpr double interval = kControlInterval;
    const double freqSmoothing = 1.0 - std::exp(-interval / (0.06 * fs));
    const double gainSmoothing = 1.0 - std::exp(-interval / (0.03 * fs));
    for (int b = 0; b < kBandCount; ++b) {
        bands[b].type = kDigitalBands[b].type;
        bands[b].sampleRate = fs;
        bands[b].freqSmoothing = freqSmoothing;
        bands[b].gainSmoothing = gainSmoothing;
        bands[b].angleValid = false;
    }
    primed = false;
}

void DigitalSection::applyCutPreset(CutFilter& cut, int index, bool immediate) noexcept {
    if (!immediate && index == cut.presetIndex) {
        return;
    }
    const DigitalCutRow& table = kDigitalCuts[cut.lowpass ? DigitalCut::High : DigitalCut::Low];
    const CutPreset& row = table.presets[static_cast<std::size_t>(index)];
    if (!immediate) {
        // A change during a fade starts over from the cascade now current; the
        // one fading out is dropped.
        cut.previous = cut.current;
    }
    designCut(cut.current, cut.lowpass, row.order, sampleRate, row.frequency);
    cut.presetIndex = index;
    cut.crossfadeCounter = immediate ? 0 : cut.crossfadeShape.length;
}

void DigitalSection::update(const ParameterSnapshot& snapshot, bool immediate) noexcept {
    // The preset row of each cut's step; row 0 when it is out.
    const auto presetRow = [&snapshot](int c) noexcept {
        const DigitalCutRow& cut = kDigitalCuts[c];
        const DigitalCutSetting& setting = snapshot.cuts[c];
        return setting.in ? cut.presetRow(std::clamp<std::int32_t>(setting.step, 0, cut.stepCount() - 1)) : 0;
    };
    applyCutPreset(lowCut, presetRow(DigitalCut::Low), immediate);
    applyCutPreset(highCut, presetRow(DigitalCut::High), immediate);

    for (int b = 0; b < kBandCount; ++b) {
        ParametricBand& band = bands[b];
        const DigitalBandSetting& setting = snapshot.bands[b];
        const FrequencyRange& range = kDigitalBands[b].range;
        band.targetLog2Freq = std::log2(clampToRange(setting.frequencyHz, range.lowHz, range.highHz));
        band.targetGainDb = clampToRange(setting.in ? setting.gainDb : 0.0, -kDigitalMaxGainDb, kDigitalMaxGainDb);
        if (immediate) {
            band.currentLog2Freq = band.targetLog2Freq;
            band.currentGainDb = band.targetGainDb;
            clearBandState(band);
            band.rampReady = false;
            band.rampFramesLeft = 0;
            band.active = band.currentGainDb != 0.0;
            startRamp(band);
        }
    }
    settled = bandsSettled();
}

void DigitalSection::smoothingStep() noexcept {
    for (ParametricBand& band : bands) {
        smoothBand(band, pathMoved);
    }
    settled = bandsSettled();
}

bool DigitalSection::bandsSettled() const noexcept {
    for (const ParametricBand& band : bands) {
        if (band.currentLog2Freq != band.targetLog2Freq || band.currentGainDb != band.targetGainDb) {
            return false;
        }
    }
    return true;
}

// Of the next frameCount frames (no smoothing step among them), how many go
// through the chain. With nothing in the path, only the frames of a fade
// still running do; the rest are left untouched.
int DigitalSection::filteredFrames(int frameCount) const noexcept {
    if (lowCut.current.sectionCount >= 1 || highCut.current.sectionCount >= 1) {
        return frameCount;
    }
    for (const ParametricBand& band : bands) {
        if (band.active) {
            return frameCount;
        }
    }
    const int fading = std::max(lowCut.crossfadeCounter, highCut.crossfadeCounter);
    return std::clamp(fading, 0, frameCount);
}

bool DigitalSection::transitionRunning() const noexcept {
    return lowCut.crossfadeCounter > 0 || highCut.crossfadeCounter > 0 || anyBandRamps();
}

// With nothing ramping or fading, the sections in the path form one chain
// over the whole run, straight from the float channels and back. Otherwise
// the run goes a chunk at a time through a double buffer, except where the
// kernel also takes a ramping interval or the rest of the chain after a Low
// Cut crossfade straight to the channels.
void DigitalSection::filterRun(PathChain& path, float* left, float* right, int frameCount) noexcept {
    if (frameCount < 1) {
        return;
    }
    const bool transition = transitionRunning();
    const bool lowCutFade = transition && lowCutFadesAlone();
    if (transition && !lowCutFade && (frameCount < kRampChunkFrames || !rampsFillOneChunk())) {
        for (int n = 0; n < frameCount; n += kChunkFrames) {
            filterChunk(left + n, right + n, std::min(kChunkFrames, frameCount - n));
        }
        return;
    }
    // The kernel takes the path as one chain from here on.
    if (path.length == PathChain::kNotGathered) {
        gatherPath(path);
    }
    if (lowCutFade) {
        for (int n = 0; n < frameCount; n += kChunkFrames) {
            filterLowCutFadeChunk(path, left + n, right + n, std::min(kChunkFrames, frameCount - n));
        }
        return;
    }
    if (transition) {
        filterRampChunk(path, left, right);
        left += kRampChunkFrames;
        right += kRampChunkFrames;
        frameCount -= kRampChunkFrames;
        if (frameCount < 1) {
            return;
        }
    }
    runBiquadChainOnChannels(path.slots, path.length, left, right, frameCount);
}

bool DigitalSection::anyBandRamps() const noexcept {
    for (const ParametricBand& band : bands) {
        if (band.active && band.rampFramesLeft > 0) {
            return true;
        }
    }
    return false;
}

// Bands ramping and nothing else moving, each ramp with its whole interval
// to go, where the layout sends them through its channel chain.
bool DigitalSection::rampsFillOneChunk() const noexcept {
    static_assert(kRampChunkFrames == kRampFrames);
    if (!kTransitionsRunOnChannels || lowCut.crossfadeCounter > 0 || highCut.crossfadeCounter > 0) {
        return false;
    }
    for (const ParametricBand& band : bands) {
        if (band.active && band.rampFramesLeft > 0 && band.rampFramesLeft != kRampFrames) {
            return false;
        }
    }
    return true;
}

// Low Cut crossfading and nothing else moving, where the layout sends the
// rest of the chain from doubles to the float channels.
bool DigitalSection::lowCutFadesAlone() const noexcept {
    return kTransitionsRunOnChannels && lowCut.crossfadeCounter > 0 && highCut.crossfadeCounter < 1 &&
           !anyBandRamps();
}

// The Low Cut's crossfade, then the rest of the chain (the gathered chain
// after the Low Cut's sections), from the channels and back.
void DigitalSection::filterLowCutFadeChunk(const PathChain& path, float* left, float* right,
                                           int frameCount) noexcept {
    const CrossfadingCascades fade{lowCut.previous.sections, lowCut.previous.sectionCount, lowCut.current.sections,
                                   lowCut.current.sectionCount, lowCut.crossfadeCounter, &lowCut.crossfadeShape};
    const int cutLength = lowCut.current.sectionCount;
    runCutFadeToChannels(fade, path.slots + cutLength, path.length - cutLength, left, right, frameCount);
    lowCut.crossfadeCounter -= std::min(lowCut.crossfadeCounter, static_cast<std::int32_t>(frameCount));
}

// One control interval of the chain with its ramping bands, in registers
// from the float channels and back; the ramps end with it.
void DigitalSection::filterRampChunk(PathChain& path, float* left, float* right) noexcept {
    if (!path.bandRampsWritten) {
        for (int b = 0; b < kBandCount; ++b) ::new (&path.bandRamps[b].slot) RampingSlot(rampingSlotOf(bands[b]));
        path.bandRampsWritten = true;
    }
    const RampingSlot* ramps[kMaxChainSections] = {};
    bool ramped[kBandCount] = {};
    int place = lowCut.current.sectionCount;  // each active band's place in the path
    for (int b = 0; b < kBandCount; ++b) {
        if (!bands[b].active) continue;
        if (bands[b].rampFramesLeft > 0) {
            ramps[place] = &path.bandRamps[b].slot;
            ramped[b] = true;
        }
        ++place;
    }
    runBiquadChunkWithRamps(path.slots, ramps, path.length, left, right);
    for (int b = 0; b < kBandCount; ++b) {
        if (ramped[b]) bands[b].coefficients = bands[b].interpolatedCoefficients;
    }
}

void DigitalSection::gatherPath(PathChain& path) noexcept {
    SectionSlot* end = path.slots;
    const auto addCut = [&end](CutCascade& cascade) noexcept {
        static_assert(CutCascade::kMaxSections == 4);
        BiquadSection* const s = cascade.sections;
        switch (cascade.sectionCount) {
            case 4: end[3] = slotOf(s[3]); [[fallthrough]];
            case 3: end[2] = slotOf(s[2]); [[fallthrough]];
            case 2: end[1] = slotOf(s[1]); [[fallthrough]];
            case 1: end[0] = slotOf(s[0]); break;
            default: return;
        }
        end += cascade.sectionCount;
    };
    addCut(lowCut.current);
    for (ParametricBand& band : bands) {
        if (band.active) *end++ = {&band.coefficients, band.s1, band.s2};
    }
    addCut(highCut.current);
    path.length = static_cast<int>(end - path.slots);
}

void DigitalSection::filterChunk(float* left, float* right, int frameCount) noexcept {
    alignas(16) double work[2 * kChunkFrames];
    loadStereoFrames(left, right, frameCount, work);

    // The fixed sections collect into one chain, run up to four per pass; a
    // ramping band or a fading cut runs on its own at its place.
    SectionSlot chain[DigitalSection::kMaxChainSections];
    int chainLength = 0;
    auto flushChain = [&]() noexcept {
        runBiquadChain(chain, chainLength, work, work, frameCount);
        chainLength = 0;
    };
    auto addCut = [&](CutFilter& cut) noexcept {
        if (cut.crossfadeCounter > 0) {
            flushChain();
            runCrossfadingCut(cut, work, frameCount);
            return;
        }
        for (std::int32_t i = 0; i < cut.current.sectionCount; ++i) {
            chain[chainLength++] = slotOf(cut.current.sections[i]);
        }
    };

    addCut(lowCut);
    for (ParametricBand& band : bands) {
        if (!band.active) continue;
        if (band.rampFramesLeft > 0) {
            flushChain();
            runRampingSection(rampingSlotOf(band), work, frameCount);
            band.coefficients = band.interpolatedCoefficients;
        } else {
            chain[chainLength++] = {&band.coefficients, band.s1, band.s2};
        }
    }
    addCut(highCut);
    flushChain();

    storeStereoFrames(work, frameCount, left, right);
    for (CutFilter* cut : {&lowCut, &highCut}) {
        cut->crossfadeCounter -= std::min(cut->crossfadeCounter, static_cast<std::int32_t>(frameCount));
    }
}

void DigitalSection::process(float* left, float* right, int frameCount) noexcept {
    PathChain path;  // gathered by the first run that filters
    int done = 0;
    while (done < frameCount) {
        // A run: the frames up to the next smoothing step, which comes first
        // when the clock has run down.
        const int remaining = frameCount - done;
        int run = 0;
        if (updateCountdown < 2) {
            // With every band settled a step moves nothing.
            if (!settled) smoothingStep();
            if (pathMoved) {
                path.length = PathChain::kNotGathered;
                pathMoved = false;
            }
            run = std::min(remaining, kControlInterval);
            updateCountdown = kControlInterval - (run - 1);
        } else {
            run = std::min(remaining, updateCountdown - 1);
            updateCountdown -= run;
        }
        if (run < remaining && settled) {
            // Every later step in this call would find nothing to move.
            updateCountdown = countdownAfter(updateCountdown, remaining - run);
            run = remaining;
        }
        filterRun(path, left + done, right + done, filteredFrames(run));
        done += run;
    }
}

int DigitalSection::chain(BiquadCoefficients* sections) const noexcept {
    int count = 0;
    for (std::int32_t i = 0; i < lowCut.current.sectionCount; ++i) sections[count++] = lowCut.current.sections[i].coefficients;
    for (const ParametricBand& band : bands) {
        if (band.active) sections[count++] = band.coefficients;
    }
    for (std::int32_t i = 0; i < highCut.current.sectionCount; ++i) sections[count++] = highCut.current.sections[i].coefficients;
    return count;
}

}  // namespace veltra
