// A Digital section and its plain frame-by-frame model, given the same
// settings and the same blocks, for the tests that hold the two to the same
// bits.
#pragma once

#include <cstring>
#include <vector>

#include "DigitalTestSupport.h"
#include "FrameByFrameSection.h"
#include "dsp/digital/DigitalSection.h"

namespace digitaltest {

inline bool sameBits(const std::vector<float>& a, const std::vector<float>& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

struct SectionTwin {
    DigitalSection section;
    FrameByFrameSection model;

    // Both at the rate with the settings in place and the smoothing clock at
    // its start.
    void start(double fs, const ParameterSnapshot& settings) {
        section.setSampleRate(fs);
        model.setSampleRate(fs);
        settle(settings);
    }

    // The settings taken at once (as the engine's reset takes them), the
    // smoothing clock at its start.
    void settle(const ParameterSnapshot& settings) {
        update(settings, true);
        inside(section).updateCountdown = 0;
        model.countdown = 0;
    }

    void update(const ParameterSnapshot& settings, bool immediate) {
        section.update(settings, immediate);
        model.update(settings, immediate);
    }

    // The block through both, the section's output left in place: whether
    // the two outputs have the same bits.
    bool process(std::vector<float>& left, std::vector<float>& right, int frames) {
        std::vector<float> modelLeft = left, modelRight = right;
        section.process(left.data(), right.data(), frames);
        model.process(modelLeft.data(), modelRight.data(), frames);
        return sameBits(left, modelLeft) && sameBits(right, modelRight);
    }

    bool clocksAgree() const { return inside(section).updateCountdown == model.countdown; }
};

}  // namespace digitaltest
