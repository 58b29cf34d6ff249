#include "engine/VeltraEQ.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "VeltraVersion.h"
#include "dsp/Framing.h"
#include "dsp/analog/AnalogSection.h"
#include "engine/AnalogSettingsReader.h"
#include "engine/DigitalSnapshotReader.h"
#include "engine/EqualizerParameters.h"
#include "engine/HostSettingLimits.h"
#include "engine/SteppedPosition.h"

namespace veltra {

namespace {

// The Analog parameters' reader takes parameters 0 .. "LP Freq".
AnalogSettings analogSettingsOf(const float* controls) noexcept {
    float cells[kAnalogReadCount];
    std::copy(controls, controls + kAnalogReadCount, cells);
    return readAnalogSettings(cells);
}

// What the analyser's transform units and the curve cost, in stage-frames of
// the Analog section (one frame through one biquad stage), counted under qemu
// on aarch64 and armhf with every Analog band in (21 stages): the dearest
// unit about one chunk-long call of the section, the curve about a quarter.
constexpr std::int64_t kEveryAnalogBandInStages = 21;
constexpr std::int64_t kTransformUnitWork = framing::kChunkFrames * kEveryAnalogBandInStages;
constexpr std::int64_t kCurveWork = kTransformUnitWork / 4;

// A channel from a slice's first frame on; a missing channel stays missing.
const float* offset(const float* channel, int start) noexcept { return channel != nullptr ? channel + start : nullptr; }
float* offset(float* channel, int start) noexcept { return channel != nullptr ? channel + start : nullptr; }

}  // namespace

VeltraEQ::VeltraEQ() noexcept {
    // 1.3.0 is 1300, from the project's one version. The framework's
    // defaults stand for the rest: 44100 Hz, blocks of 128, no MIDI.
    setIdentity(kEffectName, kVendorName, kUniqueId, kProductVersionNumber);
    setChannels(2, 2);
    setLatency(0);
    setTailSize(44100);
    if (!registerEqualizerParameters(*this)) noteAllocationFailure();
    analogSection = new AnalogSection;
    if (analogSection == nullptr) noteAllocationFailure();
    // The smoothing matrix is computed by curveComputation's constructor.
}

VeltraEQ::~VeltraEQ() { delete analogSection; }

int VeltraEQ::position(int index) const noexcept {
    if (!isValidParameter(index)) return 0;
    const ParameterInfo& info = parameterInfo(index);
    const int entries = info.kind == ParameterKind::List ? static_cast<int>(info.valueNames.size()) : 2;
    return steppedPosition(getParameterNormalized(index), entries);
}

void VeltraEQ::prepare(int maxBlockSizeInFrames, double rate) noexcept {
    const double workingRate = hostlimits::workingSampleRate(rate);
    powerBypass.prepare(maxBlockSizeInFrames, workingRate);
    analyzer.prepare(workingRate);
    digitalSection.setSampleRate(workingRate);
    // Without an Analog section (out of memory) the stage stays Digital, as
    // constructed.
    if (analogSection != nullptr) stage.prepare(*analogSection, workingRate);
    // The output timing follows the analyser's own rate (44100 Hz below 1 kHz).
    const double fs = analyzer.rate();
    publisher.setRate(fs);
    curveInterval = static_cast<std::int32_t>(std::max(std::lround(fs / 50), 1L));
    rmsInterval = static_cast<std::int32_t>(std::max(std::lround(fs * 0.125), 1L));
    reset();
}

void VeltraEQ::reset() noexcept {
    readControls();
    analyzer.clear();
    curveComputation.reset();
    publisher.reset();

    digitalSection.reset(readParameterSnapshot(*this, controls));
    std::copy(controls + kWatchedFirst, controls + kWatchedFirst + kWatchedCount, parameterCache);

    analogSettings = analogSettingsOf(controls);
    if (analogSection != nullptr) stage.reset(*analogSection, analogSettings, analogModeSelected(controls[eqparam::kMode]));
    curveCountdown = 0;
    rmsCountdown = 0;
    powerBypass.reset(toggleIsOn(powerControl));
    announceAll = true;
}

// A registry cut short by a failed allocation reads 0 for what is missing.
void VeltraEQ::readControls() noexcept {
    readParameters(0, kControlCount, controls);
    powerControl = getParameterNormalized(eqparam::kPower);
}

bool VeltraEQ::controlIsOn(int index) const noexcept { return toggleIsOn(controls[index]); }

// Compared without a branch per cell (one vector pass); the cache is
// rewritten only in the rare block where something changed.
bool VeltraEQ::takeParameterChanges() noexcept {
    int differences = 0;
    for (int i = 0; i < kWatchedCount; ++i) differences += controls[kWatchedFirst + i] != parameterCache[i] ? 1 : 0;
    const bool changed = differences != 0;
    if (changed) std::copy(controls + kWatchedFirst, controls + kWatchedFirst + kWatchedCount, parameterCache);
    return changed;
}

// With no cell changed the snapshot would equal the last one, and a smoothed
// update with the same targets changes nothing, so it is skipped.
void VeltraEQ::updateDigitalSection(bool changed) noexcept {
    if (!digitalSection.isPrimed()) {
        digitalSection.reset(readParameterSnapshot(*this, controls));
    } else if (changed) {
        digitalSection.update(readParameterSnapshot(*this, controls), false);
    }
}

void VeltraEQ::processSections(float* left, float* right, int frameCount, int blockFrames) noexcept {
    if (analogSection == nullptr) {
        digitalSection.process(left, right, frameCount);
        return;
    }
    stage.process(digitalSection, *analogSection, analogSettings, analogModeSelected(controls[eqparam::kMode]), left,
                  right, frameCount, [this, blockFrames] { return blockFrames > 0 ? workBeyondSteady(blockFrames) : 0; });
}

std::int64_t VeltraEQ::workBeyondSteady(int frames) const noexcept {
    const bool curveDue = curveCountdown - static_cast<std::int64_t>(frames) <= 0;
    return analyzer.transformUnitsDue(frames) * kTransformUnitWork + (curveDue ? kCurveWork : 0);
}

void VeltraEQ::updateAcquisition() noexcept {
    const bool infinite = steppedPosition(controls[eqparam::kAcqTime], 2) == 1;
    analyzer.setAcquisitionTime(infinite ? 0.0 : 1.0);
}

bool VeltraEQ::countDown(std::int32_t& countdown, std::int32_t interval, int frames) noexcept {
    const std::int64_t left = static_cast<std::int64_t>(countdown) - frames;
    if (left > 0) {
        countdown = static_cast<std::int32_t>(left);
        return false;
    }
    const std::int64_t next = interval + left;
    countdown = next < 1 ? interval : static_cast<std::int32_t>(next);
    return true;
}

// The host hears the current cells again; nothing is written.
void VeltraEQ::announceParameters() noexcept {
    for (int i = 0; i <= eqparam::kHighCut; ++i) notifyParameter(i);
    notifyParameter(eqparam::kPower);
}

void VeltraEQ::process(AudioBlock& block) noexcept {
    const int n = block.numFrames;
    if (n < 1) return;
    readControls();
    const bool changed = takeParameterChanges();
    updateDigitalSection(changed);
    // Read from the same cells, so unchanged cells give the same settings.
    if (changed) analogSettings = analogSettingsOf(controls);

    // Channels as they are; a missing one is skipped, never dereferenced.
    float* const* outputs = block.outputs;
    const int outputCount = outputs != nullptr && block.numOutputs > 0 ? block.numOutputs : 0;
    float* out0 = outputCount > 0 ? outputs[0] : nullptr;
    float* out1 = outputCount > 1 ? outputs[1] : nullptr;
    const bool haveInputs = block.inputs != nullptr && block.numInputs > 0;
    const float* in0 = haveInputs ? block.inputs[0] : nullptr;
    const float* in1 = haveInputs ? (block.numInputs > 1 ? block.inputs[1] : in0) : nullptr;
    const bool sections = out0 != nullptr && out1 != nullptr;
    const bool powerOn = toggleIsOn(powerControl);

    // The Power crossfade blends with the dry frames of the rings, so a block
    // longer than the rings is worked through in slices that fit them; a
    // slice is a whole number of chunks (PowerBypass), so the sections'
    // chunks fall where they would in one pass.
    const int slice = powerBypass.ringFrames() > 0 ? powerBypass.ringFrames() : n;
    for (int start = 0; start < n; start += slice) {
        const int count = n - start < slice ? n - start : slice;
        if (powerBypass.needsDryInput(powerOn)) powerBypass.capture(offset(in0, start), offset(in1, start), count);
        // Output 0 gets input 0, every further output input 1 (input 0 for a
        // mono input). memmove: a host may hand overlapping buffers.
        for (int c = 0; c < outputCount; ++c) {
            float* out = outputs[c];
            const float* in = c == 0 ? in0 : in1;
            if (out != nullptr && in != nullptr && out != in)
                std::memmove(out + start, in + start, static_cast<std::size_t>(count) * sizeof(float));
        }
        // The first slice's catch-up makes room for the block's other work.
        if (sections) processSections(out0 + start, out1 + start, count, start == 0 ? n : 0);
        if (outputCount > 0) {
            float* sliceOutputs[2] = {offset(out0, start), offset(out1, start)};
            powerBypass.apply(sliceOutputs, outputCount, count, powerOn);
        }
    }

    if (controlIsOn(eqparam::kClear)) {
        analyzer.clear();
        setParameterAndNotify(eqparam::kClear, 0.0f);
        curveCountdown = 0;
    }
    updateAcquisition();

    // The analyser hears the final output; a missing second channel counts as
    // a mono output.
    const float* analysedLeft = out0 != nullptr ? out0 : out1;
    const float* analysedRight = out1 != nullptr ? out1 : analysedLeft;
    analyzer.process(analysedLeft, analysedRight, n);

    if (changed && analyzer.cumulative()) {
        analyzer.restartInfiniteAverage();
        curveCountdown = 0;
    }
    if (countDown(curveCountdown, curveInterval, n)) {
        curveComputation.computeCurve(analyzer.levels());
        ++curvesComputed;
        publisher.curveChanged();
    }
    if (displayParameters) {
        if (countDown(rmsCountdown, rmsInterval, n)) publisher.publishRms(curveComputation.meterLevel(), *this);
        publisher.publishCurve(n, curveComputation.curvePoints(), curveComputation.lineLevel(), *this);
    }

    if (announceAll) {
        announceAll = false;
        announceParameters();
    }
}

VeltraEQ* VeltraEQ::create() noexcept {
    auto* engine = new VeltraEQ;
    if (engine != nullptr && engine->constructionFailed()) {
        delete engine;
        return nullptr;
    }
    return engine;
}

Plugin* createPlugin() noexcept { return VeltraEQ::create(); }

}  // namespace veltra
