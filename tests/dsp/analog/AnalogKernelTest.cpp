// The Analog section's audio path on small synthetic tables: glides, reloads,
// crossfades across table jumps and selector changes, the one-warm-up budget,
// and the fast run-by-run processing against the plain frame-by-frame form.
#include "hostkit/AllocationCounter.h"
#include "AnalogTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

constexpr double kRate = 48000.0;
// Frames from one band update to the next. The tests count time in these: at 48000 Hz a 960-frame
// fade is 60 updates and a 64-frame call is 4.
constexpr int kInterval = 16;

// Bands that pass the signal unchanged, with `hmf` in the HMF slot.
std::array<SyntheticBand, kAnalogBandCount> withHmf(const SyntheticBand& hmf) {
    // The other bands keep the gain of 1 that realShapes() gives them, so what comes out of the
    // section is the HMF band's doing alone.
    std::array<SyntheticBand, kAnalogBandCount> shapes = realShapes();
    shapes[kAnalogHMF] = hmf;
    return shapes;
}

// Nine linear positions, two stages, gains from 1 to 2 across the knob and a
// jump of 0.5 at each flag.
SyntheticBand flaggedHmf(std::vector<int> flags) {
    // Nine positions make eight intervals, 0 to 7. A test can work out a stage's b0 by hand: 1 +
    // 0.125 * position + 0.25 * entry, plus 0.5 for each flag already crossed. Position 8 of entry
    // 1 without flags gives 2.25. A flag at 2 separates interval 1 from interval 2, so the right
    // end of interval 1 is still without the jump.
    SyntheticBand b = bandShape(21, 9, 2, PositionMapping::Linear);
    b.flaggedPositions = std::move(flags);
    b.positionStep = 0.125;
    b.entryStep = 0.25;
    b.jump = 0.5;
    return b;
}

// Moves the section on by `frames` and throws the output away; the tests then look at band state.
// The chunk length matters, because the warm-up budget is given out per call: the default makes
// each update a call of its own, while 64 puts four updates under one budget.
void processSilence(AnalogSection& section, int frames, int chunk = kInterval) {
    std::vector<float> left(static_cast<std::size_t>(frames)), right(static_cast<std::size_t>(frames));
    processInChunks(section, left, right, chunk);
}

// Follows the glide update by update with the same recurrence in the test and asks for exact
// equality. Without flags no switch can interrupt the glide.
TEST(AnalogKernel, GlideSettlesExactlyOnTarget) {
    const SyntheticTables tables(withHmf(flaggedHmf({})));
    AnalogSettings settings;
    settings.hmfSelector = 2;
    settings.hmfPosition = 0.0;
    auto section = makeSection(tables, kRate, settings);
    ASSERT_TRUE(section);
    settings.hmfPosition = 1.0;
    section->applySettings(settings);

    // The part of the distance that is left after one update: exp(-16 / 960), about 0.983, for a
    // time constant of 20 ms.
    const double smoothing = std::exp(-kInterval / (0.02 * kRate));
    double expected = 0.0;
    int updates = 0;
    const AnalogBandModel& band = section->band(kAnalogHMF);
    // The limit of 5000 updates ends the loop if the glide never lands; about 1244 are needed.
    while (inside(band).currentPosition != 1.0 && updates < 5000) {
        processSilence(*section, kInterval);
        ++updates;
        // The order of operations matters here. The comparison below is exact, and an
        // algebraically equal form such as a weighted sum could round differently in the last bit.
        const double next = 1.0 + smoothing * (expected - 1.0);
        // An exponential approach does not reach its target by itself within a useful time, so a
        // remaining distance under 1e-9 is replaced by the target. The next assertions check both
        // sides: not at the target before that update, exactly at it from then on.
        const bool snaps = std::fabs(next - 1.0) < 1e-9;
        expected = snaps ? 1.0 : next;
        ASSERT_EQ(inside(band).currentPosition, expected) << "update " << updates;
        if (!snaps) {
            ASSERT_NE(inside(band).currentPosition, 1.0);
        }
    }
    EXPECT_EQ(inside(band).currentPosition, 1.0);
    // 1e-9 of a unit step with a 20 ms time constant: about 20.7 time constants.
    EXPECT_NEAR(updates * kInterval / kRate, 0.02 * std::log(1e9), 0.001);
    // The band now sits on the right end of the last interval.
    EXPECT_EQ(band.activeCascade().loadedInterval(), 7);
    // Position 8 of entry 1, which selector 2 loads: 1 + 1 + 0.25 = 2.25. Exact equality works
    // because these steps are binary fractions.
    EXPECT_EQ(band.activeCascade().stage(0).coefficients.b0, 1.0 + 0.125 * 8 + 0.25);
}

// With settled settings, updates must not recompute coefficients to slightly different values. The
// stages really filter here, so noise changes their states while the coefficients have to stay as
// they were.
TEST(AnalogKernel, AtRestCoefficientsStayBitIdentical) {
    SyntheticBand hmf = flaggedHmf({3});
    hmf.pole = 0.8;
    hmf.filterStages = true;
    const SyntheticTables tables(withHmf(hmf));
    AnalogSettings settings;
    settings.hmfSelector = 3;
    settings.hmfPosition = 0.4;
    settings.hpSelector = 2;
    auto section = makeSection(tables, kRate, settings);
    ASSERT_TRUE(section);

    std::vector<AnalogCascade> before;
    // Copies of the cascades, not references, since the section goes on changing its own during
    // the run.
    for (int b = 0; b < kAnalogBandCount; ++b) before.push_back(inside(section->band(b)).active);
    std::vector<float> left = hostkit::uniformNoise(4000, 5, 0.5f), right = hostkit::uniformNoise(4000, 6, 0.5f);
    // 37 is no multiple of 16, so updates fall at varying places within the calls.
    processInChunks(*section, left, right, 37);
    for (int b = 0; b < kAnalogBandCount; ++b) {
        const AnalogCascade& now = inside(section->band(b)).active;
        EXPECT_EQ(inside(now).selector, inside(before[b]).selector);
        EXPECT_EQ(inside(now).interval, inside(before[b]).interval);
        for (int s = 0; s < inside(now).stageCount; ++s)
            EXPECT_TRUE(sameBits(&inside(now).stages[s].coefficients, &inside(before[b]).stages[s].coefficients,
                                 sizeof(BiquadCoefficients)))
                << "band " << b << " stage " << s;
        EXPECT_FALSE(section->band(b).isFading());
    }
}

// A band whose flag array holds zeros has to follow the knob by reloading coefficients alone; a
// crossfade is left to selector changes, which the last part checks.
TEST(AnalogKernel, KnobMovesWithoutFlagsNeverCrossfade) {
    std::array<SyntheticBand, kAnalogBandCount> shapes = realShapes();
    shapes[kAnalogHF].positionStep = 1.0 / 128;  // HF: 129 positions, a flag array of zeros
    const SyntheticTables tables(shapes);
    AnalogSettings settings;
    settings.hfSelector = 3;
    settings.hfPosition = 0.0;
    auto section = makeSection(tables, kRate, settings);
    ASSERT_TRUE(section);
    const AnalogBandModel& hf = section->band(kAnalogHF);
    for (double target : {1.0, 0.2, 0.75, 0.0}) {
        settings.hfPosition = target;
        section->applySettings(settings);
        // 150 updates are 2400 frames, or 50 ms. That is 2.5 time constants, so each new target
        // arrives while the glide to the last one is still under way, and the knob also turns
        // round in mid-glide.
        for (int i = 0; i < 150; ++i) {
            processSilence(*section, kInterval);
            ASSERT_FALSE(hf.isFading()) << target;
            // The loaded interval may not lag behind the glide: after each update it is the one
            // that the current position falls in.
            ASSERT_EQ(hf.activeCascade().loadedInterval(), hf.tablePosition(inside(hf).currentPosition).interval);
        }
    }
    settings.hfSelector = 4;
    section->applySettings(settings);
    // The first update after the change starts the warm-up. The old entry stays active until the
    // new cascade has run for warmUpUpdates() more updates, and then the fade begins.
    processSilence(*section, kInterval);
    EXPECT_TRUE(hf.isWarmingUp());
    processSilence(*section, warmUpUpdates() * kInterval);
    EXPECT_TRUE(hf.isFading());
    // A selector change fades over 960 frames, 20 ms at this rate; a jump at a flag takes 480.
    EXPECT_EQ(inside(hf).fadeLength, 960);
    EXPECT_EQ(hf.activeCascade().selectedEntry(), 5);
}

// The knob glides over two neighbouring flags. It passes position 2 at about update 18 and
// position 3 at about update 29, so the second switch comes due before the first has finished and
// must be held, as a band has one outgoing cascade to fade from.
TEST(AnalogKernel, FlaggedSweepCrossfadesThenHoldsAtTheNextFlag) {
    const SyntheticTables tables(withHmf(flaggedHmf({2, 3})));
    AnalogSettings settings;
    settings.hmfSelector = 2;
    settings.hmfPosition = 0.0;
    auto section = makeSection(tables, kRate, settings);
    ASSERT_TRUE(section);
    settings.hmfPosition = 1.0;
    section->applySettings(settings);

    const AnalogBandModel& band = section->band(kAnalogHMF);
    std::vector<int> fadeStarts;
    std::vector<int> intervalsAtStart;
    bool heldWhileFading = false;
    for (int chunk = 0; chunk < 2000; ++chunk) {
        const bool wasFading = band.isFading();
        const int countBefore = inside(band).fadeCount;
        processSilence(*section, kInterval);
        // A fade that starts on the first frame of a chunk has counted 16 frames when the chunk
        // ends, and 32, 48 and so on after that, so each start is seen once. The second condition
        // leaves out a fade that was already there with its count at 0.
        const bool started = inside(band).fadeCount == kInterval && !(wasFading && countBefore == 0);
        if (started) {
            fadeStarts.push_back(chunk);
            intervalsAtStart.push_back(band.activeCascade().loadedInterval());
            EXPECT_EQ(inside(band).fadeLength, 480);
        }
        if (band.isFading() && inside(band).pending) {
            heldWhileFading = true;
            // Parked at the edge of the interval it switched into.
            EXPECT_EQ(band.activeCascade().loadedInterval(), 2);
            // Position 3 of entry 1 with the first jump but without the second: 1 + 0.375 + 0.25 +
            // 0.5 = 2.125. Taking the coefficients from beyond the flag here would make the second
            // jump audible as a step.
            EXPECT_EQ(band.activeCascade().stage(0).coefficients.b0, 1.0 + 0.125 * 3 + 0.25 + 0.5);
        }
        if (band.isFading()) {
            // The first fade leaves interval 1. The second leaves interval 2, where the band was
            // parked, and not an interval the glide has passed since.
            EXPECT_EQ(inside(band).outgoing.loadedInterval(), fadeStarts.size() == 1 ? 1 : 2);
        }
    }
    ASSERT_EQ(fadeStarts.size(), 2u);
    EXPECT_TRUE(heldWhileFading);
    EXPECT_EQ(intervalsAtStart[0], 2);
    // A lower bound, because the position keeps gliding while the switch is held, and the new
    // cascade starts from where the knob is by then.
    EXPECT_GE(intervalsAtStart[1], 3);
    // The held switch starts at the first update after the 480-frame fade,
    // and its crossfade once its warm-up has caught up.
    EXPECT_EQ(fadeStarts[1] - fadeStarts[0], 480 / kInterval + warmUpUpdates());
    EXPECT_EQ(inside(band).currentPosition, 1.0);
    EXPECT_EQ(band.activeCascade().loadedInterval(), 7);
}

TEST(AnalogKernel, SelectorChangeDuringFadeWaitsForItsEnd) {
    const SyntheticTables tables(withHmf(flaggedHmf({})));
    AnalogSettings settings;
    settings.hmfSelector = 2;
    auto section = makeSection(tables, kRate, settings);
    ASSERT_TRUE(section);
    const AnalogBandModel& band = section->band(kAnalogHMF);

    settings.hmfSelector = 3;
    section->applySettings(settings);
    // One update starts the warm-up and warmUpUpdates() more finish it. The fade starts with the
    // first frame of the last update, so 16 of its frames are done here.
    processSilence(*section, kInterval + warmUpUpdates() * kInterval);
    ASSERT_TRUE(band.isFading());
    ASSERT_EQ(band.activeCascade().selectedEntry(), 3);
    processSilence(*section, 10 * kInterval);
    settings.hmfSelector = 4;
    section->applySettings(settings);
    // 960 frames of fade, 16 of them per update: the next switch starts at
    // the fade's frame 960 and crossfades once its warm-up has caught up.
    processSilence(*section, 960 - 11 * kInterval);
    EXPECT_EQ(band.activeCascade().selectedEntry(), 3);
    EXPECT_FALSE(band.isFading());
    EXPECT_FALSE(band.isWarmingUp());
    // An update runs on the first frame of its interval, so a single frame is enough to start the
    // waiting switch.
    processSilence(*section, 1);
    EXPECT_TRUE(band.isWarmingUp());
    EXPECT_EQ(inside(band).incoming.selectedEntry(), 5);
    EXPECT_EQ(band.activeCascade().selectedEntry(), 3);
    // Ends on the first frame of the update that has caught up, so the new fade has counted one
    // frame.
    processSilence(*section, warmUpUpdates() * kInterval);
    EXPECT_TRUE(band.isFading());
    EXPECT_FALSE(band.isWarmingUp());
    EXPECT_EQ(band.activeCascade().selectedEntry(), 5);
    EXPECT_EQ(inside(band).outgoing.selectedEntry(), 3);
    EXPECT_EQ(inside(band).fadeLength, 960);
    EXPECT_EQ(inside(band).fadeCount, 1);
}

TEST(AnalogKernel, OneWarmUpAtATimeEarlierBandFirst) {
    const SyntheticTables tables(realShapes());
    auto section = makeSection(tables, kRate);
    ASSERT_TRUE(section);
    AnalogSettings settings;
    settings.lfSelector = 3;
    settings.lmfSelector = 4;
    settings.hmfSelector = 5;
    section->applySettings(settings);

    // HMF, first in the chain, starts warming up in the first call; the
    // others wait until its crossfade has started, then take their turns in
    // chain order, each in the first call after the previous one caught up.
    const int order[] = {kAnalogHMF, kAnalogLMF, kAnalogLF};
    // The first call after which a band was seen warming up or fading; -1 until then.
    int starts[3] = {-1, -1, -1};
    int fades[3] = {-1, -1, -1};
    for (int call = 0; call < 100; ++call) {
        processSilence(*section, 64, 64);
        int warmingBands = 0;
        for (int i = 0; i < 3; ++i) {
            const AnalogBandModel& band = section->band(order[i]);
            warmingBands += band.isWarmingUp();
            if (band.isWarmingUp() && starts[i] < 0) starts[i] = call;
            if (band.isFading() && fades[i] < 0) fades[i] = call;
        }
        ASSERT_LE(warmingBands, 1) << call;
        // Asked between calls, this is what the next call may start: nothing while a band is
        // warming up, otherwise one warm-up.
        EXPECT_EQ(section->warmUpBudgetForCall(), warmingBands > 0 ? 0 : 1);
    }
    // A warm-up takes warmUpUpdates() updates after the one that starts it,
    // four updates to a call.
    const int callsToCatchUp = warmUpUpdates() / 4;
    EXPECT_EQ(starts[0], 0);
    EXPECT_EQ(fades[0], callsToCatchUp);
    // HMF was still warming up when this call began, so the call had no budget even though HMF
    // caught up in its first update. LMF has to wait for the next call.
    EXPECT_EQ(starts[1], fades[0] + 1);
    EXPECT_EQ(fades[1], starts[1] + callsToCatchUp);
    EXPECT_EQ(starts[2], fades[1] + 1);
    EXPECT_EQ(fades[2], starts[2] + callsToCatchUp);

    // Calls of one frame: each has its own budget, so the next warm-up starts
    // at the first update in a call after the last one caught up.
    ASSERT_FALSE(section->band(kAnalogLF).isFading());
    settings.lfSelector = 5;
    settings.hmfSelector = 2;
    section->applySettings(settings);
    processSilence(*section, 1, 1);
    EXPECT_TRUE(section->band(kAnalogHMF).isWarmingUp());
    EXPECT_FALSE(section->band(kAnalogLF).isWarmingUp());
    processSilence(*section, warmUpUpdates() * kInterval, 1);
    EXPECT_TRUE(section->band(kAnalogHMF).isFading());  // caught up at this update; LF's turn comes next
    EXPECT_FALSE(section->band(kAnalogLF).isWarmingUp());
    // The call in which HMF caught up began without budget. The 15 calls after it have one but
    // contain no update, so LF starts at the next update.
    processSilence(*section, kInterval, 1);
    EXPECT_TRUE(section->band(kAnalogLF).isWarmingUp());
}

TEST(AnalogKernel, FlaggedMovesShareTheWarmUpBudget) {
    std::array<SyntheticBand, kAnalogBandCount> shapes = withHmf(flaggedHmf({2}));
    // The same shape, flag and knob movement in both bands make their glides identical, so the
    // budget alone decides which one goes first.
    shapes[kAnalogLMF] = flaggedHmf({2});
    const SyntheticTables tables(shapes);
    AnalogSettings settings;
    settings.hmfSelector = settings.lmfSelector = 2;
    settings.hmfPosition = settings.lmfPosition = 0.0;
    auto section = makeSection(tables, kRate, settings);
    ASSERT_TRUE(section);
    settings.hmfPosition = settings.lmfPosition = 1.0;
    section->applySettings(settings);

    const AnalogBandModel& hmf = section->band(kAnalogHMF);
    const AnalogBandModel& lmf = section->band(kAnalogLMF);
    int call = 0;
    while (!hmf.isWarmingUp() && call < 100) {
        processSilence(*section, 64, 64);
        ++call;
    }
    ASSERT_TRUE(hmf.isWarmingUp());
    // Both glides crossed the flag at the same update; LMF is parked on the
    // right end of interval 1 and waits until HMF's warm-up has caught up.
    const double parked = 1.0 + 0.125 * 2 + 0.25;
    // Position 2 of entry 1, before the jump: 1 + 0.25 + 0.25 = 1.5.
    while (hmf.isWarmingUp() && call < 200) {
        EXPECT_FALSE(lmf.isWarmingUp());
        EXPECT_TRUE(inside(lmf).pending);
        EXPECT_EQ(lmf.activeCascade().loadedInterval(), 1);
        EXPECT_EQ(lmf.activeCascade().stage(0).coefficients.b0, parked);
        processSilence(*section, 64, 64);
        ++call;
    }
    ASSERT_TRUE(hmf.isFading());
    EXPECT_TRUE(inside(lmf).pending);
    // Its own warm-up starts in the next call; the band stays parked until
    // that has caught up too.
    processSilence(*section, 64, 64);
    EXPECT_TRUE(lmf.isWarmingUp());
    EXPECT_FALSE(inside(lmf).pending);
    // Starting the warm-up clears `pending`, but the parked cascade is still the one heard until
    // the new one has caught up.
    EXPECT_EQ(lmf.activeCascade().stage(0).coefficients.b0, parked);
    processSilence(*section, warmUpUpdates() * kInterval, 64);
    EXPECT_TRUE(lmf.isFading());
    // Waiting costs LMF no ground: its glide went on while it was parked, so it fades into the
    // interval that HMF has reached meanwhile.
    EXPECT_EQ(lmf.activeCascade().loadedInterval(), hmf.activeCascade().loadedInterval());
}

TEST(AnalogKernel, CrossfadeWeightsAreFrameExact) {
    // Pure gains: entry 1 gives 1.75 at the middle of the knob, entry 3 2.25.
    SyntheticBand hmf = bandShape(21, 3, 2, PositionMapping::ArcCosine);
    hmf.positionStep = 0.5;
    hmf.entryStep = 0.25;
    const SyntheticTables tables(withHmf(hmf));
    AnalogSettings settings;
    settings.hmfSelector = 2;
    auto section = makeSection(tables, kRate, settings);
    ASSERT_TRUE(section);
    // Whole intervals, so the first frame of the measured buffer runs the update that starts the
    // warm-up, and frame `wait` is the fade's frame 0.
    processSilence(*section, 5 * kInterval);  // the next frame runs an update

    settings.hmfSelector = 3;
    section->applySettings(settings);
    // The outgoing entry alone while the new cascade warms up, then the
    // crossfade from the update at which it has caught up.
    const int wait = warmUpUpdates() * kInterval;
    const int length = 960;
    // With constant input of 1 and -1 the output is the band's gain itself, and the opposite signs
    // would show one channel leaking into the other.
    std::vector<float> left(wait + length + 40, 1.0f), right(wait + length + 40, -1.0f);
    processInChunks(*section, left, right, 64);

    const double outgoing = 1.75, incoming = 2.25;
    for (int i = 0; i < wait; ++i) ASSERT_EQ(left[i], 1.75f) << i;
    const float* fade = left.data() + wait;
    EXPECT_EQ(fade[0], 1.75f);
    EXPECT_EQ(fade[length], 2.25f);
    EXPECT_EQ(right[wait + length + 39], -2.25f);
    for (int i = 0; i <= length + 39; ++i) {
        const double t = i < length ? static_cast<double>(i) / length : 1.0;
        // Computed in double and rounded once to float, to match the output exactly. Frame 480 has
        // t = 0.5 and gives 2.0.
        const float expected = static_cast<float>((1.0 - t) * outgoing + t * incoming);
        ASSERT_EQ(fade[i], expected) << i;
        ASSERT_EQ(right[wait + i], -expected) << i;
    }
    // The weight runs from 0 at frame 0 to 959/960 at the last frame of the fade, so that frame is
    // still 0.5/960 short of 2.25. A ramp that divided by length - 1 would fail here.
    EXPECT_NE(fade[length - 1], fade[length]);
    EXPECT_EQ(fade[length - 1], static_cast<float>(outgoing / length + incoming * (length - 1) / length));
}

// Two equal sections get the same noise, except that one has NaN or an infinity where the other
// has zero. Since the bands filter, a bad value that got into a state would spoil what follows
// too, so the whole output is compared.
TEST(AnalogKernel, NonFiniteInputActsAsZero) {
    std::array<SyntheticBand, kAnalogBandCount> shapes = realShapes();
    for (SyntheticBand& b : shapes) b.pole = 0.9, b.filterStages = true;
    const SyntheticTables tables(shapes);
    AnalogSettings settings;
    settings.hmfSelector = 4;
    settings.hpSelector = 3;
    auto clean = makeSection(tables, kRate, settings);
    auto dirty = makeSection(tables, kRate, settings);
    ASSERT_TRUE(clean && dirty);

    std::vector<float> left = hostkit::uniformNoise(2000, 7, 0.5f), right = hostkit::uniformNoise(2000, 8, 0.5f);
    std::vector<float> dirtyLeft = left, dirtyRight = right;
    const float bad[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                         -std::numeric_limits<float>::infinity()};
    for (int i = 0; i < 30; ++i) {
        // From 17 to 1786 in steps of 61, which is no multiple of 16 or 64, so the bad values meet
        // different places in updates and calls. Channels alternate with i, and both receive all
        // three kinds.
        const std::size_t at = static_cast<std::size_t>(17 + 61 * i);
        std::vector<float>& cleanChannel = i % 2 ? right : left;
        std::vector<float>& dirtyChannel = i % 2 ? dirtyRight : dirtyLeft;
        cleanChannel[at] = 0.0f;
        dirtyChannel[at] = bad[i % 3];
    }
    processInChunks(*clean, left, right, 64);
    processInChunks(*dirty, dirtyLeft, dirtyRight, 64);
    EXPECT_TRUE(sameBits(left.data(), dirtyLeft.data(), left.size() * sizeof(float)));
    EXPECT_TRUE(sameBits(right.data(), dirtyRight.data(), right.size() * sizeof(float)));
}

// The plain form of AnalogSection::process: every frame through every band in
// chain order with processFrame, the call's warm-up budget as the section gives it.
void processFrameByFrame(AnalogSection& section, float* left, float* right, int frames) {
    // Taken once per call and shared by its frames and bands, like the budget of process(). Asking
    // again for each frame could let a warm-up start earlier than in the section.
    int warmUpBudget = section.warmUpBudgetForCall();
    for (int i = 0; i < frames; ++i) {
        // Samples stay in double from the first band to the last and are rounded to float once at
        // the end; rounding between bands would break the bit-for-bit match.
        double frame[2] = {std::isfinite(left[i]) ? double(left[i]) : 0.0,
                           std::isfinite(right[i]) ? double(right[i]) : 0.0};
        for (int b = 0; b < kAnalogBandCount; ++b) section.band(b).processFrame(frame, 2, warmUpBudget);
        left[i] = static_cast<float>(frame[0]);
        right[i] = static_cast<float>(frame[1]);
    }
}

// Drives two equal sections through one random walk of settings, resets and call lengths, one with
// process() and one frame by frame, and requires identical bits in the output and equal band
// states at the end.
TEST(AnalogKernel, RunsMatchFrameByFrameProcessing) {
    std::array<SyntheticBand, kAnalogBandCount> shapes = realShapes();
    for (SyntheticBand& b : shapes) {
        b.pole = 0.97;
        b.filterStages = true;
        b.entryStep = 0.05;
        // A band with a single position has no knob range, and dividing by positions - 1 would
        // divide by zero.
        b.positionStep = b.positions > 1 ? 1.0 / (b.positions - 1) : 0.0;
        b.jump = 0.3;
    }
    // Neighbouring flags such as 20 and 21, or 33 to 35, let a glide reach the next flag while the
    // switch for the last one is still running, which produces held moves.
    shapes[kAnalogHMF].flaggedPositions = {10, 20, 21, 32, 50};
    shapes[kAnalogLMF].flaggedPositions = {5, 40};
    shapes[kAnalogLF].flaggedPositions = {16, 33, 34, 35};
    const SyntheticTables tables(shapes);
    auto fast = makeSection(tables, 44100.0);
    auto plain = makeSection(tables, 44100.0);
    ASSERT_TRUE(fast && plain);

    std::mt19937 rng(11);
    std::uniform_int_distribution<int> chunkSize(1, 64);
    // Reaches a little beyond 0 and 1, so positions outside the knob's range are compared too.
    std::uniform_real_distribution<double> knob(-0.1, 1.1);
    std::vector<float> left = hostkit::uniformNoise(60000, 12, 0.5f), right = hostkit::uniformNoise(60000, 13, 0.5f);
    left[1234] = std::numeric_limits<float>::quiet_NaN();
    right[40000] = -std::numeric_limits<float>::infinity();
    // Copied after the bad samples were put in, so both forms have to deal with them. Each works
    // in place on its own buffers.
    std::vector<float> plainLeft = left, plainRight = right;

    AnalogSettings settings;
    int at = 0;
    int heldCalls = 0, fadingCalls = 0, warmingCalls = 0;
    while (at < static_cast<int>(left.size())) {
        if (rng() % 6 == 0) {
            switch (rng() % 6) {
                case 0: settings.hpSelector = static_cast<int>(rng() % 7); break;
                case 1: settings.lpSelector = static_cast<int>(rng() % 7); break;
                case 2: settings.hfSelector = static_cast<int>(rng() % 7), settings.hfPosition = knob(rng); break;
                case 3:
                    settings.hmfSelector = static_cast<int>(rng() % 12);
                    settings.hmfVariant = rng() % 2;
                    settings.hmfPosition = knob(rng);
                    break;
                case 4: settings.lmfSelector = static_cast<int>(rng() % 12), settings.lmfPosition = knob(rng); break;
                default: settings.lfSelector = static_cast<int>(rng() % 7), settings.lfPosition = knob(rng); break;
            }
            fast->applySettings(settings);
            plain->applySettings(settings);
        }
        if (rng() % 500 == 0) {
            fast->reset();
            plain->reset();
        }
        const int n = std::min(chunkSize(rng), static_cast<int>(left.size()) - at);
        float* channels[2] = {left.data() + at, right.data() + at};
        fast->process(channels, 2, n);
        processFrameByFrame(*plain, plainLeft.data() + at, plainRight.data() + at, n);
        at += n;
        for (int b = 0; b < kAnalogBandCount; ++b) {
            // Sampled after each call, to prove that the walk reached these states; otherwise the
            // comparison could pass without having tested them.
            heldCalls += inside(fast->band(b)).pending;
            fadingCalls += fast->band(b).isFading();
            warmingCalls += fast->band(b).isWarmingUp();
        }
    }
    // The random walk went through held moves and crossfades, not just glides.
    EXPECT_GT(heldCalls, 0);
    EXPECT_GT(fadingCalls, 0);
    EXPECT_GT(warmingCalls, 0);
    for (std::size_t i = 0; i < left.size(); ++i) {
        // Compares bit patterns, because == would accept -0 for +0.
        ASSERT_EQ(std::bit_cast<std::uint32_t>(left[i]), std::bit_cast<std::uint32_t>(plainLeft[i])) << i;
        ASSERT_EQ(std::bit_cast<std::uint32_t>(right[i]), std::bit_cast<std::uint32_t>(plainRight[i])) << i;
    }
    int switches = 0;
    for (int b = 0; b < kAnalogBandCount; ++b) {
        // Equal output does not prove equal state: a difference in a band might not have been
        // heard yet.
        EXPECT_TRUE(sameBandState(fast->band(b), plain->band(b))) << b;
        switches += fast->band(b).activeCascade().selectedEntry() != 0;
    }
    EXPECT_GT(switches, 0);
}

TEST(AnalogKernel, ProcessingAndWarmUpsAllocateNothing) {
    if (!VELTRA_COUNTS_ALLOCATIONS) GTEST_SKIP() << "malloc belongs to the sanitizer here";
    const SyntheticTables tables(withHmf(flaggedHmf({2, 5})));
    auto section = makeSection(tables, kRate);
    ASSERT_TRUE(section);
    std::vector<float> left = hostkit::uniformNoise(64, 14, 0.5f), right = hostkit::uniformNoise(64, 15, 0.5f);
    float* channels[2] = {left.data(), right.data()};
    // Counting starts here, after the tables, the section and the buffers have been allocated.
    // Anything added to the loop below must not allocate either, or the test fails for the wrong
    // reason.
    AllocationCount count;
    AnalogSettings settings;
    for (int i = 0; i < 400; ++i) {
        // Each 40 calls are 2560 frames, or 160 updates. A new HMF selector, a knob sent to its
        // other end across both flags and a new HP selector bring glides, warm-ups and fades into
        // the count.
        if (i % 40 == 0) {
            settings.hmfSelector = 2 + (i / 40) % 5;
            settings.hmfPosition = (i / 40) % 2 ? 1.0 : 0.0;
            settings.hpSelector = 1 + (i / 40) % 6;
            section->applySettings(settings);
        }
        // 200 is a multiple of 40, so this reset comes directly after new settings, before a frame
        // has been processed with them.
        if (i == 200) section->reset();
        section->process(channels, 2, 64);
    }
    EXPECT_EQ(count.allocations(), 0);
}

}  // namespace
