// Test signals, generated block by block so long renders need no big buffer.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace lumora {

class SignalGenerator {
public:
    virtual ~SignalGenerator() = default;
    // Fills the next `frames` samples (the same on both channels).
    virtual void generate(float* out, int frames) = 0;
};

// "sine:FREQ", "sweep" or "sweep:FROM:TO", "pink", "silence". The level is
// the peak for sine and sweep and the RMS for pink noise, in dBFS. A sweep
// covers `totalFrames` exponentially with 10 ms fades at both ends.
std::unique_ptr<SignalGenerator> makeSignal(const std::string& signal, double sampleRate, double levelDb,
                                            std::int64_t totalFrames, std::uint32_t seed = 1);

class SineGenerator final : public SignalGenerator {
public:
    SineGenerator(double frequency, double amplitude, double sampleRate);
    void generate(float* out, int frames) override;

private:
    double increment_;
    double amplitude_;
    std::int64_t position_ = 0;
};

class SweepGenerator final : public SignalGenerator {
public:
    SweepGenerator(double from, double to, double amplitude, double sampleRate, std::int64_t frames);
    void generate(float* out, int frames) override;

private:
    double from_, rate_, amplitude_, sampleRate_, k_;
    std::int64_t frames_, fade_, position_ = 0;
};

// White noise through a set of first-order filters whose sum falls by
// 3 dB per octave within a twentieth of a dB over the audio band.
class PinkNoiseGenerator final : public SignalGenerator {
public:
    PinkNoiseGenerator(double rms, std::uint32_t seed);
    void generate(float* out, int frames) override;

private:
    double next();
    std::uint64_t state_;
    double b_[7] = {};
    double gain_ = 1.0;
};

class SilenceGenerator final : public SignalGenerator {
public:
    void generate(float* out, int frames) override;
};

}  // namespace lumora
