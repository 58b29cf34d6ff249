// Second-order filter records shared by the Digital and Analog sections.
// Coefficients are normalised (a0 = 1); the state is that of the transposed
// direct form II, for two channels, in double precision.
#pragma once

#include <cstdint>

namespace veltra {

struct BiquadCoefficients {
    double b0 = 1.0;
    double b1 = 0.0;
    double b2 = 0.0;
    double a1 = 0.0;
    double a2 = 0.0;
};

// A first-order section is stored with b2 = a2 = 0.
struct BiquadSection {
    BiquadCoefficients coefficients;
    double s1[2] = {0.0, 0.0};
    double s2[2] = {0.0, 0.0};
};

// One section of a chain: its coefficients and its state, s1 and s2 each
// [left, right].
// (No default values: arrays of slots are filled as the chain is built.)
struct SectionSlot {
    const BiquadCoefficients* coefficients;
    double* s1;
    double* s2;
};

inline SectionSlot slotOf(BiquadSection& section) noexcept {
    return {&section.coefficients, section.s1, section.s2};
}

// A section whose coefficients move while it runs: before each frame, while
// *framesLeft >= 1, the counter goes down by one and `steps` is added to
// *interpolated, except on the frame where the counter reaches 0, which takes
// *target instead (so rounding never accumulates). The section runs with
// *interpolated; the counter and the coefficients are written back.
struct RampingSlot {
    SectionSlot section;
    BiquadCoefficients* interpolated = nullptr;
    const BiquadCoefficients* steps = nullptr;
    const BiquadCoefficients* target = nullptr;
    std::int32_t* framesLeft = nullptr;
};

// Up to four sections: a cut filter of order 8 at most.
struct CutCascade {
    static constexpr int kMaxSections = 4;
    std::int32_t sectionCount = 0;
    BiquadSection sections[kMaxSections];
};

}  // namespace veltra
