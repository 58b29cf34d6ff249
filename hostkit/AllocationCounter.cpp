/*
 * Replaces malloc, calloc and realloc with versions that consult shared atomic counters, then
 * either forward to the C library's own allocator or return null. The guards raise a counter when
 * made and lower it when destroyed, so they can nest or overlap across threads. AllocationCount
 * remembers the running total at its start and reports the difference.
 */
#include "hostkit/AllocationCounter.h"

#include <atomic>
#include <cstddef>

namespace {
std::atomic<long> gAllocations{0};
std::atomic<int> gCounting{0};
std::atomic<int> gFailing{0};
}  // namespace

#if VELTRA_COUNTS_ALLOCATIONS
namespace {
// True when the allocation is to fail.
bool noteAllocation() {
    // A request that is about to fail is counted too, because counting comes before the failure
    // check.
    if (gCounting.load(std::memory_order_relaxed) > 0) gAllocations.fetch_add(1, std::memory_order_relaxed);
    return gFailing.load(std::memory_order_relaxed) > 0;
}
}  // namespace

extern "C" {
void* __libc_malloc(std::size_t);
void* __libc_calloc(std::size_t, std::size_t);
void* __libc_realloc(void*, std::size_t);
void __libc_free(void*);

void* malloc(std::size_t size) { return noteAllocation() ? nullptr : __libc_malloc(size); }
void* calloc(std::size_t count, std::size_t size) { return noteAllocation() ? nullptr : __libc_calloc(count, size); }
void* realloc(void* block, std::size_t size) { return noteAllocation() ? nullptr : __libc_realloc(block, size); }
void free(void* block) { __libc_free(block); }
}
#endif

AllocationCount::AllocationCount() : start(gAllocations.load()) { gCounting.fetch_add(1); }
AllocationCount::~AllocationCount() { gCounting.fetch_sub(1); }
long AllocationCount::allocations() const { return gAllocations.load() - start; }

FailingAllocations::FailingAllocations() { gFailing.fetch_add(1); }
FailingAllocations::~FailingAllocations() { gFailing.fetch_sub(1); }
