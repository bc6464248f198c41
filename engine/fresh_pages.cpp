#include "fresh_pages.h"

#include "compute_options.h"
#include "worker_pool.h"

#include <cstdint>
#include <cstdlib>

namespace
{
// One task's stretch: one huge page, cut at huge-page boundaries, so that no
// two threads ever fault the same huge page.
constexpr uintptr_t kStretchBytes = uintptr_t (2) << 20;
constexpr uintptr_t kPageBytes = 4096;

struct Stretch
{
    float* data;
    size_t count;
};

// Calls f(start, count) for every stretch of a block.
template <typename F>
void for_each_stretch (const FreshBlock& block, F&& f)
{
    if (block.data == nullptr)
        return;
    size_t at = 0;
    while (at < block.count)
    {
        const uintptr_t address = reinterpret_cast<uintptr_t> (block.data + at);
        const size_t toBoundary = static_cast<size_t> ((address / kStretchBytes + 1) * kStretchBytes - address) / sizeof (float);
        const size_t count = toBoundary < block.count - at ? toBoundary : block.count - at;
        f (block.data + at, count);
        at += count;
    }
}
} // namespace

void fault_in_blocks (const FreshBlock* blocks, int numBlocks, const ComputeOptions* options,
                      const std::atomic<uint8_t>* cancel)
{
    size_t numStretches = 0;
    for (int b = 0; b < numBlocks; ++b)
        for_each_stretch (blocks[b], [&numStretches] (float*, size_t) { ++numStretches; });
    // Without memory for the list the pages are simply faulted in later, by
    // whoever writes them first.
    auto* stretches = static_cast<Stretch*> (std::malloc (sizeof (Stretch) * (numStretches > 0 ? numStretches : 1)));
    if (numStretches == 0 || stretches == nullptr)
    {
        std::free (stretches);
        return;
    }
    size_t n = 0;
    for (int b = 0; b < numBlocks; ++b)
        for_each_stretch (blocks[b], [stretches, &n] (float* start, size_t count) { stretches[n++] = { start, count }; });

    int threads = options != nullptr && options->numThreads > 0 ? options->numThreads : worker_pool_default_threads();
    if (static_cast<size_t> (threads) > numStretches)
        threads = static_cast<int> (numStretches);
    WorkerPool* pool = threads > 1 ? worker_pool_create (threads) : nullptr;
    // The first float of the stretch and the first of every page after it:
    // one write into each page the stretch covers, none outside it.
    auto touch = [stretches, cancel] (int task, int) {
        if (cancel != nullptr && cancel->load (std::memory_order_relaxed) == 1)
            return;
        const Stretch& s = stretches[task];
        s.data[0] = 0.0f;
        const uintptr_t end = reinterpret_cast<uintptr_t> (s.data + s.count);
        for (uintptr_t page = (reinterpret_cast<uintptr_t> (s.data) / kPageBytes + 1) * kPageBytes; page < end;
             page += kPageBytes)
            *reinterpret_cast<float*> (page) = 0.0f;
    };
    worker_pool_for (pool, static_cast<int> (numStretches), touch);
    worker_pool_destroy (pool);
    std::free (stretches);
}
