/*
 * Brings the engine and layer records to a known starting state and takes them down again.
 * engine_init creates the main layer and passes it to layer_init, which nulls the buffer pointers
 * before layer_alloc_tables builds the three 8 x 8 tables. Release runs the other way:
 * engine_release empties the layer through layer_release, deletes its record, then frees the
 * engine's own buffers. The init functions overwrite pointers without freeing them, so they must
 * only be given records that own nothing yet.
 */
#include "engine_setup.h"

#include "cell_state.h"
#include "decomposition.h"
#include "nmf_engine.h"
#include "numeric/real_fft.h"
#include "stft.h"

#include <cstdlib>
#include <new>

namespace
{
// Each row is its own heap block behind a pointer array, so a table must go back through
// free_table, not a single free. The result is either complete or null.
template <typename T>
T** alloc_table (T value)
{
    auto** rows = static_cast<T**> (std::calloc (kMaxComponents, sizeof (T*)));
    if (rows == nullptr)
        return nullptr;
    for (int r = 0; r < kMaxComponents; ++r)
    {
        rows[r] = static_cast<T*> (std::calloc (kMaxComponents, sizeof (T)));
        if (rows[r] == nullptr)
        {
            // Only rows below r exist here: a failure at r = 3 frees rows 0, 1 and 2, then the
            // pointer array.
            for (int q = 0; q < r; ++q)
                std::free (rows[q]);
            std::free (rows);
            return nullptr;
        }
        for (int c = 0; c < kMaxComponents; ++c)
            rows[r][c] = value;
    }
    return rows;
}

// Takes the pointer by reference so the owner's field becomes null and a second call does nothing.
// The early return is needed because the loop reads rows[r].
template <typename T>
void free_table (T**& rows)
{
    if (rows == nullptr)
        return;
    for (int r = 0; r < kMaxComponents; ++r)
        std::free (rows[r]);
    std::free (rows);
    rows = nullptr;
}

template <typename T>
void free_block (T*& p)
{
    std::free (p);
    p = nullptr;
}

void free_pair (MixPair& pair)
{
    free_block (pair.left);
    free_block (pair.right);
}
} // namespace

int layer_alloc_tables (NmfLayer* layer)
{
    // All three new tables are obtained before any old one is released, so a failure leaves the
    // layer's existing tables and gains as they were.
    float** gains = alloc_table<float> (1.0f);
    int32_t** states = alloc_table<int32_t> (cellValue (CellState::Off));
    int32_t** backup = alloc_table<int32_t> (cellValue (CellState::Off));
    if (gains == nullptr || states == nullptr || backup == nullptr)
    {
        free_table (gains);
        free_table (states);
        free_table (backup);
        return -2;
    }
    free_table (layer->gainMatrix);
    free_table (layer->stateMatrix);
    free_table (layer->stateBackup);
    layer->gainMatrix = gains;
    layer->stateMatrix = states;
    layer->stateBackup = backup;
    for (float& g : layer->componentGains)
        g = 1.0f;
    return 0;
}

int layer_init (NmfLayer* layer)
{
    layer->sampleRate = 0.0;
    layer->numSamples = 0;
    layer->sourceNumSamples = 0;
    layer->numChannels = 1;
    layer->factorizedChannels = 0;
    layer->signalL = layer->signalR = nullptr;
    layer->stftReL = layer->stftImL = layer->stftReR = layer->stftImR = nullptr;
    layer->stft = StftParams {};
    layer->signalLoaded = 0;
    layer->stftReady = 0;
    layer->numFrames = 0;
    layer->nmf = NmfParams {};
    layer->W = layer->H = nullptr;
    layer->componentOrder = layer->componentOrderH = nullptr;
    layer->gainMatrix = nullptr;
    layer->componentOutL = layer->componentOutR = nullptr;
    layer->numOutL = layer->numOutR = 0;
    layer->numComponentsOut = 0;
    layer->isFactorized.store (0);
    layer->stateMatrix = layer->stateBackup = nullptr;
    layer->layerGain = 1.0f;
    layer->progress.store (0.0);
    layer->hasResult = 0;
    // Must come last: layer_alloc_tables frees whatever the three table pointers hold, so they
    // have to be null by now.
    return layer_alloc_tables (layer);
}

void layer_release (NmfLayer* layer)
{
    if (layer == nullptr)
        return;
    layer_free_outputs (layer);
    free_block (layer->signalL);
    free_block (layer->signalR);
    free_block (layer->stftReL);
    free_block (layer->stftImL);
    free_block (layer->stftReR);
    free_block (layer->stftImR);
    stft_params_free (&layer->stft);
    free_block (layer->W);
    free_block (layer->H);
    free_block (layer->componentOrder);
    free_block (layer->componentOrderH);
    free_table (layer->gainMatrix);
    free_table (layer->stateMatrix);
    free_table (layer->stateBackup);
}

// An early return skips the assignments further down; the pointers then keep the null defaults of
// the record's member initialisers, which engine_release relies on.
int engine_init (NmfEngine* engine)
{
    engine->numBins = 0;
    engine->isPlaying.store (0);
    engine->mainLayer = new (std::nothrow) NmfLayer;
    if (engine->mainLayer == nullptr)
        return -2;
    if (layer_init (engine->mainLayer) != 0)
    {
        // Deleting the record alone is enough, since a failed layer_init leaves no table
        // allocated.
        delete engine->mainLayer;
        engine->mainLayer = nullptr;
        return -2;
    }
    engine->mainLayer->numChannels = 1;
    engine->bitsPerSample = 16;
    engine->modelSpectrogram = nullptr;
    engine->dftDescriptor = nullptr;
    engine->mixA = MixPair {};
    engine->mixB = MixPair {};
    engine->currentMix.set (MixPair {});
    engine->previousMix.set (MixPair {});
    engine->windowSeconds = 0.08f;
    engine->overlap = 0.75f;
    engine->windowType = 2;
    engine->normalizePeak = 1;
    engine->lastWrittenPairIsA.store (0);
    engine->swapPending.store (0);
    for (int i = 0; i < kMaxComponents; ++i)
    {
        engine->panLeft[i] = 1.0f;
        engine->panRight[i] = 1.0f;
        engine->shiftSamples[i] = 0;
    }
    engine->cancelRequested.store (0);
    engine->resultReady.store (0);
    engine->beats.store (8);
    engine->quantization.store (0.25f);
    engine->resnapPending = 0;
    engine->pendingFrameShift = 0;
    engine->reallocMixBuffers = 0;
    engine->remixRetry = 0;
    return 0;
}

void engine_release (NmfEngine* engine)
{
    if (engine == nullptr)
        return;
    if (engine->mainLayer != nullptr)
    {
        // The record's buffers are raw pointers that delete would not free, so they go first.
        layer_release (engine->mainLayer);
        delete engine->mainLayer;
        engine->mainLayer = nullptr;
    }
    free_block (engine->modelSpectrogram);
    real_fft_destroy (engine->dftDescriptor);
    engine->dftDescriptor = nullptr;
    // The views own nothing and may name mixA or mixB, so they are cleared before those buffers
    // are freed.
    engine->currentMix.set (MixPair {});
    engine->previousMix.set (MixPair {});
    free_pair (engine->mixA);
    free_pair (engine->mixB);
}
