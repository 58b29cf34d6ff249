// Publishes the curve, the line and the meter through the output parameters,
// so a host without our editor can draw them.
//
// The curve is double-buffered: a cycle writes the 97 display values (96
// points and the line) of the page that "Page" does not name, and only then
// flips "Page" to it, so a host that reads the page "Page" names always reads
// one complete curve. A cycle starts only when the current curve differs
// from the shown page by more than 0.06 dB somewhere, sends only values at
// least 0.01 dB away from what the hidden page last received, and is paced
// by a budget of 1500 values per second and at most two per block; after a
// flip, publication pauses for 20 ms.
//
// Audio thread only; every write goes to the host as audioMasterAutomate.
#pragma once

#include <cstdint>

#include "engine/EqualizerParameters.h"

namespace veltra {

class Plugin;

class CurvePublisher {
public:
    static constexpr int kValuesPerPage = eqparam::kCurvePointCount + 1;  // the curve points, then the line

    // The analyser's working rate: the budget's pace and the 20 ms hold-off.
    void setRate(double analysisRate) noexcept;

    // Nothing published yet: the next cycle rewrites everything.
    void reset() noexcept;

    // The curve and line were recomputed: the next block looks again whether
    // they moved away from the shown page.
    void curveChanged() noexcept { settledSinceCheck = false; }

    // Once per block of frameCount frames, with the current curve and line.
    void publishCurve(int frameCount, const float* curve, float line, Plugin& plugin) noexcept;

    // Sends the meter when it moved by 0.05 dB or more since it was last sent.
    void publishRms(float rmsLevel, Plugin& plugin) noexcept;

private:
    double analysisRate = 44100.0;
    double publishTokens = 0.0;  // budget, 0..2 values
    float staging[kValuesPerPage];
    float published[2][kValuesPerPage];  // last sent to page A (0) and page B (1)
    float lastPublishedRms = -1000.0f;
    std::int32_t targetPage = 0;   // page holding the last complete curve
    std::int32_t shownPage = -1;   // page last announced through "Page"; -1 none yet
    std::int32_t publishIndex = 0;  // next display value of the cycle, 0..97
    std::int32_t holdOff = 0;       // frames still to wait after a flip
    std::int32_t holdOffLength = 882;
    bool publishing = false;

    // The last look found the shown page close to the curve, and neither has
    // changed since: looking again (97 comparisons a block) would find the same.
    bool settledSinceCheck = false;

    void announcePage(int page, Plugin& plugin) noexcept;
    bool startCycle(const float* curve, float line) noexcept;
};

}  // namespace veltra
