/*
 * Stores measured-looking gain tables as compile-time curves of 21 entries and hands out
 * references to them. Each curve is written as 11 values and expanded by one of three helpers:
 * mirrored for LF and HF, or padded on the side not in use for the mid bands. The four lookup
 * functions clamp the item, then index either an array of curves or an array of pointers, so items
 * with equal data share one curve. The curves are constants with static lifetime, so a returned
 * reference stays valid and there is nothing to set up.
 */
#include "dsp/analog/GainCalibration.h"

namespace veltra {

namespace {

using Half = std::array<float, 11>;

// Odd-symmetric curve from its knob 0..+10 half; knob 0 is a negative zero.
constexpr GainCurve symmetric(const Half& upper) {
    GainCurve curve{};
    for (int k = 0; k <= 10; ++k) {
        // Entry 10 is the centre. With upper[3] = 2.86, entry 13 becomes 2.86 and entry 7 becomes
        // -2.86.
        curve[static_cast<unsigned>(10 + k)] = upper[static_cast<unsigned>(k)];
        curve[static_cast<unsigned>(10 - k)] = -upper[static_cast<unsigned>(k)];
    }
    // The loop writes entry 10 twice, the second time as -upper[0]. This line fixes the centre at
    // negative zero whatever upper[0] holds.
    curve[10] = -0.0f;
    return curve;
}

// Boost half: knob 0..+10 in entries 10..20.
constexpr GainCurve boost(const Half& upper) {
    GainCurve curve{};
    for (int k = 0; k <= 10; ++k) curve[static_cast<unsigned>(10 + k)] = upper[static_cast<unsigned>(k)];
    // Stops before entry 10, which the first loop has already set to upper[0].
    for (int k = 0; k < 10; ++k) curve[static_cast<unsigned>(k)] = upper[0];
    return curve;
}

// Cut half: knob -10..0 in entries 0..10.
constexpr GainCurve cut(const Half& lower) {
    GainCurve curve{};
    for (int k = 0; k <= 10; ++k) curve[static_cast<unsigned>(k)] = lower[static_cast<unsigned>(k)];
    // Starts after entry 10, so the padding repeats the knob 0 gain, 0.18 dB in the tables below.
    for (int k = 11; k <= 20; ++k) curve[static_cast<unsigned>(k)] = lower[10];
    return curve;
}

// Indexed by item. The full-boost gain rises from 16.84 dB at item 0 to 18.12 dB at item 4.
constexpr GainCurve kLf[5] = {
    symmetric({0.00f, 0.92f, 1.87f, 2.86f, 3.93f, 5.12f, 6.49f, 8.11f, 10.13f, 12.82f, 16.84f}),
    symmetric({0.00f, 1.02f, 2.07f, 3.16f, 4.32f, 5.61f, 7.06f, 8.76f, 10.85f, 13.59f, 17.66f}),
    symmetric({0.00f, 1.06f, 2.15f, 3.28f, 4.49f, 5.81f, 7.29f, 9.03f, 11.14f, 13.92f, 18.01f}),
    symmetric({0.00f, 1.07f, 2.17f, 3.31f, 4.53f, 5.86f, 7.35f, 9.09f, 11.22f, 14.00f, 18.09f}),
    symmetric({0.00f, 1.08f, 2.17f, 3.32f, 4.54f, 5.87f, 7.37f, 9.11f, 11.24f, 14.03f, 18.12f}),
};

// Here the full-boost gain falls with the item, from 18.06 dB to 16.63 dB.
constexpr GainCurve kHf[5] = {
    symmetric({0.00f, 1.08f, 2.18f, 3.32f, 4.54f, 5.88f, 7.38f, 9.12f, 11.24f, 14.01f, 18.06f}),
    symmetric({0.00f, 1.08f, 2.18f, 3.32f, 4.54f, 5.87f, 7.37f, 9.11f, 11.23f, 13.98f, 17.97f}),
    symmetric({0.00f, 1.08f, 2.17f, 3.32f, 4.54f, 5.86f, 7.36f, 9.09f, 11.19f, 13.92f, 17.82f}),
    symmetric({0.00f, 1.07f, 2.17f, 3.31f, 4.53f, 5.85f, 7.33f, 9.05f, 11.13f, 13.80f, 17.53f}),
    symmetric({0.00f, 1.07f, 2.15f, 3.28f, 4.49f, 5.79f, 7.25f, 8.92f, 10.92f, 13.41f, 16.63f}),
};

// Shared by every HMF item and by LMF items 0 to 2. Flat is 0.18 dB, not 0, and the cut curves end
// on the same value, so the two halves meet at knob 0.
constexpr GainCurve kMidBoostA =
    boost({0.18f, 1.01f, 1.95f, 2.92f, 3.91f, 4.96f, 6.07f, 7.27f, 8.59f, 10.07f, 11.78f});
constexpr GainCurve kMidCutA =
    cut({-18.75f, -14.93f, -12.18f, -9.99f, -8.15f, -6.53f, -5.07f, -3.71f, -2.42f, -1.17f, 0.18f});

// HMF: one boost curve for every item; three slightly different cut curves.
constexpr GainCurve kHmfCutB =
    cut({-18.74f, -14.93f, -12.18f, -9.99f, -8.15f, -6.53f, -5.07f, -3.71f, -2.42f, -1.17f, 0.18f});
constexpr GainCurve kHmfCutC =
    cut({-18.73f, -14.92f, -12.17f, -9.99f, -8.15f, -6.53f, -5.06f, -3.71f, -2.42f, -1.17f, 0.18f});
// Slot k belongs to item k. Items 2 and 4 use the B curve, item 9 the C curve, and the rest share
// the A curve.
constexpr const GainCurve* kHmfCut[10] = {&kMidCutA, &kMidCutA, &kHmfCutB, &kMidCutA, &kHmfCutB,
                                          &kMidCutA, &kMidCutA, &kMidCutA, &kMidCutA, &kHmfCutC};

// LMF: items 3..7 and 8..9 have curves of their own.
constexpr GainCurve kLmfBoostD =
    boost({0.18f, 1.03f, 1.99f, 2.98f, 4.00f, 5.07f, 6.21f, 7.45f, 8.81f, 10.36f, 12.15f});
constexpr GainCurve kLmfBoostE =
    boost({0.18f, 1.02f, 1.97f, 2.95f, 3.96f, 5.01f, 6.14f, 7.36f, 8.70f, 10.21f, 11.96f});
// Differs from kLmfCut4 only at knob -10, by 0.01 dB.
constexpr GainCurve kLmfCut3 =
    cut({-20.04f, -15.71f, -12.71f, -10.38f, -8.44f, -6.75f, -5.23f, -3.82f, -2.49f, -1.21f, 0.18f});
constexpr GainCurve kLmfCut4 =
    cut({-20.05f, -15.71f, -12.71f, -10.38f, -8.44f, -6.75f, -5.23f, -3.82f, -2.49f, -1.21f, 0.18f});
constexpr GainCurve kLmfCut8 =
    cut({-19.37f, -15.31f, -12.44f, -10.18f, -8.29f, -6.64f, -5.15f, -3.76f, -2.45f, -1.19f, 0.18f});
constexpr GainCurve kLmfCut9 =
    cut({-19.36f, -15.31f, -12.44f, -10.18f, -8.29f, -6.64f, -5.15f, -3.76f, -2.45f, -1.19f, 0.18f});
constexpr const GainCurve* kLmfBoost[10] = {&kMidBoostA, &kMidBoostA, &kMidBoostA, &kLmfBoostD, &kLmfBoostD,
                                            &kLmfBoostD, &kLmfBoostD, &kLmfBoostD, &kLmfBoostE, &kLmfBoostE};
constexpr const GainCurve* kLmfCut[10] = {&kMidCutA, &kMidCutA, &kMidCutA, &kLmfCut3, &kLmfCut4,
                                          &kLmfCut4, &kLmfCut4, &kLmfCut4, &kLmfCut8, &kLmfCut9};

// With a count of 5, item -1 gives 0 and item 7 gives 4. The count passed must match the array
// length, or the clamp no longer bounds the index.
unsigned clampItem(int item, int count) noexcept {
    return static_cast<unsigned>(item < 0 ? 0 : (item >= count ? count - 1 : item));
}

}  // namespace

const GainCurve& lfGainCurve(int item) noexcept { return kLf[clampItem(item, 5)]; }
const GainCurve& hfGainCurve(int item) noexcept { return kHf[clampItem(item, 5)]; }
// The item matters only for a cut, since all HMF items share one boost curve.
const GainCurve& hmfGainCurve(int item, bool isCut) noexcept {
    return isCut ? *kHmfCut[clampItem(item, 10)] : kMidBoostA;
}
const GainCurve& lmfGainCurve(int item, bool isCut) noexcept {
    return isCut ? *kLmfCut[clampItem(item, 10)] : *kLmfBoost[clampItem(item, 10)];
}

}  // namespace veltra
