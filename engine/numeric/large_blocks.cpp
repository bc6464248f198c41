/*
 * Obtains float blocks from malloc or calloc and advises the kernel to use huge pages for the
 * whole pages inside the large ones. Reuse keeps a block that fits closely and otherwise frees it
 * before allocating anew.
 */
#include "large_blocks.h"

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>

namespace
{
// Smaller blocks gain nothing from huge pages.
constexpr size_t kHugeThreshold = size_t (4) << 20;

void advise_huge_pages (void* p, size_t bytes)
{
#ifdef MADV_HUGEPAGE
    if (p == nullptr || bytes < kHugeThreshold)
        return;
    const long pageSize = sysconf (_SC_PAGESIZE);
    if (pageSize <= 0)
        return;
    const uintptr_t page = static_cast<uintptr_t> (pageSize);
    // madvise needs a page-aligned start. Rounding the start up and the end down keeps the advice
    // inside the block: with 4096-byte pages, a block at address 4112 is advised from 8192.
    const uintptr_t start = (reinterpret_cast<uintptr_t> (p) + page - 1) & ~(page - 1);
    const uintptr_t end = (reinterpret_cast<uintptr_t> (p) + bytes) & ~(page - 1);
    if (end > start)
        madvise (reinterpret_cast<void*> (start), end - start, MADV_HUGEPAGE); // advice only; failure is harmless
#else
    (void) p;
    (void) bytes;
#endif
}
} // namespace

void large_block_advise (void* block, size_t bytes)
{
    advise_huge_pages (block, bytes);
}

float* large_alloc_floats (size_t count)
{
    // A count of zero still requests one float, so null can only mean a failed allocation.
    const size_t bytes = sizeof (float) * (count > 0 ? count : 1);
    void* p = std::malloc (bytes);
    advise_huge_pages (p, bytes);
    return static_cast<float*> (p);
}

float* large_calloc_floats (size_t count)
{
    const size_t n = count > 0 ? count : 1;
    void* p = std::calloc (n, sizeof (float));
    advise_huge_pages (p, n * sizeof (float));
    return static_cast<float*> (p);
}

float* large_reuse_floats (float* block, size_t count)
{
    if (block != nullptr)
    {
        const size_t bytes = sizeof (float) * (count > 0 ? count : 1);
        const size_t usable = malloc_usable_size (block);
        // A block kept from a longer sound would hold memory nobody uses.
        const size_t slack = bytes / 8 > (size_t (64) << 10) ? bytes / 8 : (size_t (64) << 10);
        // For a need of 1 MiB the slack is 128 KiB, so a usable size from 1 MiB to 1.125 MiB is
        // kept.
        if (usable >= bytes && usable - bytes <= slack)
            return block;
        std::free (block);
    }
    return large_alloc_floats (count);
}
