// Counts heap allocations made by this test program while a guard is alive,
// by standing in for the C library's malloc family (which operator new also
// goes through). Not available under AddressSanitizer or ThreadSanitizer,
// whose runtimes own malloc.
#pragma once

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define VELTRA_COUNTS_ALLOCATIONS 0
#else
#define VELTRA_COUNTS_ALLOCATIONS 1
#endif

// Allocations since the guard was made.
class AllocationCount {
public:
    AllocationCount();
    ~AllocationCount();
    long allocations() const;

private:
    long start;
};
