#include "dsp/digital/DigitalSection.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>

#include "dsp/digital/StereoSections.h"

namespace {

constexpr double kPi = 3.141592653589793;

// Frames filtered per pass of the chain: the double work buffers live on the
// stack.
constexpr int kChunkFrames = 64;

// Low Cut, the four bands and High Cut: at most 4 + 4 + 4 sections in a row.
constexpr int kMaxChainSections = 12;

// A coefficient ramp reaches the new design in this many frames.
constexpr int kRampFrames = 16;

struct BandRange {
    double lowHz;
    double highHz;
};

constexpr BandType kBandTypes[DigitalSection::kBandCount] = {
    BandType::LowShelf, BandType::Peak, BandType::Peak, BandType::HighShelf};
constexpr BandRange kBandRanges[DigitalSection::kBandCount] = {
    {18.0, 600.0}, {200.0, 2000.0}, {1500.0, 10000.0}, {1500.0, 18000.0}};
constexpr double kMaxGainDb = 16.0;

// A value closer than this to its target lands on it, so glides end and the
// band settles (or leaves the path at exactly 0 dB).
constexpr double kSnapDistance = 1e-4;

// fmin/fmax order: a NaN lands on the upper bound.
double clampToRange(double value, double low, double high) noexcept {
    return std::fmax(low, std::fmin(value, high));
}

// A NaN or infinity would stay in every filter's state for good.
double finiteOrZero(float sample) noexcept {
    return std::fabs(sample) <= FLT_MAX ? static_cast<double>(sample) : 0.0;
}

void clearBandState(ParametricBand& band) noexcept {
    band.s1[0] = band.s1[1] = 0.0;
    band.s2[0] = band.s2[1] = 0.0;
}

BiquadCoefficients designCurrent(const ParametricBand& band) noexcept {
    return designBand(band.type, band.sampleRate, band.currentLog2Freq, band.currentGainDb);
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
        band.coefficientSteps.b0 = (c.b0 - from.b0) * 0.0625;
        band.coefficientSteps.b1 = (c.b1 - from.b1) * 0.0625;
        band.coefficientSteps.b2 = (c.b2 - from.b2) * 0.0625;
        band.coefficientSteps.a1 = (c.a1 - from.a1) * 0.0625;
        band.coefficientSteps.a2 = (c.a2 - from.a2) * 0.0625;
        band.rampTarget = c;
        band.rampFramesLeft = kRampFrames;
    } else {
        band.coefficients = c;
        band.interpolatedCoefficients = c;
        band.rampReady = true;
        band.rampFramesLeft = 0;
    }
}

void smoothBand(ParametricBand& band) noexcept {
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
    if (nowActive && !band.active) {
        // Coming into the path: from a flat design and silence, so the first
        // frames sound exactly like the bypass did.
        clearBandState(band);
        const BiquadCoefficients flat =
            designBand(band.type, band.sampleRate, band.currentLog2Freq, 0.0);
        band.coefficients = flat;
        band.interpolatedCoefficients = flat;
        band.rampFramesLeft = 0;
        band.rampReady = true;
    }
    band.active = nowActive;
    if (!band.active) {
        band.rampFramesLeft = 0;
    }
    startRamp(band);
}

// Up to four sections in a row, of which the bands whose coefficient ramp
// runs (ramps[i] not null) move their coefficients frame by frame; the rest
// stay fixed. Coefficients and state stay in registers over the run. A
// ramp's last frame lands on the exact design of the band's current values,
// so rounding never accumulates.
template <std::size_t N>
void runRampingGroup(const SectionSlot* slots, ParametricBand* const* ramps, double* frames,
                     int frameCount) noexcept {
    ChannelPair b0[N], b1[N], b2[N], a1[N], a2[N], s1[N], s2[N];
    ChannelPair d0[N], d1[N], d2[N], e1[N], e2[N];
    std::int32_t left[N];
    for (std::size_t i = 0; i < N; ++i) {
        const BiquadCoefficients& c =
            ramps[i] != nullptr ? ramps[i]->interpolatedCoefficients : *slots[i].coefficients;
        b0[i] = splatPair(c.b0);
        b1[i] = splatPair(c.b1);
        b2[i] = splatPair(c.b2);
        a1[i] = splatPair(c.a1);
        a2[i] = splatPair(c.a2);
        const BiquadCoefficients step =
            ramps[i] != nullptr ? ramps[i]->coefficientSteps : BiquadCoefficients{};
        d0[i] = splatPair(step.b0);
        d1[i] = splatPair(step.b1);
        d2[i] = splatPair(step.b2);
        e1[i] = splatPair(step.a1);
        e2[i] = splatPair(step.a2);
        left[i] = ramps[i] != nullptr ? ramps[i]->rampFramesLeft : 0;
        s1[i] = loadPair(slots[i].s1);
        s2[i] = loadPair(slots[i].s2);
    }
    for (int n = 0; n < frameCount; ++n) {
        ChannelPair x = loadPair(frames + 2 * n);
        for (std::size_t i = 0; i < N; ++i) {
            if (left[i] > 0) {
                if (--left[i] == 0) {
                    const BiquadCoefficients& t = ramps[i]->rampTarget;
                    b0[i] = splatPair(t.b0);
                    b1[i] = splatPair(t.b1);
                    b2[i] = splatPair(t.b2);
                    a1[i] = splatPair(t.a1);
                    a2[i] = splatPair(t.a2);
                } else {
                    b0[i] += d0[i];
                    b1[i] += d1[i];
                    b2[i] += d2[i];
                    a1[i] += e1[i];
                    a2[i] += e2[i];
                }
            }
            x = stepSection(b0[i], b1[i], b2[i], a1[i], a2[i], s1[i], s2[i], x);
        }
        storePair(frames + 2 * n, x);
    }
    for (std::size_t i = 0; i < N; ++i) {
        storePair(slots[i].s1, s1[i]);
        storePair(slots[i].s2, s2[i]);
        if (ramps[i] != nullptr) {
            ParametricBand& band = *ramps[i];
            band.interpolatedCoefficients = {b0[i][0], b1[i][0], b2[i][0], a1[i][0], a2[i][0]};
            band.coefficients = band.interpolatedCoefficients;
            band.rampFramesLeft = left[i];
        }
    }
}

// A chain of fixed and ramping sections, four at a time.
void runChain(const SectionSlot* slots, ParametricBand* const* ramps, int count, double* frames,
              int frameCount) noexcept {
    while (count > 0) {
        const int group = std::min(count, 4);
        bool ramping = false;
        for (int i = 0; i < group; ++i) {
            ramping = ramping || ramps[i] != nullptr;
        }
        if (!ramping) {
            runSectionChain(slots, group, frames, frameCount);
        } else if (group == 4) {
            runRampingGroup<4>(slots, ramps, frames, frameCount);
        } else if (group == 3) {
            runRampingGroup<3>(slots, ramps, frames, frameCount);
        } else if (group == 2) {
            runRampingGroup<2>(slots, ramps, frames, frameCount);
        } else {
            runRampingGroup<1>(slots, ramps, frames, frameCount);
        }
        slots += group;
        ramps += group;
        count -= group;
    }
}

void runCascade(CutCascade& cascade, double* frames, int frameCount) noexcept {
    SectionSlot slots[4];
    for (std::int32_t i = 0; i < cascade.sectionCount; ++i) {
        slots[i] = slotOf(cascade.sections[i]);
    }
    runSectionChain(slots, cascade.sectionCount, frames, frameCount);
}

// The new cascade, blended with the old one by a raised cosine whose weight
// falls from 1 on the first frame of the fade to about 0 on its last. The old
// cascade keeps its state, so its response goes on without a jump while it
// fades.
void runCrossfadingCut(CutFilter& cut, double* frames, int frameCount) noexcept {
    const int fadeFrames = std::min(frameCount, static_cast<int>(cut.crossfadeCounter));
    alignas(16) double old[2 * kChunkFrames];
    std::memcpy(old, frames, sizeof(double) * 2 * static_cast<std::size_t>(fadeFrames));
    runCascade(cut.current, frames, frameCount);
    runCascade(cut.previous, old, fadeFrames);
    const double length = static_cast<double>(cut.crossfadeLength);
    for (int n = 0; n < fadeFrames; ++n) {
        const double counter = static_cast<double>(cut.crossfadeCounter - n);
        const double w = 0.5 - 0.5 * std::cos(counter * kPi / length);
        const ChannelPair y = loadPair(frames + 2 * n);
        storePair(frames + 2 * n, y + (loadPair(old + 2 * n) - y) * splatPair(w));
    }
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
        cut->crossfadeLength = fadeLength;
    }
    // One-pole steps every 16 frames: 60 ms for frequency, 30 ms for gain.
    const double freqSmoothing = 1.0 - std::exp(-16.0 / (0.06 * fs));
    const double gainSmoothing = 1.0 - std::exp(-16.0 / (0.03 * fs));
    for (int b = 0; b < kBandCount; ++b) {
        bands[b].type = kBandTypes[b];
        bands[b].sampleRate = fs;
        bands[b].freqSmoothing = freqSmoothing;
        bands[b].gainSmoothing = gainSmoothing;
    }
    primed = false;
}

void DigitalSection::applyCutPreset(CutFilter& cut, int index, bool immediate) noexcept {
    if (!immediate && index == cut.presetIndex) {
        return;
    }
    const CutPreset& row = cut.lowpass ? kHighCutPresets[index] : kLowCutPresets[index];
    if (!immediate) {
        // A change during a fade starts over from the cascade now current; the
        // one fading out is dropped.
        cut.previous = cut.current;
    }
    designCut(cut.current, cut.lowpass, row.order, sampleRate, row.frequency);
    cut.presetIndex = index;
    cut.crossfadeCounter = immediate ? 0 : cut.crossfadeLength;
}

void DigitalSection::update(const ParameterSnapshot& snapshot, bool immediate) noexcept {
    const int lowIndex =
        snapshot.lowCutIn ? 1 + std::clamp<std::int32_t>(snapshot.lowCutStep, 0, 6) : 0;
    const int highIndex =
        snapshot.highCutIn ? 5 - std::clamp<std::int32_t>(snapshot.highCutStep, 0, 4) : 0;
    applyCutPreset(lowCut, lowIndex, immediate);
    applyCutPreset(highCut, highIndex, immediate);

    const bool in[kBandCount] = {snapshot.lowShelfIn, snapshot.loMidIn, snapshot.hiMidIn,
                                 snapshot.highShelfIn};
    const double freq[kBandCount] = {snapshot.lowShelfFreq, snapshot.loMidFreq,
                                     snapshot.hiMidFreq, snapshot.highShelfFreq};
    const double gain[kBandCount] = {snapshot.lowShelfGain, snapshot.loMidGain,
                                     snapshot.hiMidGain, snapshot.highShelfGain};
    for (int b = 0; b < kBandCount; ++b) {
        ParametricBand& band = bands[b];
        band.targetLog2Freq =
            std::log2(clampToRange(freq[b], kBandRanges[b].lowHz, kBandRanges[b].highHz));
        band.targetGainDb = clampToRange(in[b] ? gain[b] : 0.0, -kMaxGainDb, kMaxGainDb);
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
}

void DigitalSection::smoothingStep() noexcept {
    for (ParametricBand& band : bands) {
        smoothBand(band);
    }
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

void DigitalSection::filterChunk(float* left, float* right, int frameCount) noexcept {
    alignas(16) double work[2 * kChunkFrames];
    for (int n = 0; n < frameCount; ++n) {
        work[2 * n] = finiteOrZero(left[n]);
        work[2 * n + 1] = finiteOrZero(right[n]);
    }

    // The sections collect into one chain, run four at a time; a fading cut
    // runs on its own at its place.
    SectionSlot chain[kMaxChainSections];
    ParametricBand* ramps[kMaxChainSections] = {};
    int chainLength = 0;
    auto flushChain = [&]() noexcept {
        runChain(chain, ramps, chainLength, work, frameCount);
        chainLength = 0;
    };
    auto addCut = [&](CutFilter& cut) noexcept {
        if (cut.crossfadeCounter > 0) {
            flushChain();
            runCrossfadingCut(cut, work, frameCount);
            return;
        }
        for (std::int32_t i = 0; i < cut.current.sectionCount; ++i) {
            chain[chainLength] = slotOf(cut.current.sections[i]);
            ramps[chainLength++] = nullptr;
        }
    };

    addCut(lowCut);
    for (ParametricBand& band : bands) {
        if (band.active) {
            chain[chainLength] = {&band.coefficients, band.s1, band.s2};
            ramps[chainLength++] = band.rampFramesLeft > 0 ? &band : nullptr;
        }
    }
    addCut(highCut);
    flushChain();

    for (int n = 0; n < frameCount; ++n) {
        left[n] = static_cast<float>(work[2 * n]);
        right[n] = static_cast<float>(work[2 * n + 1]);
    }
    for (CutFilter* cut : {&lowCut, &highCut}) {
        cut->crossfadeCounter -= std::min(cut->crossfadeCounter, static_cast<std::int32_t>(frameCount));
    }
}

void DigitalSection::process(float* left, float* right, int frameCount) noexcept {
    int done = 0;
    while (done < frameCount) {
        // A run: the frames up to the next smoothing step, which comes first
        // when the clock has run down.
        const int remaining = frameCount - done;
        int run = 0;
        if (updateCountdown < 2) {
            smoothingStep();
            run = std::min(remaining, kControlInterval);
            updateCountdown = kControlInterval - (run - 1);
        } else {
            run = std::min(remaining, updateCountdown - 1);
            updateCountdown -= run;
        }
        if (run < remaining && bandsSettled()) {
            // Every later step in this call would find nothing to move.
            updateCountdown = countdownAfter(updateCountdown, remaining - run);
            run = remaining;
        }
        const int filtered = filteredFrames(run);
        for (int n = 0; n < filtered; n += kChunkFrames) {
            filterChunk(left + done + n, right + done + n, std::min(kChunkFrames, filtered - n));
        }
        done += run;
    }
}
