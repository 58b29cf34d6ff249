// Publication of curve, line and meter, driven with curves chosen here and
// observed as the host observes it: the audioMasterAutomate calls.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "engine/CurvePublisher.h"
#include "engine/EqualizerParameters.h"
#include "engine/VeltraEQ.h"
#include "host/VstAutomation.h"
#include "hostkit/RecordingHost.h"

using namespace veltra;

namespace {

constexpr int kPoints = 96;

class Publication : public ::testing::Test {
protected:
    void SetUp() override {
        engine = std::make_unique<VeltraEQ>();
        engine->publishValuesTo(&automation);
        publisher.setRate(44100.0);
        publisher.reset();
        setCurve(-50.0f);
    }

    void setCurve(float level) {
        for (float& v : curve) v = level;
        line = level;
        publisher.curveChanged();
    }

    // One block; returns the (index, value) pairs sent during it.
    std::vector<std::pair<int, float>> block(int frames) {
        const std::size_t mark = host.mark();
        publisher.publishCurve(frames, curve, line, *engine);
        std::vector<std::pair<int, float>> sent;
        for (const auto& call : host.automations(&record, mark)) {
            sent.emplace_back(call.index, call.opt);
            if (call.index == eqparam::kPage) pageAnnounced = true;
        }
        return sent;
    }

    // Blocks until "Page" flips; returns the curve indices written on the way.
    // The first block after a reset announces page A and is not a flip.
    std::vector<int> runCycle(int frames = 512) {
        if (!pageAnnounced) block(frames);
        std::vector<int> written;
        for (int b = 0; b < 200; ++b) {
            for (const auto& [index, value] : block(frames)) {
                if (index == eqparam::kPage) return written;
                written.push_back(index);
            }
        }
        ADD_FAILURE() << "no page flip";
        return written;
    }

    // Blocks until the hold-off after a flip has passed.
    void waitOutHoldOff() {
        for (int b = 0; b < 10; ++b) EXPECT_TRUE(block(100).empty());
    }

    hostkit::RecordingHost host;
    AEffect record{};
    VstAutomation automation{&record, hostkit::RecordingHost::callback};
    std::unique_ptr<VeltraEQ> engine;
    CurvePublisher publisher;
    float curve[kPoints];
    float line = -50.0f;
    bool pageAnnounced = false;  // "Page" has been sent since the reset
};

}  // namespace

TEST_F(Publication, FirstCycleAnnouncesPageAThenFillsPageBAndFlips) {
    const auto first = block(512);
    ASSERT_EQ(first.size(), 2u);
    EXPECT_EQ(first[0], std::make_pair(eqparam::kPage, 0.0f));
    EXPECT_EQ(first[1], std::make_pair(eqparam::kCurveB, 0.4f));  // -50 dB on -70..-20
    const std::vector<int> rest = runCycle();
    ASSERT_EQ(rest.size(), 96u);
    for (int k = 0; k < 96; ++k) EXPECT_EQ(rest[static_cast<std::size_t>(k)], eqparam::kCurveB + 1 + k);
    EXPECT_EQ(engine->getParameterNormalized(eqparam::kPage), 1.0f);
    EXPECT_EQ(engine->getParameterNormalized(eqparam::kLineB), 0.4f);
}

TEST_F(Publication, CyclesStartAboveSixHundredthsAndSendOnlyValuesAHundredthAway) {
    runCycle();  // page B = -50 everywhere, shown
    waitOutHoldOff();

    // 0.05 dB everywhere does not start a cycle.
    setCurve(-49.95f);
    for (int b = 0; b < 20; ++b) ASSERT_TRUE(block(512).empty());

    // 0.07 dB at one point does; page A has never been written, so all of it goes.
    setCurve(-50.0f);
    curve[10] = -49.93f;
    publisher.curveChanged();
    EXPECT_EQ(runCycle().size(), 97u);
    EXPECT_EQ(engine->getParameterNormalized(eqparam::kPage), 0.0f);
    waitOutHoldOff();

    // Against page A the move at point 20 starts the cycle; page B still
    // holds -50, so point 10 (0.07 away) and point 20 go, point 30 (0.005 away) does not.
    curve[20] = -49.93f;
    curve[30] = -49.995f;
    publisher.curveChanged();
    const std::vector<int> written = runCycle();
    EXPECT_EQ(written, (std::vector<int>{eqparam::kCurveB + 10, eqparam::kCurveB + 20}));
    EXPECT_EQ(engine->getParameterNormalized(eqparam::kPage), 1.0f);
    EXPECT_NEAR(engine->getParameterNormalized(eqparam::kCurveB + 20), (70.0f - 49.93f) / 50.0f, 1e-7);
}

TEST_F(Publication, HoldOffPausesTwentyMillisecondsAfterAFlip) {
    runCycle(100);
    setCurve(-40.0f);  // plenty to send
    int quietBlocks = 0;
    while (block(100).empty() && quietBlocks < 100) ++quietBlocks;
    // 882 frames: nine blocks of 100 count the hold-off down; the tenth sends.
    EXPECT_EQ(quietBlocks, 9);
}

TEST_F(Publication, BudgetIsFifteenHundredValuesASecondAndTwoPerBlock) {
    struct Case {
        int frames;
        double seconds;
    };
    for (const Case& c : {Case{16, 1.0}, Case{64, 1.0}, Case{4096, 3.0}}) {
        publisher.reset();
        int sent = 0;
        std::size_t most = 0;
        int blocks = static_cast<int>(c.seconds * 44100.0 / c.frames);
        for (int b = 0; b < blocks; ++b) {
            setCurve(b % 2 == 0 ? -30.0f : -60.0f);  // always something to send
            const auto values = block(c.frames);
            most = std::max(most, values.size());
            sent += static_cast<int>(values.size());
        }
        EXPECT_LE(sent, 1500.0 * c.seconds + 2) << c.frames;
        // The budget caps at two: reached at once from 64 frames (2.18 earned),
        // and at 16 frames (0.54 earned) after a hold-off has saved it up.
        EXPECT_EQ(most, 2u) << c.frames;
    }
}

TEST_F(Publication, MeterIsSentWhenItMovesByAHalfTenthOfADecibel) {
    publisher.publishRms(-30.0f, *engine);
    const std::size_t mark = host.mark();
    publisher.publishRms(-30.04f, *engine);
    EXPECT_TRUE(host.automations(&record, mark).empty());
    publisher.publishRms(-30.1f, *engine);
    const auto sent = host.automations(&record, mark);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].index, eqparam::kRms);
    EXPECT_EQ(sent[0].opt, (-30.1f + 90.0f) / 90.0f);
    // Measured from the value last sent, -30.1 dB.
    const std::size_t later = host.mark();
    publisher.publishRms(-30.14f, *engine);
    EXPECT_TRUE(host.automations(&record, later).empty());
    publisher.publishRms(-30.16f, *engine);
    EXPECT_EQ(host.automations(&record, later).size(), 1u);
}
