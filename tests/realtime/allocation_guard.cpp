/*
 * Replaces the global allocation functions so that tests can count heap use, measure the largest
 * request and make a chosen operator new call fail. Each allocating replacement first runs check
 * and measure, then passes the request to the underlying allocator: glibc's internal entry points,
 * or the sanitizer's malloc under AddressSanitizer. Arming, measuring and failing are switched per
 * thread, while the violation count and the first call stack are shared by the whole process.
 * Failures are injected in operator new only, never in the malloc family.
 */
#include "allocation_guard.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <execinfo.h>
#include <new>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
#define GUARD_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define GUARD_UNDER_ASAN 1
#endif
#endif
#ifndef GUARD_UNDER_ASAN
#define GUARD_UNDER_ASAN 0
#endif

#if GUARD_UNDER_ASAN
#include <sanitizer/lsan_interface.h>
extern "C" int __sanitizer_install_malloc_and_free_hooks (void (*malloc_hook) (const volatile void*, std::size_t),
                                                          void (*free_hook) (const volatile void*));
#endif

namespace
{
// The per-thread state is plain types with constant initial values, so touching it inside malloc
// runs no constructor.
thread_local bool tArmed = false;
std::atomic<int> gViolations { 0 };
void* gFrames[48];
int gNumFrames = 0;

thread_local bool tMeasuring = false;
thread_local std::size_t tLargest = 0;
thread_local long tFailAt = -1;
thread_local long tNewCalls = 0;

// Keeps a maximum, not a sum, so a request seen twice, by operator new and again by the
// sanitizer's hook, changes nothing.
void measure (std::size_t n) noexcept
{
    if (tMeasuring && n > tLargest)
        tLargest = n;
}

// True when this operator new call is the one to fail.
bool failNow() noexcept
{
    if (tFailAt < 0)
        return false;
    // Calls are counted only while a failure is set, and just one fails: with tFailAt 2, calls 0
    // and 1 pass, 2 fails and 3 onwards pass again.
    return tNewCalls++ == tFailAt;
}

#if GUARD_UNDER_ASAN
void sanitizerMallocHook (const volatile void*, std::size_t n)
{
    measure (n);
}
#endif

void check()
{
    if (! tArmed)
        return;
    tArmed = false; // what follows may not recurse into the check
    // fetch_add returns the old count, so only the thread that moves it from 0 to 1 writes the
    // stack. Later violations are counted without one.
    if (gViolations.fetch_add (1) == 0)
        gNumFrames = backtrace (gFrames, 48);
    tArmed = true;
}
} // namespace

namespace allocation_guard
{
bool watchesMalloc() { return GUARD_UNDER_ASAN == 0; }

void arm()
{
    static const bool primed = [] {
        // backtrace loads its unwinder on first use, which allocates.
        void* frames[4];
        backtrace (frames, 4);
        return true;
    }();
    (void) primed;
    tArmed = true;
}

void disarm() { tArmed = false; }
int violations() { return gViolations.load(); }

// Call it while no thread is armed, as gNumFrames is not atomic. The old frames stay in the array,
// but a length of 0 keeps them from being printed.
void reset()
{
    gViolations = 0;
    gNumFrames = 0;
}

void printFirstViolation()
{
    if (gNumFrames > 0)
        backtrace_symbols_fd (gFrames, gNumFrames, STDERR_FILENO);
}

void startMeasuring()
{
#if GUARD_UNDER_ASAN
    // Installed once and left in place; outside a measurement the hook does nothing because
    // tMeasuring is false.
    static const bool hooked = __sanitizer_install_malloc_and_free_hooks (sanitizerMallocHook, nullptr) != 0;
    (void) hooked;
#endif
    tLargest = 0;
    tMeasuring = true;
}

std::size_t stopMeasuring()
{
    tMeasuring = false;
    return tLargest;
}

// Pair each call with one stopFailing on the same thread: the leak checker's disable and enable
// calls nest and have to balance.
void failAllocation (long n)
{
#if GUARD_UNDER_ASAN
    // JUCE (its XML parser, a value tree's XML) and Rubber Band build some
    // objects with plain new: when a later allocation fails, what they
    // built so far is lost. That happens only on this path, in their code;
    // the leak checker is told to leave what the failing call allocates.
    __lsan_disable();
#endif
    tNewCalls = 0;
    tFailAt = n;
}

long stopFailing()
{
    tFailAt = -1;
#if GUARD_UNDER_ASAN
    __lsan_enable();
#endif
    return tNewCalls;
}
} // namespace allocation_guard

#if ! GUARD_UNDER_ASAN
extern "C"
{
// glibc's own entry points lead past the replacements below. Calling malloc from inside malloc
// here would recurse without end.
void* __libc_malloc (size_t);
void* __libc_calloc (size_t, size_t);
void* __libc_realloc (void*, size_t);
void* __libc_memalign (size_t, size_t);
void __libc_free (void*);

void* malloc (size_t n)
{
    check();
    measure (n);
    return __libc_malloc (n);
}

void* calloc (size_t count, size_t n)
{
    check();
    measure (count * n);
    return __libc_calloc (count, n);
}

void* realloc (void* p, size_t n)
{
    check();
    measure (n);
    return __libc_realloc (p, n);
}

void free (void* p)
{
    // Freeing null releases nothing, so it is no violation; guardedDelete keeps the same rule.
    if (p != nullptr)
        check();
    __libc_free (p);
}

void* memalign (size_t alignment, size_t n)
{
    check();
    measure (n);
    return __libc_memalign (alignment, n);
}

void* aligned_alloc (size_t alignment, size_t n)
{
    check();
    measure (n);
    return __libc_memalign (alignment, n);
}

int posix_memalign (void** out, size_t alignment, size_t n)
{
    check();
    measure (n);
    // A power of two shares no bit with the number below it: 64 & 63 is 0, but 48 & 47 is 32 and
    // is refused. An alignment of 0 already fails the size test.
    if (alignment < sizeof (void*) || (alignment & (alignment - 1)) != 0)
        return 22; // EINVAL
    void* p = __libc_memalign (alignment, n);
    if (p == nullptr)
        return 12; // ENOMEM
    *out = p;
    return 0;
}

void* valloc (size_t n)
{
    check();
    measure (n);
    return __libc_memalign ((size_t) sysconf (_SC_PAGESIZE), n);
}
}
// The operators below use these raw calls so that one new counts as one violation; going through
// the replaced malloc would count it twice.
#define GUARD_RAW_ALLOC(n) __libc_malloc (n)
#define GUARD_RAW_ALIGNED(a, n) __libc_memalign (a, n)
#define GUARD_RAW_FREE(p) __libc_free (p)
#else
#define GUARD_RAW_ALLOC(n) std::malloc (n)
// aligned_alloc wants a size that is a multiple of the alignment, so it is rounded up: 100 bytes
// at alignment 64 become 128.
#define GUARD_RAW_ALIGNED(a, n) std::aligned_alloc (a, ((n) + (a) - 1) / (a) * (a))
#define GUARD_RAW_FREE(p) std::free (p)
#endif

namespace
{
void* guardedNew (std::size_t n)
{
    check();
    measure (n);
    // Decided before any memory is taken, so the throw has nothing to release.
    if (failNow())
        throw std::bad_alloc();
    // Even new of 0 bytes must return a non-null pointer, which malloc (0) does not promise, hence
    // the 1.
    if (void* p = GUARD_RAW_ALLOC (n == 0 ? 1 : n))
        return p;
    throw std::bad_alloc();
}

void* guardedAlignedNew (std::size_t n, std::align_val_t a)
{
    check();
    measure (n);
    if (failNow())
        throw std::bad_alloc();
    if (void* p = GUARD_RAW_ALIGNED ((std::size_t) a, n == 0 ? (std::size_t) a : n))
        return p;
    throw std::bad_alloc();
}

// Serves every form of delete below, as the raw free also accepts aligned blocks.
void guardedDelete (void* p) noexcept
{
    if (p != nullptr)
        check();
    GUARD_RAW_FREE (p);
}
} // namespace

void* operator new (std::size_t n) { return guardedNew (n); }
void* operator new[] (std::size_t n) { return guardedNew (n); }
void* operator new (std::size_t n, const std::nothrow_t&) noexcept
{
    check();
    measure (n);
    // The nothrow forms share the same call counter but report the chosen failure as null instead
    // of throwing.
    return failNow() ? nullptr : GUARD_RAW_ALLOC (n == 0 ? 1 : n);
}
void* operator new[] (std::size_t n, const std::nothrow_t&) noexcept
{
    check();
    measure (n);
    return failNow() ? nullptr : GUARD_RAW_ALLOC (n == 0 ? 1 : n);
}
void* operator new (std::size_t n, std::align_val_t a) { return guardedAlignedNew (n, a); }
void* operator new[] (std::size_t n, std::align_val_t a) { return guardedAlignedNew (n, a); }
void operator delete (void* p) noexcept { guardedDelete (p); }
void operator delete[] (void* p) noexcept { guardedDelete (p); }
void operator delete (void* p, std::size_t) noexcept { guardedDelete (p); }
void operator delete[] (void* p, std::size_t) noexcept { guardedDelete (p); }
void operator delete (void* p, std::align_val_t) noexcept { guardedDelete (p); }
void operator delete[] (void* p, std::align_val_t) noexcept { guardedDelete (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept { guardedDelete (p); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept { guardedDelete (p); }
void operator delete (void* p, const std::nothrow_t&) noexcept { guardedDelete (p); }
void operator delete[] (void* p, const std::nothrow_t&) noexcept { guardedDelete (p); }
