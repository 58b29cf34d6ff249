// The six Analog bands as s-domain prototypes and their digital coefficient
// sets. A knob-dependent entry is a family designed at a "reference gain":
// the gain at the band's reference frequency (20 kHz for the HF shelves,
// 20 Hz for the LF shelves, the centre for bells), in dB.
#pragma once

#include "SectionFit.h"

#include <functional>
#include <vector>

namespace gen {

using CoefficientSet = std::vector<Stage>;

struct RateContext {
    explicit RateContext(Real rate)
        : sampleRate(rate), grid(makeFitGrid(rate)), lowPassGrid(makeFitGrid(rate, kLowPassHighWeight)) {}
    // The low-pass items are 10 to 40 dB down above 20 kHz: a looser hold
    // there buys a closer fit in the audio band.
    static constexpr Real kLowPassHighWeight = 0.02L;
    Real sampleRate;
    FitGrid grid;
    FitGrid lowPassGrid;
};

inline constexpr int kHpStages = 3;
inline constexpr int kLpStages = 2;
inline constexpr int kHfStages = 2;
inline constexpr int kMidStages = 4;
inline constexpr int kLfStages = 6;

// Flat gain of every HMF and LMF entry, in dB.
inline constexpr Real kMidFlatDb = 0.18L;

// Fixed entries (no knob): HP entries 0..5, LP entries 0..5.
CoefficientSet designHp(const RateContext& rate, int entry);
CoefficientSet designLp(const RateContext& rate, int entry);

// A knob-dependent entry: coefficient set as a function of the reference gain.
struct GainFamily {
    Real referenceHz = 0;
    int stageCount = 0;
    std::function<CoefficientSet(Real referenceGainDb)> design;
};

// HF entries 1..10 (shelves 2k+1 for item 4-k, peaking 2k+2); LF entries 1..10
// (peaking 2k+1, shelves 2k+2 for item k); HMF and LMF entries 1..20 (item
// k: boost 2k+1, cut 2k+2).
GainFamily hfFamily(const RateContext& rate, int entry);
GainFamily lfFamily(const RateContext& rate, int entry);
GainFamily midFamily(const RateContext& rate, bool high, int entry);

// Flat band-out sets: polarity inverted, and the HMF/LMF flat gain.
CoefficientSet bandOutSet(int stageCount, Real gainDb);

// Prototype figures shared with the report.
Real hpCornerHz(int entry);                 // Butterworth corner of entries 1..5
void lpPrototype(int entry, Real& f0, Real& q);  // entries 0..4
Real lpFixedPoleHz();

}  // namespace gen
