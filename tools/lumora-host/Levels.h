// Peak and RMS per channel, and a count of samples that are not finite.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace lumora {

class LevelMeter {
public:
    explicit LevelMeter(int channels);
    void add(const float* const* channels, int frames);

    int channels() const { return static_cast<int>(peak_.size()); }
    double peakDb(int channel) const;
    double rmsDb(int channel) const;
    std::int64_t nonFinite() const { return nonFinite_; }
    std::int64_t firstNonFiniteFrame() const { return firstFrame_; }
    int firstNonFiniteChannel() const { return firstChannel_; }
    std::int64_t frames() const { return frames_; }

    // "L peak -6.0 dBFS, RMS -9.0 dBFS; R ..." ("-inf" for digital silence).
    std::string summary() const;

private:
    std::vector<double> peak_;
    std::vector<double> sumSquares_;
    std::int64_t frames_ = 0;
    std::int64_t nonFinite_ = 0;
    std::int64_t firstFrame_ = -1;
    int firstChannel_ = -1;
};

// Level in dB of a linear amplitude; -inf below the smallest float.
double toDb(double amplitude);

// Amplitude of the sine at `frequency` in x[0..n) (Hann-windowed quadrature
// correlation): exact for a steady sine, blind to other steady tones more
// than a few bins away.
double toneAmplitude(const float* x, std::int64_t n, double frequency, double sampleRate);

}  // namespace lumora
