// A band that switches to a new cascade warms it up over its last 2048 input
// frames: afterwards it must sound like a cascade that had been running on
// that table entry all along.
#include "AnalogTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {

// A steady signal: three sines.
double steady(int frame, int channel, double rate) {
    const double t = frame / rate;
    const double phase = channel * 0.3;
    return 0.3 * std::sin(2 * std::numbers::pi * 97.0 * t + phase) +
           0.3 * std::sin(2 * std::numbers::pi * 1013.0 * t) + 0.2 * std::sin(2 * std::numbers::pi * 4999.0 * t + phase);
}

// Largest difference, relative to the steady output's peak, between a band
// that ran `entry` at `position` from the start and one that ran `fromEntry`
// and switched to `entry` after 8192 frames, measured over 4096 frames after
// the crossfade has ended.
double warmUpMismatch(const AnalogTableDescriptor& descriptor, int fromEntry, int entry, double position,
                      double rate) {
    auto reference = std::make_unique<AnalogBandModel>();
    auto switched = std::make_unique<AnalogBandModel>();
    for (AnalogBandModel* band : {reference.get(), switched.get()}) {
        band->setUp(descriptor, 16, rate);
        band->targetPosition = position;
        band->targetSelector = band == reference.get() ? entry : fromEntry;
        band->resetToTargets();
    }
    const int switchAt = 8192;
    const int measureFrom = switchAt + switched->selectorFadeLength + 32;
    const int end = measureFrom + 4096;
    double worst = 0.0, peak = 0.0;
    for (int frame = 0; frame < end; ++frame) {
        if (frame == switchAt) switched->targetSelector = entry;
        double a[2] = {steady(frame, 0, rate), steady(frame, 1, rate)};
        double b[2] = {a[0], a[1]};
        int budget = 1;
        reference->processFrame(a, 2, budget);
        switched->processFrame(b, 2, budget);
        if (frame >= measureFrom) {
            for (int c = 0; c < 2; ++c) {
                worst = std::max(worst, std::fabs(a[c] - b[c]));
                peak = std::max(peak, std::fabs(a[c]));
            }
        }
    }
    EXPECT_FALSE(switched->fading);
    EXPECT_EQ(switched->active.selector, entry);
    return peak > 0.0 ? worst / peak : worst;
}

TEST(AnalogWarmUp, SyntheticEntryMatchesRunningAllAlong) {
    std::array<SyntheticBand, kAnalogBandCount> shapes = realShapes();
    SyntheticBand& hmf = shapes[kAnalogHMF];
    hmf.pole = 0.99;  // about 100 frames of memory
    hmf.filterStages = true;
    hmf.entryStep = 0.1;
    const SyntheticTables tables(shapes);
    // 0.99^2048 is about 1e-9: what is left of the fresh start.
    EXPECT_LT(warmUpMismatch(tables.descriptors()[kAnalogHMF], 1, 6, 0.7, 48000.0), 1e-8);
}

TEST(AnalogWarmUp, RealEntriesMatchRunningAllAlong) {
    const AnalogTableDescriptor* tables = analogTableDescriptors(kAnalogRate48000);
    if (tables == nullptr) GTEST_SKIP() << "the library was built without Analog table data";
    struct Case {
        const char* what;
        int band;
        int fromEntry;
        int entry;
        double position;
    };
    const Case cases[] = {
        {"HMF 3.3 kHz boost", kAnalogHMF, 1, 9, 0.8},
        {"LMF 220 Hz cut", kAnalogLMF, 5, 2, 0.2},
        {"HF 10 kHz shelf", kAnalogHF, 0, 3, 0.9},
        {"LF 33 Hz shelf", kAnalogLF, 0, 2, 0.9},
    };
    for (const Case& c : cases)
        EXPECT_LT(warmUpMismatch(tables[c.band], c.fromEntry, c.entry, c.position, 48000.0), 1e-9) << c.what;
}

}  // namespace
