// Allocation interceptor for the real-time tests: while a thread is armed,
// every heap allocation or release it makes is counted as a violation and
// the call stack of the first one is kept.
//
// Global operator new and delete are always replaced. Outside the
// AddressSanitizer build malloc, calloc, realloc, free and the aligned
// allocators are interposed too, which also catches C code and libraries
// that never go through operator new; under AddressSanitizer the sanitizer
// owns malloc, so only operator new is watched there.
//
// Two more uses of the same interception, each for the calling thread only:
// measuring the largest single allocation a call makes (malloc included in
// every build: under AddressSanitizer through the sanitizer's allocation
// hook), and making one of its operator new calls throw std::bad_alloc, as
// when memory runs out.
#pragma once

#include <cstddef>

namespace allocation_guard
{
bool watchesMalloc();

// Arms or disarms the calling thread.
void arm();
void disarm();

int violations();
void reset();

// Writes the call stack of the first violation to stderr.
void printFirstViolation();

struct ScopedArm
{
    ScopedArm() { arm(); }
    ~ScopedArm() { disarm(); }
};

// The largest single allocation (bytes asked for) the calling thread makes
// between the two calls.
void startMeasuring();
std::size_t stopMeasuring();

// The calling thread's operator new calls are counted from 0; call number
// n throws std::bad_alloc. stopFailing returns how many calls there were,
// so n beyond that means the failure was never reached. In between, the
// leak checker ignores what is allocated (libraries that are not
// exception-safe lose objects when an allocation fails).
void failAllocation (long n);
long stopFailing();
} // namespace allocation_guard
