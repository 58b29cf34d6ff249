// Spectrum analyser of the final stereo output: a 4096-point Hann-windowed
// FFT every 2048 samples, both channels carried by one complex transform, the
// mean of the two power spectra averaged over time and reduced to 61
// sixth-octave band levels (20 Hz to 20480 Hz) and an overall level in dB.
//
// The transform is cut into thirteen units (twelve butterfly passes and the
// spectrum update) spread over the following blocks, so no single block pays
// for a whole transform.
//
// Threads: prepare() runs outside processing; clear(), process() and
// restartInfiniteAverage() run on the audio thread and allocate nothing.
// The engine writes acquisitionTime and smoothingPrimed before process() and
// reads the outputs; every other field is the analyser's own and read-only to
// the rest of the plug-in (tests and tools inspect it).
#pragma once

#include <cstdint>

#include "framework/Vector.h"

class SpectrumAnalyzer {
public:
    static constexpr int kFrameLength = 4096;
    static constexpr int kHopLength = 2048;
    static constexpr int kBinCount = 2049;
    static constexpr int kBandCount = 61;
    static constexpr int kUnitsPerTransform = 13;
    static constexpr double kFloorDb = -140.0;

    SpectrumAnalyzer() noexcept;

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

    // Restarts the "Infinite" average from the recent fast average (the engine
    // calls this when an equalizer setting changes): the earlier history would
    // otherwise describe a sound that is no longer playing.
    void restartInfiniteAverage() noexcept;

    // Band value of an average for one band: the weighted sum over the band's
    // bins, in stored order.
    double bandValue(const double* average, int band) const noexcept;

    // 10 log10(x) above 1e-14, otherwise the -140 dB floor.
    static double decibels(double x) noexcept;

    double sampleRate = 44100.0;
    double hopSeconds = 0.0;
    double acquisitionTime = 1.0;  // engine: 1.0 for "1 s", 0.0 for "Infinite"
    double powerScale = 0.0;
    double averagingCoefficient = 0.0;
    float window[kFrameLength] = {};
    float ringLeft[kFrameLength] = {};
    float ringRight[kFrameLength] = {};
    double cosTable[kHopLength] = {};
    double negSinTable[kHopLength] = {};
    // The twiddles of pass s laid out contiguously at [2^s, 2^(s+1)), copied
    // from the two tables above, so each pass reads them in order and still
    // multiplies by exactly those values.
    double passCos[kFrameLength] = {};
    double passNegSin[kFrameLength] = {};
    double fftReal[kFrameLength] = {};
    double fftImag[kFrameLength] = {};
    double fastPower[kBinCount] = {};
    double cumulativePower[kBinCount] = {};
    Vector<double> bandWeights;
    std::int32_t bitReversal[kFrameLength] = {};
    Vector<std::int32_t> bandBins;
    std::int32_t bandStart[kBandCount + 1] = {};
    double bandLevels[kBandCount];
    std::int32_t writePosition = 0;
    std::int32_t filledSamples = 0;
    std::int32_t hopFill = 0;
    std::int32_t fftStage = -1;  // -1 idle, 0..11 next butterfly pass, 12 spectrum update
    double hopEnergy = 0.0;
    double previousHopMeanSquare = 0.0;
    double frameMeanSquare = 0.0;
    double fastMeanSquare = 0.0;
    double cumulativeMeanSquare = 0.0;
    double overallLevel = kFloorDb;
    bool silent = true;
    bool smoothingPrimed = false;  // cleared by the engine when "Acq Time" changes side
    std::int64_t framesSinceClear = 0;
    std::int64_t nonSilentFrames = 0;

private:
    bool buildBandMap() noexcept;
    void intake(const float* left, const float* right, int count) noexcept;
    void startTransform(double hopMeanSquare) noexcept;
    void runFftSteps(int units) noexcept;
    void butterflyPass(int stage) noexcept;
    void updateSpectrum() noexcept;
    void accumulatePower(double a, double d) noexcept;
    void bandValues(const double* average, double* values) const noexcept;
    void setLevelsFrom(const double* average, double meanSquare) noexcept;
};
