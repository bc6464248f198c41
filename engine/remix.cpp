#include "remix.h"

#include "cell_state.h"
#include "nmf_engine.h"
#include "numeric/blas_ops.h"
#include "numeric/vector_ops.h"

#include <algorithm>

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
    vec_fill (target.left, S, 0.0f);
    vec_fill (target.right, S, 0.0f);

    const int K = std::min ({ static_cast<int> (layer->numComponentsOut), static_cast<int> (layer->numOutL), kMaxComponents });
    const bool monoSource = layer->numChannels == 1;
    for (int i = 0; i < K; ++i)
    {
        if (layer->stateMatrix == nullptr || ! cellIsActive (layer->stateMatrix[i][i]))
            continue;
        const float* left = component_signal (layer->componentOutL, layer->numOutL, i);
        if (left == nullptr)
            continue;
        const float* right = monoSource ? left : component_signal (layer->componentOutR, layer->numOutR, i);

        const float gain = layer->gainMatrix != nullptr ? layer->gainMatrix[i][i] : 1.0f;
        const float gL = gain * engine->panLeft[i] * layer->layerGain;
        const float gR = gain * engine->panRight[i] * layer->layerGain;

        vec_axpy (target.left, left, S, gL);
        if (right != nullptr)
            vec_axpy (target.right, right, S, gR);
    }

    if (engine->normalizePeak != 0)
    {
        // Scale down only: a quiet mix keeps its level.
        const float peak = std::max ({ 1.0f, vec_max_abs (target.left, S), vec_max_abs (target.right, S) });
        if (peak > 1.0f)
        {
            const float scale = 1.0f / peak;
            vec_scale (target.left, S, scale);
            vec_scale (target.right, S, scale);
        }
    }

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
