// Allocation interceptor for the real-time tests: while a thread is armed,
// every heap allocation or release it makes is counted as a violation and
// the call stack of the first one is kept.
//
// Global operator new and delete are always replaced. Outside the
// AddressSanitizer build malloc, calloc, realloc, free and the aligned
// allocators are interposed too, which also catches C code and libraries
// that never go through operator new; under AddressSanitizer the sanitizer
// owns malloc, so only operator new is watched there.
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
} // namespace allocation_guard
