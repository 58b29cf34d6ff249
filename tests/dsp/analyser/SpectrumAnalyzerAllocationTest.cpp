// The audio-thread operations allocate nothing, and a band map that cannot be
// allocated leaves an analyser that runs and reads the floor in every band.
//
// This program replaces malloc and friends with counting versions that
// forward to glibc; under AddressSanitizer or ThreadSanitizer, whose runtimes
// own malloc, the tests are skipped.
#include "AnalyserTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define ANALYSER_COUNTS_ALLOCATIONS 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define ANALYSER_COUNTS_ALLOCATIONS 0
#endif
#endif
#ifndef ANALYSER_COUNTS_ALLOCATIONS
#define ANALYSER_COUNTS_ALLOCATIONS 1
#endif

namespace {
std::atomic<long> allocations{0};
std::atomic<bool> failAllocations{false};
}  // namespace

#if ANALYSER_COUNTS_ALLOCATIONS
extern "C" {
void* __libc_malloc(std::size_t);
void* __libc_calloc(std::size_t, std::size_t);
void* __libc_realloc(void*, std::size_t);
void __libc_free(void*);

void* malloc(std::size_t size) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    return failAllocations.load(std::memory_order_relaxed) ? nullptr : __libc_malloc(size);
}
void* calloc(std::size_t count, std::size_t size) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    return failAllocations.load(std::memory_order_relaxed) ? nullptr : __libc_calloc(count, size);
}
void* realloc(void* p, std::size_t size) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    return failAllocations.load(std::memory_order_relaxed) ? nullptr : __libc_realloc(p, size);
}
void free(void* p) { __libc_free(p); }
}
#endif

using namespace analyser_test;

// A macro: GTEST_SKIP only returns from the function it is written in.
#define SKIP_WITHOUT_COUNTING() \
    if (!ANALYSER_COUNTS_ALLOCATIONS) GTEST_SKIP() << "malloc belongs to the sanitizer runtime"

TEST(AnalyserAllocation, ProcessClearAndRestartAllocateNothing) {
    SKIP_WITHOUT_COUNTING();
    auto a = makeAnalyzer(48000.0);
    const auto l = noise(40 * H, 0.1, 1);
    const auto r = noise(40 * H, 0.1, 2);

    const long before = allocations.load();
    for (int block : {1, 64, 5000}) {
        for (double acquisition : {1.0, 0.0}) {
            a->acquisitionTime = acquisition;
            feed(*a, l, r, block, 0, 10 * H);
            a->restartInfiniteAverage();
            a->clear();
        }
    }
    const long during = allocations.load() - before;
    EXPECT_EQ(during, 0);
}

TEST(AnalyserAllocation, FailedBandMapLeavesEveryBandAtTheFloor) {
    SKIP_WITHOUT_COUNTING();
    auto a = std::make_unique<SpectrumAnalyzer>();
    a->acquisitionTime = 1.0;
    const auto l = noise(20 * H, 0.1, 3);
    const auto r = noise(20 * H, 0.1, 4);

    failAllocations = true;
    const bool prepared = a->prepare(44100.0);
    failAllocations = false;
    EXPECT_FALSE(prepared);
    EXPECT_EQ(a->bandWeights.size(), 0u);
    for (std::int32_t start : a->bandStart) EXPECT_EQ(start, 0);

    feed(*a, l, r, 64);
    EXPECT_GT(a->framesSinceClear, 0);
    for (double level : a->bandLevels) EXPECT_EQ(level, -140.0);
    EXPECT_NEAR(a->overallLevel, 10.0 * std::log10(0.01), 0.5);  // the meter still works

    // The next successful prepare brings the bands back.
    EXPECT_TRUE(a->prepare(44100.0));
    EXPECT_EQ(a->bandWeights.size(), 4004u);
    feed(*a, l, r, 64);
    for (double level : a->bandLevels) EXPECT_GT(level, -60.0);
}
