#include "nmf.h"

#include "compute_options.h"
#include "nmf_params.h"
#include "numeric/crt_random.h"
#include "numeric/kl_kernels.h"
#include "numeric/large_blocks.h"
#include "worker_pool.h"

#include <cfloat>
#include <cstddef>
#include <cstdlib>

// The updates are the plain multiplicative ones,
//   W <- W * ((V / (W.H + eps)).H^T) / (1.H^T + eps)      with the current H,
//   H <- H * (W^T.(V / (W.H + eps))) / (W^T.1 + eps)      with the new W,
// but nothing of size B x T is ever built. The work is cut by bins into
// fixed blocks of kKlRowBlock rows. For one block, the W update of a row
// needs only that row of V and all of H; once the row is updated, the same
// row of V (still in cache) gives the row's share of the H numerators, which
// uses the new W row and the still unchanged H. So one pass over V per
// iteration does both halves: each block leaves its rows of W updated and
// a K x T partial of the H numerators; the partials are then added in block
// order and H is updated frame by frame.
//
// Every sum has an order fixed by B and T alone (bins within a block, blocks
// in order, frames in fixed chunks), so the factors are the same whatever
// the number of threads and whoever finishes first.

namespace
{
constexpr float kEpsilon = FLT_EPSILON;

// Frames per task of the H update.
constexpr int kFrameChunk = 256;

struct Work
{
    float* partials = nullptr;   // numBlocks x K x T: H numerators per block of bins
    float* columnSums = nullptr; // numBlocks x K: column sums of the new W per block
    float* rowSums = nullptr;    // numChunks x K: row sums of the new H per chunk of frames
    float* wDenominator = nullptr;
    float* hDenominator = nullptr;

    bool allocate (size_t numBlocks, size_t numChunks, size_t K, size_t T)
    {
        partials = large_alloc_floats (numBlocks * K * T);
        columnSums = static_cast<float*> (std::malloc (sizeof (float) * numBlocks * K));
        rowSums = static_cast<float*> (std::malloc (sizeof (float) * numChunks * K));
        wDenominator = static_cast<float*> (std::malloc (sizeof (float) * K));
        hDenominator = static_cast<float*> (std::malloc (sizeof (float) * K));
        return partials != nullptr && columnSums != nullptr && rowSums != nullptr && wDenominator != nullptr
               && hDenominator != nullptr;
    }

    void release()
    {
        std::free (partials);
        std::free (columnSums);
        std::free (rowSums);
        std::free (wDenominator);
        std::free (hDenominator);
        *this = Work {};
    }
};

// Fills W (B x K) and then H (K x T) in storage order from the run-time
// generator reseeded with 0, so a factorization of the same V and K always
// starts, and therefore ends, at the same place.
void initialise (float* W, size_t bk, float* H, size_t kt)
{
    crt_srand (0);
    for (size_t i = 0; i < bk; ++i)
        W[i] = static_cast<float> (crt_rand()) / 32767.0f;
    for (size_t i = 0; i < kt; ++i)
        H[i] = static_cast<float> (crt_rand()) / 32767.0f;
}

// The machine's threads, fewer for a small spectrogram: waking a worker
// costs about as much as a million multiply-adds.
int default_threads (int B, int T, int K)
{
    const size_t work = static_cast<size_t> (B) * static_cast<size_t> (T) * static_cast<size_t> (K);
    const size_t useful = 1 + work / (size_t (1) << 20);
    const int machine = worker_pool_default_threads();
    return useful < static_cast<size_t> (machine) ? static_cast<int> (useful) : machine;
}

const KlKernels* choose_kernels (const ComputeOptions* options)
{
    if (options != nullptr && options->kernelLevel >= 0)
        if (const KlKernels* k = kl_kernels_for_level (options->kernelLevel))
            return k;
    return kl_kernels_best();
}

struct Run
{
    const KlKernels* kernels;
    const float* V;
    float* W;
    float* H;
    int B, T, K;
    int numBlocks, numChunks;
    Work* work;

    void rows (int block) const
    {
        const int b0 = block * kKlRowBlock;
        const int b1 = b0 + kKlRowBlock < B ? b0 + kKlRowBlock : B;
        const size_t kt = static_cast<size_t> (K) * static_cast<size_t> (T);
        kernels->rows_pass (V, H, W, work->wDenominator, work->partials + static_cast<size_t> (block) * kt,
                            work->columnSums + static_cast<size_t> (block) * static_cast<size_t> (K), T, K, b0, b1);
    }

    void frames (int chunk) const
    {
        const int t0 = chunk * kFrameChunk;
        const int t1 = t0 + kFrameChunk < T ? t0 + kFrameChunk : T;
        kernels->finish_h (work->partials, numBlocks, H, work->hDenominator,
                           work->rowSums + static_cast<size_t> (chunk) * static_cast<size_t> (K), T, K, t0, t1);
    }

    // Row sums of H per chunk of frames, the order finish_h keeps, for the
    // denominators of the first W update.
    void initial_row_sums() const
    {
        for (int c = 0; c < numChunks; ++c)
        {
            const int t0 = c * kFrameChunk;
            const int t1 = t0 + kFrameChunk < T ? t0 + kFrameChunk : T;
            for (int k = 0; k < K; ++k)
            {
                float s = 0.0f;
                for (int t = t0; t < t1; ++t)
                    s += H[static_cast<size_t> (k) * static_cast<size_t> (T) + static_cast<size_t> (t)];
                work->rowSums[static_cast<size_t> (c) * static_cast<size_t> (K) + static_cast<size_t> (k)] = s;
            }
        }
    }

    // Denominator k = the per-part sums added in part order, plus eps.
    void denominators (const float* parts, int numParts, float* out) const
    {
        for (int k = 0; k < K; ++k)
        {
            float s = 0.0f;
            for (int p = 0; p < numParts; ++p)
                s += parts[static_cast<size_t> (p) * static_cast<size_t> (K) + static_cast<size_t> (k)];
            out[k] = s + kEpsilon;
        }
    }
};
} // namespace

int nmf_run_with (const float* V, int B, int T, const NmfParams* params, float* W, float* H,
                  std::atomic<double>* progress, const std::atomic<uint8_t>* cancelRequested,
                  const ComputeOptions* options)
{
    const int K = params->numComponents;
    if (B <= 0 || T <= 0 || K <= 0 || K > kKlMaxComponents)
        return -1;

    Run run;
    run.kernels = choose_kernels (options);
    run.V = V;
    run.W = W;
    run.H = H;
    run.B = B;
    run.T = T;
    run.K = K;
    run.numBlocks = (B + kKlRowBlock - 1) / kKlRowBlock;
    run.numChunks = (T + kFrameChunk - 1) / kFrameChunk;

    Work work;
    if (! work.allocate (static_cast<size_t> (run.numBlocks), static_cast<size_t> (run.numChunks),
                         static_cast<size_t> (K), static_cast<size_t> (T)))
    {
        work.release();
        return -2;
    }
    run.work = &work;

    int threads = options != nullptr && options->numThreads > 0 ? options->numThreads : default_threads (B, T, K);
    if (threads > run.numBlocks)
        threads = run.numBlocks;
    WorkerPool* pool = threads > 1 ? worker_pool_create (threads) : nullptr;
    if (options != nullptr && options->use != nullptr)
    {
        options->use->workers = worker_pool_size (pool);
        options->use->tasksPerRound = run.numBlocks < run.numChunks ? run.numBlocks : run.numChunks;
    }

    initialise (W, static_cast<size_t> (B) * static_cast<size_t> (K), H, static_cast<size_t> (K) * static_cast<size_t> (T));
    run.initial_row_sums();
    run.denominators (work.rowSums, run.numChunks, work.wDenominator);

    // Every other iteration walks the blocks of bins backwards: the blocks
    // the previous iteration read last, still in the cache, come first.
    // Each block's partial is its own, so the order changes nothing else.
    bool backwards = false;
    auto rowsTask = [&run, &backwards] (int task, int) { run.rows (backwards ? run.numBlocks - 1 - task : task); };
    auto framesTask = [&run] (int chunk, int) { run.frames (chunk); };

    int status = 0;
    const int iterations = params->iterations;
    for (int i = 0; i < iterations; ++i)
    {
        // W update with the current H, and the H numerators with the new W.
        worker_pool_for (pool, run.numBlocks, rowsTask);
        backwards = ! backwards;
        run.denominators (work.columnSums, run.numBlocks, work.hDenominator);
        // H update; its row sums are the next W update's denominators.
        worker_pool_for (pool, run.numChunks, framesTask);
        run.denominators (work.rowSums, run.numChunks, work.wDenominator);

        // W and H now hold a complete iteration, so this is where a cancel
        // may stop the run.
        if (cancelRequested != nullptr && cancelRequested->load() == 1)
        {
            status = 1;
            break;
        }
        if (progress != nullptr)
            progress->store (static_cast<double> (i) / static_cast<double> (iterations) * 0.5);
    }

    worker_pool_destroy (pool);
    work.release();
    return status;
}

int nmf_run (const float* V, int B, int T, const NmfParams* params, float* W, float* H,
             std::atomic<double>* progress, const std::atomic<uint8_t>* cancelRequested)
{
    return nmf_run_with (V, B, T, params, W, H, progress, cancelRequested, nullptr);
}
