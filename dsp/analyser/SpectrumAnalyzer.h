// Spectrum analyser of the final stereo output: a 4096-point Hann-windowed
// FFT every 2048 samples, both channels carried by one complex transform, the
// mean of the two power spectra reduced to 61 sixth-octave bands (20 Hz to
// 20480 Hz), averaged over time and shown as band levels and an overall level
// in dB.
//
// The transform is cut into thirteen units (twelve halves of the six radix-4
// passes of StagedFft, then the spectrum update) spread over the following
// blocks, so no single block pays for a whole transform.
//
// Threads: prepare() runs outside processing; clear(), process(),
// setAcquisitionTime() and restartInfiniteAverage() run on the audio thread
// and allocate nothing. The engine sets the acquisition time before process()
// and reads the levels through levels().
#pragma once

#include <cstdint>

#include "dsp/analyser/StagedFft.h"
#include "framework/Vector.h"

namespace veltra {

class SpectrumAnalyzer {
public:
    static constexpr int kFrameLength = 4096;
    static constexpr int kHopLength = 2048;
    static constexpr int kBinCount = 2049;
    static constexpr int kBandCount = 61;
    static constexpr int kUnitsPerTransform = 13;
    // The rings hold two frames: the frame being transformed stays in place
    // while the next hop is written, so the transform reads it from there.
    static constexpr int kRingLength = 2 * kFrameLength;
    // The rings are stored in runs of 1024 samples, each followed by a cache
    // line of padding, so that the four quarters of a frame do not all fall
    // in the same set of the L1 cache (see StagedFft.h).
    static constexpr int kRingRun = 1024;
    static constexpr int kRingStorageLength = kRingLength / kRingRun * (kRingRun + 8);
    static constexpr int ringSlot(int n) noexcept { return (n >> 10) * (kRingRun + 8) + (n & (kRingRun - 1)); }
    // Where the transform keeps complex values as pairs, the two rings are
    // one, left and right samples side by side (StagedFft.h): sample n of a
    // channel is at ring[kRingStride * ringSlot(n)].
    static constexpr int kRingStride = stagedfft::kComplexWidth;
    static constexpr int kEnergySums = 8;
    static constexpr double kFloorDb = -140.0;

    SpectrumAnalyzer() noexcept;
    SpectrumAnalyzer(const SpectrumAnalyzer&) = delete;
    SpectrumAnalyzer& operator=(const SpectrumAnalyzer&) = delete;

    // Builds every table for the sample rate (1000 Hz or less counts as
    // 44100 Hz) and clears. Returns false when the band map could not be
    // allocated: the analyser then runs with every band empty (all bands read
    // the floor) until a later prepare succeeds.
    bool prepare(double rate) noexcept;

    // Forgets the measurement and abandons a pending transform; keeps the
    // tables. The next transform waits for 4096 fresh samples.
    void clear() noexcept;

    // Feeds one block of the final output. With a single output channel both
    // pointers name the same buffer. frameCount <= 0 or a null buffer does
    // nothing.
    void process(const float* left, const float* right, int frameCount) noexcept;

    // How many of the thirteen transform units the next process(frameCount)
    // will run, so that other work of the block can make room for them.
    int transformUnitsDue(int frameCount) const noexcept;

    // 1.0 for "1 s", 0.0 (or less) for "Infinite", the cumulative average
    // since the last clear. A change of mode makes the next spectrum update
    // of the "1 s" levels jump to the fast average instead of following it.
    void setAcquisitionTime(double seconds) noexcept {
        if ((seconds > 0.0) != (acquisitionTime > 0.0)) smoothingPrimed = false;
        acquisitionTime = seconds;
    }
    bool cumulative() const noexcept { return acquisitionTime <= 0.0; }

    // What the analyser shows, as a view valid until its next process(),
    // clear() or prepare().
    struct Levels {
        const double* bandLevels;  // kBandCount levels in dB, floor -140
        double overallLevel;       // dB, floor -140
        // A spectrum update since the last clear that the mode counts: any in
        // "1 s", a non-silent one in "Infinite". Without one there is nothing
        // to show.
        bool hasData;
    };
    Levels levels() const noexcept {
        return {bandLevels, overallLevel, (acquisitionTime > 0.0 ? framesSinceClear : nonSilentFrames) >= 1};
    }

    // The rate the tables were built for (1000 Hz or less counts as 44100 Hz).
    double rate() const noexcept { return sampleRate; }

    // Restarts the "Infinite" average from the recent fast average (the engine
    // calls this when an equalizer setting changes): the earlier history would
    // otherwise describe a sound that is no longer playing.
    void restartInfiniteAverage() noexcept;

    // Band value of a power spectrum (2049 bins) for one band: the weighted
    // sum over the band's bins (consecutive bins, summed in several running sums); 0 for an
    // empty band.
    double bandValue(const double* power, int band) const noexcept;

    // 10 log10(x) above 1e-14, otherwise the -140 dB floor.
    static double decibels(double x) noexcept;

    // The combined spectrum (left real, right imaginary) of the last frame
    // transformed, once its twelfth unit has run, bin n (0 to 4095).
    double spectrumReal(int n) const noexcept { return stagedfft::spectrumReal(transform, n); }
    double spectrumImag(int n) const noexcept { return stagedfft::spectrumImag(transform, n); }

    // Ring sample n (0 to 8191) of channel 0 (left) or 1 (right).
    double ringSample(int channel, int n) const noexcept {
        return (channel == 0 ? ringLeft : ringRight)[kRingStride * ringSlot(n)];
    }

private:
    // Tests look inside through SpectrumAnalyzerInspection (the transform's
    // schedule, the tables and the averages behind the levels).
    friend struct SpectrumAnalyzerInspection;

    double sampleRate = 44100.0;
    double hopSeconds = 0.0;
    double acquisitionTime = 1.0;  // 1.0 for "1 s", 0.0 for "Infinite"
    double powerScale = 0.0;
    double averagingCoefficient = 0.0;
    // The periodic Hann window, its values rounded to float (4096 values).
    double* window = nullptr;
    // The last 8192 samples of each channel, sample n at
    // kRingStride * ringSlot(n). A non-finite sample counts as 0: it is set to
    // 0 when its hop is complete, before any transform reads it. Widened to
    // double once here, as the energy sum needs them so and the transform
    // then multiplies by the window exactly.
    double* ringLeft = nullptr;
    double* ringRight = nullptr;
    double cosTable[kHopLength] = {};
    double negSinTable[kHopLength] = {};
    // The transform's arrays (spectrum, scratch and the passes' twiddles,
    // taken from the two tables above).
    stagedfft::Workspace transform = {};
    // |Z[k]|² + |Z[-k]|² per bin k of the last frame transformed (taken by
    // its last two transform units): the mean power of the two channels
    // times 4 / powerScale. The scale is applied to the 61 band values
    // instead of the 2049 bins.
    double binPower[kBinCount] = {};
    // Per band: the frame's band values averaged exponentially (0.25 s) and
    // as a running mean over non-silent frames. Equal to the band values of
    // per-bin averages, as both are linear.
    double fastBandPower[kBandCount] = {};
    double cumulativeBandPower[kBandCount] = {};
    Vector<double> bandWeights;
    Vector<std::int32_t> bandBins;
    std::int32_t bandStart[kBandCount + 1] = {};
    double bandLevels[kBandCount];
    std::int32_t writePosition = 0;
    std::int32_t frameStart = 0;  // ring index of the oldest sample of the frame being transformed
    stagedfft::Frame frame = {};  // where its quarters are in the rings
    std::int32_t filledSamples = 0;
    std::int32_t hopFill = 0;
    std::int32_t fftStage = -1;  // -1 idle, 0..11 next transform unit, 12 spectrum update
    // L^2 + R^2 summed over the current hop's frames, in eight running sums by
    // position modulo 8 (frames 0, 8, 16, ... in the first): the hop's energy
    // is half their total. Filled by position, not by call, so the sums do
    // not depend on how the host cuts its blocks.
    double hopEnergySums[kEnergySums] = {};
    double previousHopMeanSquare = 0.0;
    double frameMeanSquare = 0.0;
    double fastMeanSquare = 0.0;
    double cumulativeMeanSquare = 0.0;
    double overallLevel = kFloorDb;
    bool silent = true;
    bool smoothingPrimed = false;  // cleared when the acquisition mode changes
    std::int64_t framesSinceClear = 0;
    std::int64_t nonSilentFrames = 0;

    // window, ringLeft, ringRight and the transform's arrays, each starting
    // on a cache line: the storage is placed once, at construction, and the
    // analyser is never copied or moved. Heap blocks are only 8-byte aligned
    // on armhf, hence the slack instead of an aligned type.
    static constexpr int kStorageLength = kFrameLength + 2 * kRingStorageLength + stagedfft::kWorkspaceLength + 7;
    double storage[kStorageLength] = {};

    bool buildBandMap() noexcept;
    void intake(const float* left, const float* right, int count) noexcept;
    void takeInChunks(const float* left, const float* right, int frameCount) noexcept;
    void endHop() noexcept;
    void startTransform(double hopMeanSquare) noexcept;
    void runFftSteps(int units) noexcept;
    double takeHopEnergy() noexcept;
    void takeBinPowers(bool outerHalf) noexcept;
    void updateSpectrum() noexcept;
    void setLevelsFromCumulative() noexcept;
};

}  // namespace veltra
