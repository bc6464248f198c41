#include "remix.h"

#include "cell_state.h"
#include "nmf_engine.h"
#include "numeric/blas_ops.h"
#include "numeric/vector_ops.h"
#include "worker_pool.h"

#include <algorithm>
#include <cstdint>

namespace
{
// The tables always have 8 rows and columns; only the first K are in use.
int table_size (const NmfLayer* layer)
{
    return std::clamp (static_cast<int> (layer->nmf.numComponents), 0, kMaxComponents);
}

bool has_tables (const NmfLayer* layer)
{
    return layer != nullptr && layer->stateMatrix != nullptr && layer->stateBackup != nullptr;
}

// A component signal that may be read for S samples, or null when the record
// does not hold one for index i.
const float* component_signal (float* const* signals, int count, int i)
{
    if (signals == nullptr || i < 0 || i >= count)
        return nullptr;
    return signals[i];
}

// The remix is read-bound: half a gigabyte of component samples for eight
// stereo components of three minutes. Summing all components one block at a
// time keeps the block of the mix in the cache instead of streaming the whole
// mix through memory once per component, and the blocks are shared out over
// a few threads. Each sample is still summed in component order with the same
// operations, so the mix does not depend on the number of threads.
constexpr int kRemixBlock = 8192;              // small enough that BLAS runs it on the calling thread
constexpr int kMaxRemixTasks = 64;             // one peak per task, kept on the stack
constexpr int64_t kParallelRemixFrom = 1 << 20; // samples; below this one thread is quicker
constexpr int kMaxRemixThreads = 8;

struct RemixSource
{
    const float* left;
    const float* right; // null: the left side only
    float gainLeft;
    float gainRight;
};

struct RemixJob
{
    float* left;
    float* right;
    int S;
    int64_t samplesPerTask; // a multiple of kRemixBlock
    const RemixSource* sources;
    int numSources;
    bool normalise; // whether the tasks need their peaks
    float peaks[kMaxRemixTasks];
};

void remix_task (RemixJob& job, int task)
{
    const int64_t first = task * job.samplesPerTask;
    const int64_t end = std::min<int64_t> (job.S, first + job.samplesPerTask);
    float peak = 0.0f;
    for (int64_t start = first; start < end; start += kRemixBlock)
    {
        const int n = static_cast<int> (std::min<int64_t> (kRemixBlock, end - start));
        float* left = job.left + start;
        float* right = job.right + start;
        vec_fill (left, n, 0.0f);
        vec_fill (right, n, 0.0f);
        for (int k = 0; k < job.numSources; ++k)
        {
            const RemixSource& source = job.sources[k];
            vec_axpy (left, source.left + start, n, source.gainLeft);
            if (source.right != nullptr)
                vec_axpy (right, source.right + start, n, source.gainRight);
        }
        if (job.normalise)
            peak = std::max ({ peak, vec_max_abs (left, n), vec_max_abs (right, n) });
    }
    job.peaks[task] = peak;
}

void scale_task (RemixJob& job, int task, float scale)
{
    const int64_t first = task * job.samplesPerTask;
    const int64_t end = std::min<int64_t> (job.S, first + job.samplesPerTask);
    for (int64_t start = first; start < end; start += kRemixBlock)
    {
        const int n = static_cast<int> (std::min<int64_t> (kRemixBlock, end - start));
        vec_scale (job.left + start, n, scale);
        vec_scale (job.right + start, n, scale);
    }
}
} // namespace

void engine_remix (NmfEngine* engine)
{
    if (engine == nullptr || engine->mainLayer == nullptr)
        return;
    NmfLayer* layer = engine->mainLayer;

    if (layer->isFactorized.load() == 0)
        return;

    if (engine->swapPending.load() != 0)
    {
        // The audio thread has not taken the previous remix yet; writing now
        // could hit the pair it is about to play.
        engine->remixRetry = 1;
        return;
    }
    engine->remixRetry = 0;

    const bool writeA = engine->lastWrittenPairIsA.load() == 0;
    MixPair& target = writeA ? engine->mixA : engine->mixB;
    if (target.left == nullptr || target.right == nullptr)
        return; // no mix buffers: nothing can be written or published

    engine->lastWrittenPairIsA.store (writeA ? 1 : 0);

    const int S = std::max (0, static_cast<int> (layer->numSamples));
    const int K = std::min ({ static_cast<int> (layer->numComponentsOut), static_cast<int> (layer->numOutL), kMaxComponents });
    const bool monoSource = layer->numChannels == 1;

    RemixSource sources[kMaxComponents];
    int numSources = 0;
    for (int i = 0; i < K; ++i)
    {
        if (layer->stateMatrix == nullptr || ! cellIsActive (layer->stateMatrix[i][i]))
            continue;
        const float* left = component_signal (layer->componentOutL, layer->numOutL, i);
        if (left == nullptr)
            continue;
        const float* right = monoSource ? left : component_signal (layer->componentOutR, layer->numOutR, i);

        const float gain = layer->gainMatrix != nullptr ? layer->gainMatrix[i][i] : 1.0f;
        sources[numSources++] = { left, right, gain * engine->panLeft[i] * layer->layerGain,
                                  gain * engine->panRight[i] * layer->layerGain };
    }

    RemixJob job {};
    job.left = target.left;
    job.right = target.right;
    job.S = S;
    job.sources = sources;
    job.numSources = numSources;
    job.normalise = engine->normalizePeak != 0;
    const int64_t blocks = (static_cast<int64_t> (S) + kRemixBlock - 1) / kRemixBlock;
    const int threads = static_cast<int64_t> (S) * std::max (1, numSources) < kParallelRemixFrom
                            ? 1
                            : std::min (worker_pool_default_threads(), kMaxRemixThreads);
    // A few tasks per thread even out the threads' speeds.
    const int64_t wantedTasks = std::min<int64_t> ({ blocks, static_cast<int64_t> (threads) * 4, kMaxRemixTasks });
    const int64_t blocksPerTask = wantedTasks > 0 ? (blocks + wantedTasks - 1) / wantedTasks : 1;
    job.samplesPerTask = blocksPerTask * kRemixBlock;
    // At most wantedTasks (<= kMaxRemixTasks) tasks cover the sound.
    const int numTasks = S > 0 ? static_cast<int> ((S + job.samplesPerTask - 1) / job.samplesPerTask) : 0;

    // No pool (one thread, or none to be had): everything runs here.
    WorkerPool* pool = threads > 1 && numTasks > 1 ? worker_pool_create (std::min (threads, numTasks)) : nullptr;
    auto mix = [&job] (int task, int) { remix_task (job, task); };
    worker_pool_for (pool, numTasks, mix);

    if (engine->normalizePeak != 0)
    {
        // Scale down only: a quiet mix keeps its level.
        float peak = 1.0f;
        for (int t = 0; t < numTasks; ++t)
            peak = std::max (peak, job.peaks[t]);
        if (peak > 1.0f)
        {
            const float scale = 1.0f / peak;
            auto scaleDown = [&job, scale] (int task, int) { scale_task (job, task, scale); };
            worker_pool_for (pool, numTasks, scaleDown);
        }
    }
    worker_pool_destroy (pool);

    if (engine->isPlaying.load() != 0)
        engine->swapPending.store (1);
    else
        engine->currentMix.set (target);
}

void layer_reset_matrix (NmfLayer* layer)
{
    if (! has_tables (layer))
        return;
    const int K = table_size (layer);
    const int32_t on = cellValue (CellState::On);
    const int32_t off = cellValue (CellState::Off);
    for (int r = 0; r < K; ++r)
        for (int c = 0; c < K; ++c)
        {
            int32_t& cell = layer->stateMatrix[r][c];
            if (r == c && cell == off)
                cell = on;
            else if (r != c && cell == on)
                cell = off;
        }
}

void layer_clear_active (NmfLayer* layer)
{
    if (! has_tables (layer))
        return;
    const int K = table_size (layer);
    for (int r = 0; r < K; ++r)
        for (int c = 0; c < K; ++c)
            if (layer->stateMatrix[r][c] == cellValue (CellState::On))
                layer->stateMatrix[r][c] = cellValue (CellState::Off);
}

void layer_set_solo_backup (NmfLayer* layer, bool on)
{
    if (! has_tables (layer))
        return;
    const int K = table_size (layer);
    for (int i = 0; i < K; ++i)
    {
        if (on)
            layer->stateBackup[i][i] = layer->stateMatrix[i][i];
        else
            layer->stateMatrix[i][i] = cellFromBackup (layer->stateMatrix[i][i], layer->stateBackup[i][i]);
    }
}

void layer_solo_component (NmfLayer* layer, int i)
{
    if (! has_tables (layer) || i < 0 || i >= table_size (layer))
        return;
    layer_clear_active (layer);
    layer->stateMatrix[i][i] = cellValue (CellState::On);
}

void layer_toggle_lock (NmfLayer* layer, int i)
{
    if (! has_tables (layer) || i < 0 || i >= table_size (layer))
        return;
    int32_t& cell = layer->stateMatrix[i][i];
    switch (static_cast<CellState> (cell))
    {
        case CellState::On: cell = cellValue (CellState::LockedOn); break;
        case CellState::LockedOn: cell = cellValue (CellState::On); break;
        case CellState::Off: cell = cellValue (CellState::LockedOff); break;
        case CellState::LockedOff: cell = cellValue (CellState::Off); break;
        default: break; // a value no control produces stays as it is
    }
}

bool layer_component_locked (const NmfLayer* layer, int i)
{
    if (! has_tables (layer) || i < 0 || i >= table_size (layer))
        return false;
    const int K = table_size (layer);
    for (int c = 0; c < K; ++c)
        if (cellIsLocked (layer->stateMatrix[i][c]))
            return true;
    return false;
}
