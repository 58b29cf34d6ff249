// The audio-thread operations allocate nothing, and a band map that cannot be
// allocated leaves an analyser that runs and reads the floor in every band.
//
// The program links the allocation counter, which stands in for malloc and
// friends; under AddressSanitizer or ThreadSanitizer, whose runtimes own
// malloc, the tests are skipped.
#include "AnalyserTestSupport.h"

#include <gtest/gtest.h>

#include "hostkit/AllocationCounter.h"

using namespace analyser_test;

// A macro: GTEST_SKIP only returns from the function it is written in.
#define SKIP_WITHOUT_COUNTING() \
    if (!VELTRA_COUNTS_ALLOCATIONS) GTEST_SKIP() << "malloc belongs to the sanitizer runtime"

TEST(AnalyserAllocation, ProcessClearAndRestartAllocateNothing) {
    SKIP_WITHOUT_COUNTING();
    auto a = makeAnalyzer(48000.0);
    const auto l = hostkit::gaussianNoise(40 * H, 1, 0.1);
    const auto r = hostkit::gaussianNoise(40 * H, 2, 0.1);

    AllocationCount count;
    for (int block : {1, 64, 5000}) {
        for (double acquisition : {1.0, 0.0}) {
            a->setAcquisitionTime(acquisition);
            feed(*a, l, r, block, 0, 10 * H);
            a->restartInfiniteAverage();
            a->clear();
        }
    }
    EXPECT_EQ(count.allocations(), 0);
}

TEST(AnalyserAllocation, FailedBandMapLeavesEveryBandAtTheFloor) {
    SKIP_WITHOUT_COUNTING();
    auto a = std::make_unique<SpectrumAnalyzer>();
    a->setAcquisitionTime(1.0);
    const auto l = hostkit::gaussianNoise(20 * H, 3, 0.1);
    const auto r = hostkit::gaussianNoise(20 * H, 4, 0.1);

    bool prepared = true;
    {
        FailingAllocations failing;
        prepared = a->prepare(44100.0);
    }
    EXPECT_FALSE(prepared);
    EXPECT_EQ(inside(*a).bandWeights.size(), 0u);
    for (std::int32_t start : inside(*a).bandStart) EXPECT_EQ(start, 0);

    feed(*a, l, r, 64);
    EXPECT_GT(inside(*a).framesSinceClear, 0);
    for (double level : bandLevelsOf(*a)) EXPECT_EQ(level, -140.0);
    EXPECT_NEAR(a->levels().overallLevel, 10.0 * std::log10(0.01), 0.5);  // the meter still works

    // The next successful prepare brings the bands back.
    EXPECT_TRUE(a->prepare(44100.0));
    EXPECT_EQ(inside(*a).bandWeights.size(), 4004u);
    feed(*a, l, r, 64);
    for (double level : bandLevelsOf(*a)) EXPECT_GT(level, -60.0);
}
