// The equalizer engine: the one Plugin of this library. It registers the 232
// parameters, supplies their display texts and, per host block, runs the
// Digital and Analog sections with the mode crossfade, the Power crossfade,
// the analyser of the final output, and the publication of curve, line and
// meter through the output parameters.
//
// Threads: prepare and reset run on the dispatcher's thread (resume) or on
// the audio thread before a block; process runs on the audio thread and
// allocates, locks and logs nothing. Host threads only touch the parameter
// cells and the descriptors, which are the framework's.
#pragma once

#include <cstdint>

#include "dsp/analog/ModeSwitchingStage.h"
#include "dsp/analyser/SpectrumAnalyzer.h"
#include "dsp/digital/DigitalSection.h"
#include "engine/CurveComputation.h"
#include "engine/CurvePublisher.h"
#include "engine/DisplayOutputs.h"
#include "engine/EqualizerParameters.h"
#include "engine/PowerBypass.h"
#include "framework/Plugin.h"

namespace veltra {

class VeltraEQ final : public Plugin {
public:
    static constexpr const char* kEffectName = "Veltra Lumora Equalizer";
    static constexpr const char* kVendorName = "Norrveld Audio";
    static constexpr std::int32_t kUniqueId = 0x5176376B;  // 'Q','v','7','k'
    // Parameters 2 ("EQ Mode") to 34: a change restarts the "Infinite" average.
    static constexpr int kWatchedFirst = eqparam::kMode;
    static constexpr int kWatchedCount = eqparam::kHighCut - eqparam::kMode + 1;
    // Cells read at the start of each block: 0 .. "High Cut".
    static constexpr int kControlCount = eqparam::kHighCut + 1;

    VeltraEQ() noexcept;
    ~VeltraEQ() override;

    // A new engine, or null when memory ran out during construction.
    static VeltraEQ* create() noexcept;

    // Sizes everything for the rate and the largest block, then resets. A rate
    // that is not finite or not positive counts as 44100 Hz and one above
    // 1.536 MHz as 1.536 MHz; the dry rings follow blocks of at most 65536.
    void prepare(int maxBlockSizeInFrames, double rate) noexcept override;
    void reset() noexcept override;
    void process(AudioBlock& block) noexcept override;
    bool getParameterDisplay(int index, TextBuffer& text, float plainValue) noexcept override;

    // The gain in dB that Analog gain knob 7, 10, 13 or 16 produces at knob
    // position knob (-10..+10) with the band's current frequency selection.
    float analogGainDb(int index, float knob) const noexcept;

    // The curve, line and meter as computed, in dB, for a boundary that shows
    // them as they are.
    DisplayOutputs displayOutputs() const noexcept {
        DisplayOutputs view;
        view.curvePoints = curveComputation.curvePoints();
        view.lineDb = curveComputation.lineLevel();
        view.rmsDb = curveComputation.meterLevel();
        view.curvesComputed = curvesComputed;
        return view;
    }

    // Whether the curve, line and meter are also published through the
    // output parameters (pages, "Page" flips, paced for a host's automation
    // traffic): on by default; a boundary that reads displayOutputs turns it
    // off before the first block. The display cells then keep their defaults.
    void setDisplayParameters(bool publish) noexcept { displayParameters = publish; }

    // The position of a Toggle or List parameter's cell.
    int position(int index) const noexcept;

    // The equalizer stage on the first two outputs, in place, with this
    // block's reading of the parameters. A catch-up of the Analog section
    // makes room for the analyser's and the curve's work in a block of
    // `blockFrames` (0: none to make room for; ModeSwitchingStage::process).
    void processSections(float* left, float* right, int frameCount, int blockFrames = 0) noexcept;

    // Read-only views for the benchmarks, which run the sections' own
    // coefficients through a bare filter chain of the same length.
    const DigitalSection& digital() const noexcept { return digitalSection; }
    const AnalogSection* analog() const noexcept { return analogSection; }
    bool analogCatchingUp() const noexcept { return stage.catchingUp(); }

private:
    // The analyser's and the curve's work due in a block of `frames`, for a
    // catch-up of the Analog section to make room for.
    std::int64_t workBeyondSteady(int frames) const noexcept;

    SpectrumAnalyzer analyzer;
    PowerBypass powerBypass;
    DigitalSection digitalSection;
    float parameterCache[kWatchedCount] = {};  // cells 2..34 as process last saw them
    AnalogSection* analogSection = nullptr;    // large: allocated on its own
    ModeSwitchingStage stage;                  // history rings, mode fade, availability
    CurveComputation curveComputation;         // smoothing matrix, curve, line, RMS level
    CurvePublisher publisher;                  // pages, tokens, hold-off
    std::int32_t curveInterval = 882;          // frames between curve computations
    std::int32_t curveCountdown = 0;
    std::int32_t rmsInterval = 5512;           // frames between meter checks
    std::int32_t rmsCountdown = 0;
    std::uint32_t curvesComputed = 0;  // see DisplayOutputs
    bool displayParameters = true;     // see setDisplayParameters
    bool announceAll = false;  // set by reset: the next block re-announces 0..34 and 231

    // Cells 0 .. "High Cut" and "Power", read once per block.
    void readControls() noexcept;
    bool controlIsOn(int index) const noexcept;
    // Compares cells 2..34 with the cache and takes the new values.
    bool takeParameterChanges() noexcept;
    void updateDigitalSection(bool changed) noexcept;
    void updateAcquisition() noexcept;
    // Every countdown fires when it reaches 0 and restarts with its interval,
    // keeping the overshoot so the pace does not drift with the block size.
    static bool countDown(std::int32_t& countdown, std::int32_t interval, int frames) noexcept;
    void announceParameters() noexcept;

    float controls[kControlCount] = {};
    float powerControl = 1.0f;
    AnalogSettings analogSettings;  // from the cells in parameterCache
};

}  // namespace veltra
