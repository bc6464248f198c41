/*
 * Splits the forward STFT and the magnitude pass into numbered tasks that write disjoint parts of
 * the output, so no locking of the results is needed. Both passes size a pool from the options and
 * the task count, record what they use, run the tasks and destroy the pool. Each task first asks a
 * shared cancel watch whether to stop, and the watch decides the return value once the tasks are
 * over.
 */
#include "parallel_spectra.h"

#include "cancel_watch.h"
#include "compute_options.h"
#include "numeric/real_fft.h"
#include "stft.h"
#include "stft_params.h"
#include "worker_pool.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace
{
// Frames transformed by one task; their slices of each output row are
// written as one contiguous piece.
constexpr int kFrameGroup = 16;
// 262144 elements, which is 1 MiB of each float array per task.
constexpr size_t kElementChunk = size_t (1) << 18;

int thread_count (const ComputeOptions* options, size_t tasks)
{
    int threads = options != nullptr && options->numThreads > 0 ? options->numThreads : worker_pool_default_threads();
    // A thread beyond the number of tasks would have nothing to do. With no tasks the count is
    // still 1, which makes the callers skip the pool.
    if (static_cast<size_t> (threads) > tasks)
        threads = tasks > 0 ? static_cast<int> (tasks) : 1;
    return threads;
}

void record_use (const ComputeOptions* options, int workers, size_t tasks)
{
    if (options != nullptr && options->use != nullptr)
    {
        options->use->workers = workers;
        options->use->tasksPerRound = static_cast<int> (tasks);
    }
}
} // namespace

int stft_forward_threaded (RealFft* fft, const float* signal, const StftParams* geometry, float* real,
                           float* imaginary, const ComputeOptions* options, const std::atomic<uint8_t>* cancel)
{
    const int B = geometry->numBins;
    const int T = geometry->numFrames;
    // Rounded up so that a short last group counts: 35 frames give 3 groups of 16, 16 and 3.
    const int numGroups = (T + kFrameGroup - 1) / kFrameGroup;

    const int threads = thread_count (options, static_cast<size_t> (numGroups));
    WorkerPool* pool = threads > 1 ? worker_pool_create (threads) : nullptr;
    const int workers = worker_pool_size (pool);
    record_use (options, workers, static_cast<size_t> (numGroups));

    const int numBuffers = workers * kFrameGroup;
    // Zeroed pointers let the cleanup below run over the whole array even when an allocation fails
    // halfway, since freeing a null buffer does nothing.
    auto** buffers = static_cast<float**> (std::calloc (static_cast<size_t> (numBuffers), sizeof (float*)));
    bool ok = buffers != nullptr;
    for (int i = 0; ok && i < numBuffers; ++i)
    {
        buffers[i] = real_fft_alloc_buffer (fft);
        ok = buffers[i] != nullptr;
    }

    CancelWatch watch { cancel };
    if (ok)
    {
        auto group = [&] (int task, int worker) {
            if (watch.stop())
                return;
            // Each worker has its own 16 buffers, picked by worker and not by task, so groups
            // running at once never share one. The plan in fft is shared, which is allowed on
            // different buffers.
            float* const* frames = buffers + static_cast<size_t> (worker) * kFrameGroup;
            const int t0 = task * kFrameGroup;
            const int n = T - t0 < kFrameGroup ? T - t0 : kFrameGroup;
            for (int f = 0; f < n; ++f)
            {
                float* frame = frames[f];
                stft_window_frame (signal, geometry, t0 + f, frame);
                real_fft_forward (fft, frame);
            }
            // The group is transformed completely before anything is stored, so each bin's row
            // receives its frames as one run instead of one distant write per frame.
            for (int k = 0; k < B; ++k)
            {
                // Rows are bins and columns are frames: with T = 35, bin 2 of the group starting
                // at frame 16 begins at 2 * 35 + 16 = 86.
                const size_t index = static_cast<size_t> (k) * static_cast<size_t> (T) + static_cast<size_t> (t0);
                for (int f = 0; f < n; ++f)
                {
                    real[index + static_cast<size_t> (f)] = frames[f][2 * k];
                    imaginary[index + static_cast<size_t> (f)] = frames[f][2 * k + 1];
                }
            }
        };
        worker_pool_for (pool, numGroups, group);
    }

    if (buffers != nullptr)
        for (int i = 0; i < numBuffers; ++i)
            real_fft_free_buffer (buffers[i]);
    std::free (buffers);
    worker_pool_destroy (pool);
    // No task has run in this case, so the outputs are untouched.
    if (! ok)
        return -2;
    return watch.seen() ? -1 : 0;
}

int magnitude_threaded (const float* reL, const float* imL, const float* reR, const float* imR, float* V,
                        size_t n, const ComputeOptions* options, const std::atomic<uint8_t>* cancel)
{
    // 600000 elements give 3 chunks, the last holding 75712.
    const size_t numChunks = (n + kElementChunk - 1) / kElementChunk;
    const int threads = thread_count (options, numChunks);
    WorkerPool* pool = threads > 1 ? worker_pool_create (threads) : nullptr;
    record_use (options, worker_pool_size (pool), numChunks);
    CancelWatch watch { cancel };
    auto chunk = [&] (int task, int) {
        if (watch.stop())
            return;
        const size_t i0 = static_cast<size_t> (task) * kElementChunk;
        const size_t i1 = i0 + kElementChunk < n ? i0 + kElementChunk : n;
        // Testing once per chunk keeps the branch out of the element loops; imR is not read when
        // reR is null.
        if (reR == nullptr)
            for (size_t i = i0; i < i1; ++i)
                V[i] = std::sqrt (reL[i] * reL[i] + imL[i] * imL[i]);
        else
            for (size_t i = i0; i < i1; ++i)
            {
                // The channels are added as complex values before the magnitude is taken, so
                // opposite phases cancel: 3 and -3 give 0, not 6.
                const float re = reL[i] + reR[i];
                const float im = imL[i] + imR[i];
                V[i] = std::sqrt (re * re + im * im);
            }
    };
    worker_pool_for (pool, static_cast<int> (numChunks), chunk);
    worker_pool_destroy (pool);
    return watch.seen() ? -1 : 0;
}
