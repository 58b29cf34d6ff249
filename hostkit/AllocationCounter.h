// Counts heap allocations made by this test program while a guard is alive,
// and can make them fail on purpose, by standing in for the C library's
// malloc family (which operator new also goes through). Not available under
// AddressSanitizer or ThreadSanitizer, whose runtimes own malloc.
#pragma once

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define VELTRA_COUNTS_ALLOCATIONS 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define VELTRA_COUNTS_ALLOCATIONS 0
#endif
#endif
#ifndef VELTRA_COUNTS_ALLOCATIONS
#define VELTRA_COUNTS_ALLOCATIONS 1
#endif

// Allocations since the guard was made.
class AllocationCount {
public:
    AllocationCount();
    ~AllocationCount();
    AllocationCount(const AllocationCount&) = delete;
    AllocationCount& operator=(const AllocationCount&) = delete;
    long allocations() const;

private:
    long start;
};

// While the guard is alive, malloc, calloc and realloc on every thread return
// null, as on a system out of memory. Keep it around the one call under test.
class FailingAllocations {
public:
    FailingAllocations();
    ~FailingAllocations();
    FailingAllocations(const FailingAllocations&) = delete;
    FailingAllocations& operator=(const FailingAllocations&) = delete;
};
