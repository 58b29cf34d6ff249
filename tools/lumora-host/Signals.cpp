/*
 * Parses a signal description such as "sweep:100:1000" into a generator object, then computes its
 * samples block by block. makeSignal turns the level from dB into a linear amplitude and
 * range-checks the frequencies, so the constructors take their arguments as given. The sine, sweep
 * and noise generators carry a frame position or filter state from one generate call to the next,
 * which makes the output independent of how a render is cut into blocks. None of them can be
 * rewound: a second pass needs a new generator.
 */
#include "Signals.h"

#include <cmath>
#include <numbers>
#include <vector>

#include "Cli.h"
#include "Errors.h"

namespace lumora {

namespace {

constexpr double kTwoPi = 2.0 * std::numbers::pi;

// Keeps empty fields, so "sine:" gives "sine" and "", and even an empty text gives one part. That
// is why makeSignal may read parts[0] unchecked.
std::vector<std::string> splitColons(const std::string& text) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        const auto colon = text.find(':', start);
        // With no colon left, the count is still huge and substr cuts it at the end of the text.
        parts.push_back(text.substr(start, colon - start));
        if (colon == std::string::npos) return parts;
        start = colon + 1;
    }
}

}  // namespace

std::unique_ptr<SignalGenerator> makeSignal(const std::string& signal, double sampleRate, double levelDb,
                                            std::int64_t totalFrames, std::uint32_t seed) {
    // -20 dB gives 0.1 and 0 dB gives 1.0.
    const double amplitude = std::pow(10.0, levelDb / 20.0);
    const double nyquist = sampleRate / 2.0;
    const auto parts = splitColons(signal);
    const std::string& kind = parts[0];
    if (kind == "sine" && parts.size() == 2) {
        const double frequency = parseNumberInRange(parts[1], "the sine frequency", 0.0, nyquist);
        return std::make_unique<SineGenerator>(frequency, amplitude, sampleRate);
    }
    if (kind == "sweep" && (parts.size() == 1 || parts.size() == 3)) {
        // The default end stops at half the sample rate: 16000 Hz for a rate of 32000. An end
        // below the start is accepted and sweeps downwards.
        double from = 20.0, to = std::min(20000.0, nyquist);
        if (parts.size() == 3) {
            from = parseNumberInRange(parts[1], "the sweep's start frequency", 1.0, nyquist);
            to = parseNumberInRange(parts[2], "the sweep's end frequency", 1.0, nyquist);
        }
        return std::make_unique<SweepGenerator>(from, to, amplitude, sampleRate, totalFrames);
    }
    if (kind == "pink" && parts.size() == 1) return std::make_unique<PinkNoiseGenerator>(amplitude, seed);
    if (kind == "silence" && parts.size() == 1) return std::make_unique<SilenceGenerator>();
    throw UsageError("unknown signal '" + signal + "' (sine:FREQ, sweep, sweep:FROM:TO, pink or silence)");
}

SineGenerator::SineGenerator(double frequency, double amplitude, double sampleRate)
    : increment_(frequency / sampleRate), amplitude_(amplitude) {}

void SineGenerator::generate(float* out, int frames) {
    for (int i = 0; i < frames; ++i, ++position_) {
        // Phase from the frame count, reduced exactly: no drift over hours.
        const double cycles = increment_ * static_cast<double>(position_);
        out[i] = static_cast<float>(amplitude_ * std::sin(kTwoPi * (cycles - std::floor(cycles))));
    }
}

// The fades shrink to a quarter of a short sweep: 480 frames at 48 kHz, but 250 if the sweep has
// only 1000. fade_ reads frames_, so frames_ must stay declared before it.
SweepGenerator::SweepGenerator(double from, double to, double amplitude, double sampleRate, std::int64_t frames)
    : from_(from),
      rate_(std::log(to / from)),
      amplitude_(amplitude),
      sampleRate_(sampleRate),
      frames_(std::max<std::int64_t>(frames, 1)),
      fade_(std::min<std::int64_t>(static_cast<std::int64_t>(sampleRate * 0.01), frames_ / 4)) {
    const double seconds = static_cast<double>(frames_) / sampleRate_;
    // The frequency from * e^(rate * t / seconds), integrated over time, gives a phase in cycles
    // with this factor in front. Equal ends make rate_ zero, which would divide by zero here;
    // generate then uses the plain phase from * t.
    k_ = rate_ == 0.0 ? 0.0 : from_ * seconds / rate_;
}

void SweepGenerator::generate(float* out, int frames) {
    const double seconds = static_cast<double>(frames_) / sampleRate_;
    for (int i = 0; i < frames; ++i, ++position_) {
        if (position_ >= frames_) {
            out[i] = 0.0f;
            continue;
        }
        const double t = static_cast<double>(position_) / sampleRate_;
        const double phase = rate_ == 0.0 ? from_ * t : k_ * (std::exp(t * rate_ / seconds) - 1.0);
        double gain = amplitude_;
        const std::int64_t fromEnd = frames_ - 1 - position_;
        const std::int64_t edge = std::min(position_, fromEnd);
        // Raised cosine on the distance to the nearer end: 0 at the first and last frame, 0.5
        // halfway through the fade. When fade_ is 0 the test fails, so nothing is divided by it.
        if (edge < fade_) gain *= 0.5 - 0.5 * std::cos(std::numbers::pi * static_cast<double>(edge) /
                                                       static_cast<double>(fade_));
        out[i] = static_cast<float>(gain * std::sin(kTwoPi * (phase - std::floor(phase))));
    }
}

// The + 1 keeps seed 0 from giving state 0, which the xorshift in next() could never leave.
PinkNoiseGenerator::PinkNoiseGenerator(double rms, std::uint32_t seed) : state_(seed * 0x9E3779B97F4A7C15ULL + 1) {
    // Calibrate the level on a stretch of the same noise, then start over so
    // the output is the same for a given seed whatever was measured.
    const std::uint64_t start = state_;
    double sum = 0.0;
    constexpr int kCalibration = 1 << 18;
    for (int i = 0; i < kCalibration; ++i) {
        const double v = next();
        sum += v * v;
    }
    gain_ = rms / std::sqrt(sum / kCalibration);
    state_ = start;
    // Without this the filters' tail from the calibration would leak into the first samples.
    for (double& b : b_) b = 0.0;
}

double PinkNoiseGenerator::next() {
    // xorshift64*: the same numbers on every target.
    state_ ^= state_ >> 12;
    state_ ^= state_ << 25;
    state_ ^= state_ >> 27;
    const std::uint64_t r = state_ * 0x2545F4914F6CDD1DULL;
    // The top 53 bits fill a double's mantissa exactly; scaling by 2 / 2^53 and subtracting 1
    // gives a value in [-1, 1).
    const double white = static_cast<double>(r >> 11) * (2.0 / 9007199254740992.0) - 1.0;
    b_[0] = 0.99886 * b_[0] + white * 0.0555179;
    b_[1] = 0.99332 * b_[1] + white * 0.0750759;
    b_[2] = 0.96900 * b_[2] + white * 0.1538520;
    b_[3] = 0.86650 * b_[3] + white * 0.3104856;
    b_[4] = 0.55000 * b_[4] + white * 0.5329522;
    b_[5] = -0.7616 * b_[5] - white * 0.0168980;
    // b_[6] is read here before the next line replaces it, so it adds the previous sample's white
    // noise.
    const double pink = b_[0] + b_[1] + b_[2] + b_[3] + b_[4] + b_[5] + b_[6] + white * 0.5362;
    b_[6] = white * 0.115926;
    return pink;
}

void PinkNoiseGenerator::generate(float* out, int frames) {
    for (int i = 0; i < frames; ++i) out[i] = static_cast<float>(gain_ * next());
}

void SilenceGenerator::generate(float* out, int frames) {
    for (int i = 0; i < frames; ++i) out[i] = 0.0f;
}

}  // namespace lumora
