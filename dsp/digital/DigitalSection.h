// The Digital-mode equalizer: Low Cut, the parametric bands of the band table
// (DigitalBands.h: Low Shelf, Lo-Mid, Hi-Mid, High Shelf) and High Cut on two
// channels in place, in double precision. Every change is made inaudible: the
// bands glide in log frequency and in dB once per control interval (16
// frames, dsp/Framing.h) and ramp their coefficients over the frames between,
// and a cut preset change crossfades from the old cascade to the new one over
// 30 ms. All of it runs on the audio thread: nothing here allocates, locks or
// calls the system, and the filters depend on flush-to-zero being on in the
// block.
#pragma once

#include <cstdint>

#include "dsp/Framing.h"
#include "dsp/digital/Biquad.h"
#include "dsp/digital/BiquadDesign.h"
#include "dsp/digital/CrossfadeWeight.h"
#include "dsp/digital/ParameterSnapshot.h"

namespace veltra {

struct CutFilter {
    CutCascade current;
    CutCascade previous;  // the cascade faded out; runs only while a crossfade does
    std::int32_t presetIndex = 0;
    std::int32_t crossfadeCounter = 0;
    CutCrossfadeShape crossfadeShape;  // the fade's length and its angle per frame
    bool lowpass = false;  // also picks the preset table
};

struct ParametricBand {
    BandType type = BandType::Peak;
    // The operative filter, laid out as a BiquadSection.
    BiquadCoefficients coefficients;
    double s1[2] = {0.0, 0.0};
    double s2[2] = {0.0, 0.0};
    double currentLog2Freq = 0.0;
    double currentGainDb = 0.0;
    double targetLog2Freq = 0.0;
    double targetGainDb = 0.0;
    double freqSmoothing = 0.0;
    double gainSmoothing = 0.0;
    double sampleRate = 44100.0;
    bool active = false;  // in the path exactly when currentGainDb != 0
    BiquadCoefficients interpolatedCoefficients;
    BiquadCoefficients coefficientSteps;
    std::int32_t rampFramesLeft = 0;
    bool rampReady = false;  // designed since the last immediate update: ramp, don't jump
    // The design the running ramp heads for. The current values cannot change
    // while a ramp runs without restarting it, so this is the exact design the
    // ramp ends on: one design per ramp instead of two.
    BiquadCoefficients rampTarget;
    // cos and sin of currentLog2Freq's angle, kept while only the gain glides.
    BandAngle angle;
    double angleLog2Freq = 0.0;
    bool angleValid = false;
};

class DigitalSection {
public:
    static constexpr int kBandCount = kDigitalBandCount;
    // Glides and coefficient designs happen once per this many frames.
    static constexpr int kControlInterval = framing::kControlIntervalFrames;
    // Low Cut, the bands and High Cut: the most sections in a row.
    static constexpr int kMaxChainSections = CutCascade::kMaxSections + kBandCount + CutCascade::kMaxSections;

    DigitalSection() noexcept;

    // Engine prepare. Stores the rate (1000 Hz or less counts as 44100 Hz) and
    // the constants that depend on it, designs nothing and clears primed; the
    // following reset designs the filters.
    void setSampleRate(double newSampleRate) noexcept;

    // New settings. immediate: everything jumps to them and the filter state
    // is cleared (reset). Otherwise the bands glide toward them and a changed
    // cut preset crossfades.
    void update(const ParameterSnapshot& snapshot, bool immediate) noexcept;

    // Engine reset: the immediate update, with the smoothing clock restarted
    // so that the first frame runs a smoothing step. Leaves the section primed.
    void reset(const ParameterSnapshot& snapshot) noexcept {
        update(snapshot, true);
        updateCountdown = 0;
        primed = true;
    }

    // Reset since the sample rate was last set: until then the engine's
    // per-block update must be a reset, not a smoothed one.
    bool isPrimed() const noexcept { return primed; }

    // Filters frameCount frames of both channels in place; both pointers must
    // be valid. Non-finite input samples are taken as 0 before any filter, so
    // one bad sample cannot poison the state. Once every glide and fade has
    // ended with nothing in the path, the buffers are left untouched.
    void process(float* left, float* right, int frameCount) noexcept;

    // The coefficient sets in the signal path now, in chain order (at most
    // kMaxChainSections); returns their count. What a reference loop doing
    // the same arithmetic runs.
    int chain(BiquadCoefficients* sections) const noexcept;

private:
    // Tests look inside through DigitalSectionInspection (glides, ramps and
    // crossfades step by step).
    friend struct DigitalSectionInspection;

    double sampleRate = 44100.0;
    CutFilter lowCut;
    CutFilter highCut;
    ParametricBand bands[kBandCount];  // the band table's rows, in order
    bool primed = false;               // reset since the sample rate was set
    std::int32_t updateCountdown = 0;  // frames to the next smoothing step
    // Every band at its target, as of the last update or smoothing step: a
    // smoothing step would move nothing.
    bool settled = false;
    // A smoothing step moved a band into the path or out of it: the process
    // call running it gathers its chain again.
    bool pathMoved = false;
    // The sections in the path as the kernel's slots, gathered on the stack
    // by each process call (DigitalSection.cpp): the object holds no
    // pointers, into itself or elsewhere, so a copy is a plain copy.
    struct PathChain;

    void applyCutPreset(CutFilter& cut, int index, bool immediate) noexcept;
    void smoothingStep() noexcept;
    bool bandsSettled() const noexcept;
    int filteredFrames(int frameCount) const noexcept;
    bool transitionRunning() const noexcept;
    void gatherPath(PathChain& path) noexcept;
    void filterRun(PathChain& path, float* left, float* right, int frameCount) noexcept;
    bool rampsFillOneChunk() const noexcept;
    bool anyBandRamps() const noexcept;
    bool lowCutFadesAlone() const noexcept;
    void filterLowCutFadeChunk(const PathChain& path, float* left, float* right, int frameCount) noexcept;
    void filterRampChunk(PathChain& path, float* left, float* right) noexcept;
    void filterChunk(float* left, float* right, int frameCount) noexcept;
};

}  // namespace veltra
