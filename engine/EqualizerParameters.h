// The equalizer's 232 host parameters: their fixed indices (the registration
// order, which is also the host's parameter index and never changes) and the
// function that registers them.
#pragma once

class Plugin;

namespace eqparam {

// Engine-wide and analyser controls.
constexpr int kAcqTime = 0;
constexpr int kClear = 1;
constexpr int kMode = 2;

// Analog section.
constexpr int kAnalogHpIn = 3;
constexpr int kAnalogHpFreq = 4;
constexpr int kAnalogLfIn = 5;
constexpr int kAnalogLfFreq = 6;
constexpr int kAnalogLfGain = 7;
constexpr int kAnalogLmfIn = 8;
constexpr int kAnalogLmfFreq = 9;
constexpr int kAnalogLmfGain = 10;
constexpr int kAnalogHmfIn = 11;
constexpr int kAnalogHmfFreq = 12;
constexpr int kAnalogHmfGain = 13;
constexpr int kAnalogHfIn = 14;
constexpr int kAnalogHfFreq = 15;
constexpr int kAnalogHfGain = 16;
constexpr int kAnalogLpIn = 17;
constexpr int kAnalogLpFreq = 18;

// Digital section.
constexpr int kLowCutIn = 19;
constexpr int kLowCut = 20;
constexpr int kLowShelfIn = 21;
constexpr int kLowShelfFreq = 22;
constexpr int kLowShelfGain = 23;
constexpr int kLoMidIn = 24;
constexpr int kLoMidFreq = 25;
constexpr int kLoMidGain = 26;
constexpr int kHiMidIn = 27;
constexpr int kHiMidFreq = 28;
constexpr int kHiMidGain = 29;
constexpr int kHighShelfIn = 30;
constexpr int kHighShelfFreq = 31;
constexpr int kHighShelfGain = 32;
constexpr int kHighCutIn = 33;
constexpr int kHighCut = 34;

// Outputs the engine writes for the host's display.
constexpr int kPage = 35;
constexpr int kCurvePointCount = 96;
constexpr int kCurveA = 36;  // first of 96 points of page A
constexpr int kLineA = 132;
constexpr int kCurveB = 133;  // first of 96 points of page B
constexpr int kLineB = 229;
constexpr int kRms = 230;

constexpr int kPower = 231;
constexpr int kCount = 232;

// Output range of the curve points and lines, and of the meter, in dB.
constexpr float kCurveFloorDb = -70.0f;
constexpr float kCurveCeilingDb = -20.0f;
constexpr float kRmsFloorDb = -90.0f;

static_assert(kLineA == kCurveA + kCurvePointCount && kCurveB == kLineA + 1 &&
              kLineB == kCurveB + kCurvePointCount && kRms == kLineB + 1 && kPower + 1 == kCount);

}  // namespace eqparam

// Registers all parameters on the engine in index order. Returns false when
// memory ran out (the engine is then unusable).
bool registerEqualizerParameters(Plugin& plugin) noexcept;
