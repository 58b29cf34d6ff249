/*
 * Measures levels in two independent ways. LevelMeter accumulates peaks and sums of squares over
 * successive add calls, so a signal can arrive in blocks, and converts to dB only when read.
 * toneAmplitude keeps no state and measures one frequency in one buffer.
 */
#include "Levels.h"

#include <cmath>
#include <cstdio>
#include <limits>
#include <numbers>

namespace lumora {

LevelMeter::LevelMeter(int channels)
    : peak_(static_cast<std::size_t>(channels), 0.0), sumSquares_(static_cast<std::size_t>(channels), 0.0) {}

void LevelMeter::add(const float* const* channels, int frames) {
    for (std::size_t c = 0; c < peak_.size(); ++c) {
        const float* x = channels[c];
        double peak = peak_[c], sum = 0.0;
        for (int i = 0; i < frames; ++i) {
            const double v = x[i];
            // One NaN or infinity would spoil the running sum for good, so such samples are
            // counted and left out of peak and sum.
            if (!std::isfinite(v)) {
                // Channels are scanned one after another, so a later channel can hold an earlier
                // bad frame; on a tie the lower channel stays.
                if (firstFrame_ < 0 || frames_ + i < firstFrame_) {
                    firstFrame_ = frames_ + i;
                    firstChannel_ = static_cast<int>(c);
                }
                ++nonFinite_;
                continue;
            }
            peak = std::max(peak, std::fabs(v));
            sum += v * v;
        }
        peak_[c] = peak;
        sumSquares_[c] += sum;
    }
    // Advanced once after all channels, because the loop uses frames_ + i as the absolute
    // position.
    frames_ += frames;
}

double toDb(double amplitude) {
    // Written as a negated test so that NaN also gives -inf.
    if (!(amplitude > 1e-38)) return -std::numeric_limits<double>::infinity();
    return 20.0 * std::log10(amplitude);
}

double LevelMeter::peakDb(int channel) const { return toDb(peak_[static_cast<std::size_t>(channel)]); }

double LevelMeter::rmsDb(int channel) const {
    if (frames_ == 0) return -std::numeric_limits<double>::infinity();
    return toDb(std::sqrt(sumSquares_[static_cast<std::size_t>(channel)] / static_cast<double>(frames_)));
}

std::string LevelMeter::summary() const {
    std::string text;
    const char* names[] = {"L", "R"};
    for (int c = 0; c < channels(); ++c) {
        char part[96];
        // With more than two channels the names become numbers from 1.
        const std::string name = c < 2 && channels() <= 2 ? names[c] : std::to_string(c + 1);
        std::snprintf(part, sizeof part, "%s%s peak %.2f dBFS, RMS %.2f dBFS", c > 0 ? "; " : "", name.c_str(),
                      peakDb(c), rmsDb(c));
        text += part;
    }
    return text;
}

double toneAmplitude(const float* x, std::int64_t n, double frequency, double sampleRate) {
    if (n < 2) return 0.0;
    const double w = 2.0 * std::numbers::pi * frequency / sampleRate;
    double re = 0.0, im = 0.0, windowSum = 0.0;
    for (std::int64_t i = 0; i < n; ++i) {
        const double window =
            0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * static_cast<double>(i) / static_cast<double>(n - 1));
        const double phase = w * static_cast<double>(i);
        re += window * static_cast<double>(x[i]) * std::cos(phase);
        im -= window * static_cast<double>(x[i]) * std::sin(phase);
        windowSum += window;
    }
    // Correlating a sine of amplitude A gives about A/2 times the window sum, so 0.5 yields 0.25
    // before the doubling.
    return 2.0 * std::hypot(re, im) / windowSum;
}

}  // namespace lumora
