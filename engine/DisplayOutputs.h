// The analyser's display in the units a host draws, for a boundary whose host
// reads output values directly (no pages, no pacing): the curve points, the
// line and the meter in dB, and how many whole curves the engine has computed,
// so the boundary can tell the block in which a new curve appeared.
//
// A view into the engine: valid until its next block or reset, read on the
// audio thread between blocks.
#pragma once

#include <cstdint>

#include "engine/EqualizerParameters.h"

namespace veltra {

struct DisplayOutputs {
    static constexpr int kCurvePointCount = eqparam::kCurvePointCount;

    const float* curvePoints = nullptr;  // kCurvePointCount values, dB, within the curve range
    float lineDb = eqparam::kCurveFloorDb;
    float rmsDb = eqparam::kRmsFloorDb;
    // Steps once per curve computation (every 20 ms of audio, or once in a
    // longer block); wraps after 2^32. A reset does not step it: the first
    // block after one computes a new curve.
    std::uint32_t curvesComputed = 0;
};

}  // namespace veltra
