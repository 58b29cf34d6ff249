// The Digital section written the plain way: one frame at a time through
// every filter, each control step and ramp exactly where its frame falls.
// The product processes runs of frames section by section; the two must give
// the same bits. Each filter step is the kernel's one-channel step and each
// crossfade weight the product's weight function (both fixed by their own
// tests against the formulas), so what is compared is everything around them:
// the order of sections, ramps, fades, bypasses and control steps.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iterator>

#include "dsp/Framing.h"
#include "dsp/digital/BiquadDesign.h"
#include "dsp/digital/CrossfadeWeight.h"
#include "dsp/digital/DigitalBands.h"
#include "dsp/digital/ParameterSnapshot.h"
#include "dsp/digital/StereoBiquadKernel.h"

using namespace veltra;

namespace digitaltest {

// Recomputes the section's output from targets, glides, ramps and fades held in plain fields.
// setSampleRate comes first, since it fixes band types, smoothing factors and which preset table a
// cut reads; update with immediate set then designs the filters. Later updates move band targets
// and start cut fades, which process carries out: on a control step smooth moves a band towards
// its targets and startRamp aims its coefficients there. A sample then passes the Low Cut, the
// active bands and the High Cut.
struct ModelBand {
    BandType type = BandType::Peak;
    BiquadSection filter;
    double curFreq = 0.0, curGain = 0.0, tgtFreq = 0.0, tgtGain = 0.0;
    double freqK = 0.0, gainK = 0.0, fs = 44100.0;
    bool active = false;
    BiquadCoefficients interp, steps;
    int rampLeft = 0;
    bool rampReady = false;
};

// counter holds the frames left of a crossfade, out of length; at 0 previous is not run. index is
// the preset row current was designed from, so an unchanged setting starts no new fade.
struct ModelCut {
    CutCascade current, previous;
    int index = 0, counter = 0, length = 1;
    bool lowpass = false;
};

class FrameByFrameSection {
public:
    double fs = 44100.0;
    ModelCut low, high;
    ModelBand bands[kDigitalBandCount];
    int countdown = 0;

    void setSampleRate(double rate) {
        // A rate of 1000 or less, or NaN, fails the comparison and becomes 44100.
        fs = rate > 1000.0 ? rate : 44100.0;
        const int length = std::max(1, static_cast<int>(std::lround(0.03 * fs)));
        low.lowpass = false;
        high.lowpass = true;
        low.counter = high.counter = 0;
        low.length = high.length = length;
        const double interval = framing::kControlIntervalFrames;
        for (int b = 0; b < kDigitalBandCount; ++b) {
            bands[b].type = kDigitalBands[b].type;
            bands[b].fs = fs;
            // The share of the remaining distance covered per control interval, because smooth
            // runs once per interval and not per frame. At 48 kHz the time constants are 2880
            // frames for frequency and 1440 for gain.
            bands[b].freqK = 1.0 - std::exp(-interval / (0.06 * fs));
            bands[b].gainK = 1.0 - std::exp(-interval / (0.03 * fs));
        }
    }

    void update(const ParameterSnapshot& s, bool immediate) {
        // Low Cut rows 1.. upward, High Cut rows downward from its last.
        const DigitalCutSetting& lc = s.cuts[DigitalCut::Low];
        const DigitalCutSetting& hc = s.cuts[DigitalCut::High];
        const int lowSteps = static_cast<int>(std::size(kLowCutPresets)) - 1;
        const int highSteps = static_cast<int>(std::size(kHighCutPresets)) - 1;
        setCut(low, lc.in ? 1 + std::clamp(lc.step, 0, lowSteps - 1) : 0, immediate);
        // Row 0 stands for a cut that is out. With a table of six rows, step 0 gives row 5, step 4
        // gives row 1, and a larger step is clamped to row 1 as well.
        setCut(high, hc.in ? highSteps - std::clamp(hc.step, 0, highSteps - 1) : 0, immediate);
        for (int b = 0; b < kDigitalBandCount; ++b) {
            ModelBand& band = bands[b];
            const DigitalBandSetting& in = s.bands[b];
            const FrequencyRange& range = kDigitalBands[b].range;
            // The glide runs in log2 of the frequency, so equal steps are equal musical intervals.
            // fmin and fmax drop a NaN operand, so a NaN setting lands on the upper limit.
            band.tgtFreq = std::log2(std::fmax(range.lowHz, std::fmin(in.frequencyHz, range.highHz)));
            // A band switched out glides to 0 dB and goes inactive there, instead of stopping at
            // once.
            band.tgtGain = std::fmax(-kDigitalMaxGainDb, std::fmin(in.in ? in.gainDb : 0.0, kDigitalMaxGainDb));
            if (immediate) {
                band.curFreq = band.tgtFreq;
                band.curGain = band.tgtGain;
                clear(band.filter);
                // With no ramp start on record, startRamp below takes the new design at once.
                // active must be set before that call, which returns early for an inactive band.
                band.rampReady = false;
                band.rampLeft = 0;
                band.active = band.curGain != 0.0;
                startRamp(band);
            }
        }
    }

    void process(float* left, float* right, int frames) {
        for (int i = 0; i < frames; ++i) {
            const int v = countdown;
            countdown = v - 1;
            // A countdown of 0 or 1 makes this frame a control step, so a fresh section smooths on
            // its first frame and then once per interval.
            if (v < 2) {
                countdown = framing::kControlIntervalFrames;
                for (ModelBand& band : bands) smooth(band);
            }
            for (ModelBand& band : bands) {
                // Runs after the control step, so a ramp started on this frame already takes its
                // first step here.
                if (band.rampLeft >= 1) {
                    --band.rampLeft;
                    band.interp.b0 += band.steps.b0;
                    band.interp.b1 += band.steps.b1;
                    band.interp.b2 += band.steps.b2;
                    band.interp.a1 += band.steps.a1;
                    band.interp.a2 += band.steps.a2;
                    // The last step is replaced by the exact design, so rounding from the
                    // additions does not stay in the coefficients.
                    if (band.rampLeft == 0) band.interp = design(band);
                    band.filter.coefficients = band.interp;
                }
            }
            bool anyActive = false;
            for (const ModelBand& band : bands) anyActive = anyActive || band.active;
            // With nothing in the path the samples stay as they are, non-finite ones included; the
            // replacement by 0 further down applies to filtered frames.
            if (low.current.sectionCount < 1 && high.current.sectionCount < 1 && low.counter < 1 &&
                high.counter < 1 && !anyActive) {
                continue;
            }
            float* samples[2] = {left + i, right + i};
            for (int ch = 0; ch < 2; ++ch) {
                const float in = *samples[ch];
                const double x = std::isfinite(in) ? static_cast<double>(in) : 0.0;
                double y = runCut(low, ch, x);
                for (ModelBand& band : bands) {
                    if (band.active) y = tick(band.filter, ch, y);
                }
                *samples[ch] = static_cast<float>(runCut(high, ch, y));
            }
            // Counted down after both channels, so left and right share one weight per frame.
            if (low.counter > 0) --low.counter;
            if (high.counter > 0) --high.counter;
        }
    }

private:
    static void clear(BiquadSection& s) { s.s1[0] = s.s1[1] = s.s2[0] = s.s2[1] = 0.0; }

    static double tick(BiquadSection& s, int ch, double x) {
        return biquadStep(s.coefficients, s.s1[ch], s.s2[ch], x);
    }

    static double cascade(CutCascade& c, int ch, double x) {
        for (int i = 0; i < c.sectionCount; ++i) x = tick(c.sections[i], ch, x);
        return x;
    }

    // Both cascades take the same input, and w is the old one's share: with old = 1, y = 0 and w =
    // 0.25 the result is 0.25.
    double runCut(ModelCut& cut, int ch, double x) {
        double y = cascade(cut.current, ch, x);
        if (cut.counter > 0) {
            const double old = cascade(cut.previous, ch, x);
            const double w = cutCrossfadeWeight(cut.counter, cut.length);
            y = y + (old - y) * w;
        }
        return y;
    }

    void setCut(ModelCut& cut, int index, bool immediate) {
        const CutPreset& row = cut.lowpass ? kHighCutPresets[index] : kLowCutPresets[index];
        if (immediate) {
            designCut(cut.current, cut.lowpass, row.order, fs, row.frequency);
            cut.index = index;
            cut.counter = 0;
        } else if (index != cut.index) {
            // Copied before the redesign, state included, so the old cascade rings on through the
            // fade. A change during a fade drops the cascade that was fading out and restarts from
            // the current one.
            cut.previous = cut.current;
            designCut(cut.current, cut.lowpass, row.order, fs, row.frequency);
            cut.index = index;
            cut.counter = cut.length;
        }
    }

    static BiquadCoefficients design(const ModelBand& band) {
        return designBand(band.type, band.fs, band.curFreq, band.curGain);
    }

    // A ramp begins at interp, the coefficients in use now, so one started before the last has
    // ended continues without a jump.
    static void startRamp(ModelBand& band) {
        if (!band.active) return;
        const BiquadCoefficients c = design(band);
        if (band.rampReady) {
            // 1 / kRampFrames of the way per frame, a power of two: exact.
            const double k = 1.0 / framing::kRampFrames;
            band.steps = {(c.b0 - band.interp.b0) * k, (c.b1 - band.interp.b1) * k, (c.b2 - band.interp.b2) * k,
                          (c.a1 - band.interp.a1) * k, (c.a2 - band.interp.a2) * k};
            band.rampLeft = framing::kRampFrames;
        } else {
            band.filter.coefficients = band.interp = c;
            band.rampReady = true;
            band.rampLeft = 0;
        }
    }

    static void smooth(ModelBand& band) {
        // A settled band keeps its coefficients and starts no ramp.
        if (band.curFreq == band.tgtFreq && band.curGain == band.tgtGain) return;
        band.curFreq += (band.tgtFreq - band.curFreq) * band.freqK;
        band.curGain += (band.tgtGain - band.curGain) * band.gainK;
        // The exponential approach closes in by ever smaller steps. Snapping makes the equality
        // test above succeed and lets the gain reach exactly 0, which is what turns a band off.
        if (std::fabs(band.tgtFreq - band.curFreq) < 1e-4) band.curFreq = band.tgtFreq;
        if (std::fabs(band.tgtGain - band.curGain) < 1e-4) band.curGain = band.tgtGain;
        // A waking band starts from cleared state and a 0 dB design at its present frequency, so
        // the ramp leads in from flat. This must precede the update of active, which would hide
        // the change.
        if (band.curGain != 0.0 && !band.active) {
            clear(band.filter);
            const BiquadCoefficients flat = designBand(band.type, band.fs, band.curFreq, 0.0);
            band.filter.coefficients = band.interp = flat;
            band.rampLeft = 0;
            band.rampReady = true;
        }
        band.active = band.curGain != 0.0;
        // process steps any ramp with frames left without looking at active, so a band going
        // silent has to drop its own.
        if (!band.active) band.rampLeft = 0;
        startRamp(band);
    }
};

}  // namespace digitaltest
