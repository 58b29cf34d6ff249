/*
 * Spreads the sending of a curve over many audio blocks. publishCurve earns tokens from the frames
 * that pass and spends one per value or page change; startCycle freezes the curve in staging, and
 * publishIndex carries the progress from block to block. The published arrays remember what each
 * page was last sent, which decides both whether a cycle starts and which values it can skip.
 * reset must run before the first publishCurve, since those arrays have no initial values of their
 * own.
 */
#include "engine/CurvePublisher.h"

#include <cmath>

#include "engine/EqualizerParameters.h"
#include "framework/Plugin.h"

namespace veltra {

namespace {

constexpr double kValuesPerSecond = 1500.0;
constexpr double kMaxTokens = 2.0;
constexpr double kCycleThresholdDb = 0.06;
constexpr double kValueThresholdDb = 0.01;
constexpr float kRmsThresholdDb = 0.05f;
// The outputs' ranges, to normalize what is published.
constexpr float kCurveRangeDb = eqparam::kCurveCeilingDb - eqparam::kCurveFloorDb;
constexpr float kRmsRangeDb = eqparam::kRmsCeilingDb - eqparam::kRmsFloorDb;
constexpr float kUnpublished = -1000.0f;

double distance(float a, float b) noexcept { return static_cast<double>(std::fabs(a - b)); }

float clampUnit(float x) noexcept { return x < 0.0f ? 0.0f : (x > 1.0f ? 1.0f : x); }

}  // namespace

void CurvePublisher::setRate(double rate) noexcept {
    analysisRate = rate;
    holdOffLength = static_cast<std::int32_t>(std::lround(rate * 0.02));
}

void CurvePublisher::reset() noexcept {
    for (float& value : staging) value = eqparam::kCurveFloorDb;
    for (auto& page : published) {
        // Far outside the curve's range, so the next cycle finds each value of the page changed
        // and sends it.
        for (float& value : page) value = kUnpublished;
    }
    publishing = false;
    settledSinceCheck = false;
    targetPage = 0;
    // Differs from targetPage, so the next publishCurve that gets to spend a token names page 0
    // before sending values; the first cycle then fills page 1.
    shownPage = -1;
    publishIndex = 0;
    holdOff = 0;
    publishTokens = 0.0;
    lastPublishedRms = kUnpublished;
}

void CurvePublisher::announcePage(int page, Plugin& plugin) noexcept {
    plugin.setParameterAndNotify(eqparam::kPage, page < 1 ? 0.0f : 1.0f);
    publishTokens -= 1.0;
    settledSinceCheck = false;
}

// True when the shown page is far enough from the current curve to be worth a
// new cycle; the cycle then works from a copy taken now.
bool CurvePublisher::startCycle(const float* curve, float line) noexcept {
    if (settledSinceCheck) return false;
    const float* shown = published[shownPage];
    bool moved = distance(line, shown[kValuesPerPage - 1]) > kCycleThresholdDb;
    for (int k = 0; k < kValuesPerPage - 1 && !moved; ++k) moved = distance(curve[k], shown[k]) > kCycleThresholdDb;
    if (!moved) {
        settledSinceCheck = true;
        return false;
    }
    // A full cycle costs 98 tokens, about 65 ms at 1500 per second, and the curve may be
    // recomputed meanwhile; without the copy a page could mix two curves.
    for (int k = 0; k < kValuesPerPage - 1; ++k) staging[k] = curve[k];
    staging[kValuesPerPage - 1] = line;
    publishing = true;
    publishIndex = 0;
    return true;
}

void CurvePublisher::publishCurve(int frameCount, const float* curve, float line, Plugin& plugin) noexcept {
    // At 48 kHz, a block of 32 frames earns one token and 64 frames earn two.
    const double earned = publishTokens + frameCount * kValuesPerSecond / analysisRate;
    publishTokens = earned < kMaxTokens ? earned : kMaxTokens;
    // Tokens still accrue during the pause, and the block that ends it sends nothing: 960 frames
    // in blocks of 512 go to 448, then -64, and the third block publishes.
    if (holdOff > 0) {
        holdOff -= frameCount;
        return;
    }
    while (publishTokens >= 1.0) {
        if (shownPage != targetPage) {
            shownPage = targetPage;
            announcePage(targetPage, plugin);
            continue;
        }
        const int hidden = 1 - shownPage;
        const int base = hidden == 0 ? eqparam::kCurveA : eqparam::kCurveB;
        if (!publishing && !startCycle(curve, line)) {
            publishTokens = publishTokens < 1.0 ? publishTokens : 1.0;
            return;
        }
        float* page = published[hidden];
        // Skipped values cost no token, and page keeps what was really sent, so slow drift adds up
        // until it is sent.
        while (publishIndex < kValuesPerPage && distance(staging[publishIndex], page[publishIndex]) < kValueThresholdDb)
            ++publishIndex;
        if (publishIndex == kValuesPerPage) {
            targetPage = shownPage = hidden;
            announcePage(hidden, plugin);
            holdOff = holdOffLength;
            publishing = false;
            return;
        }
        const int k = publishIndex;
        page[k] = staging[k];
        plugin.setParameterAndNotify(base + k, clampUnit((staging[k] - eqparam::kCurveFloorDb) / kCurveRangeDb));
        publishTokens -= 1.0;
        ++publishIndex;
    }
}

void CurvePublisher::publishRms(float rmsLevel, Plugin& plugin) noexcept {
    // Written as a negated >= so that a NaN level is not sent either.
    if (!(std::fabs(rmsLevel - lastPublishedRms) >= kRmsThresholdDb)) return;
    lastPublishedRms = rmsLevel;
    plugin.setParameterAndNotify(eqparam::kRms, clampUnit((rmsLevel - eqparam::kRmsFloorDb) / kRmsRangeDb));
}

}  // namespace veltra
