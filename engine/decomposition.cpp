#include "decomposition.h"

#include "component_synthesis.h"
#include "compute_options.h"
#include "matrix_rows.h"
#include "nmf.h"
#include "nmf_engine.h"
#include "nmf_layer.h"
#include "parallel_spectra.h"
#include "numeric/blas_ops.h"
#include "numeric/large_blocks.h"
#include "numeric/vector_ops.h"
#include "stft.h"

#include <sys/resource.h>

#include <chrono>
#include <cmath>
#include <cstdlib>

namespace
{
// Spectrogram-sized arrays and signals get huge pages where the system has
// them (numeric/large_blocks.h); they are still released with std::free.
float* alloc_floats (size_t count)
{
    return large_alloc_floats (count);
}

float* alloc_zeroed_floats (size_t count)
{
    return large_calloc_floats (count);
}

template <typename T>
void free_block (T*& p)
{
    std::free (p);
    p = nullptr;
}

size_t cells (int rows, int columns)
{
    return static_cast<size_t> (rows) * static_cast<size_t> (columns);
}

// After a cancel the progress shows a full bar when an earlier result is
// still on display, an empty one otherwise.
void set_cancelled_progress (NmfLayer* layer)
{
    layer->progress.store (layer->hasResult != 0 ? 1.0 : 0.0);
}

// Allocates count zero-filled signals of S floats. On failure releases what
// it made and returns null.
float** alloc_signals (int count, int S)
{
    auto** signals = static_cast<float**> (std::calloc (static_cast<size_t> (count > 0 ? count : 1), sizeof (float*)));
    if (signals == nullptr)
        return nullptr;
    for (int i = 0; i < count; ++i)
    {
        signals[i] = alloc_zeroed_floats (static_cast<size_t> (S));
        if (signals[i] == nullptr)
        {
            for (int j = 0; j < i; ++j)
                std::free (signals[j]);
            std::free (signals);
            return nullptr;
        }
    }
    return signals;
}

// Linear fades over the first and last min(100, S) samples; both ends reach 0.
void apply_fades (float* signal, int S)
{
    const int m = S < 100 ? S : 100;
    if (m <= 0)
        return;
    if (m == 1)
    {
        // A one-sample sound is its own first and last sample: both fades end
        // at zero there, as they do for every longer sound.
        signal[0] = 0.0f;
        return;
    }
    const float span = static_cast<float> (m - 1);
    for (int n = 0; n < m; ++n)
        signal[n] *= static_cast<float> (n) / span;
    for (int n = 0; n < m; ++n)
    {
        const float ratio = static_cast<float> (n) / span;
        float& sample = signal[S - m + n];
        sample = static_cast<float> (static_cast<double> (sample) * (1.0 - static_cast<double> (ratio)));
    }
}

// Reallocates both mix pairs for the layer's length. All four buffers are
// made first, so that on failure the old pairs (which currentMix may name)
// are left as they were.
bool realloc_mix_pairs (NmfEngine* engine, int S)
{
    MixPair a { alloc_zeroed_floats (static_cast<size_t> (S)), alloc_zeroed_floats (static_cast<size_t> (S)) };
    MixPair b { alloc_zeroed_floats (static_cast<size_t> (S)), alloc_zeroed_floats (static_cast<size_t> (S)) };
    if (a.left == nullptr || a.right == nullptr || b.left == nullptr || b.right == nullptr)
    {
        std::free (a.left);
        std::free (a.right);
        std::free (b.left);
        std::free (b.right);
        return false;
    }

    // previousMix keeps naming the same pair (now with its new buffers) so
    // that it never points at released memory.
    const bool previousWasA = engine->previousMix.names (engine->mixA) && engine->mixA.left != nullptr;
    const bool previousWasB = engine->previousMix.names (engine->mixB) && engine->mixB.left != nullptr;

    std::free (engine->mixA.left);
    std::free (engine->mixA.right);
    engine->mixA = a;
    engine->currentMix.set (engine->mixA);
    engine->lastWrittenPairIsA.store (1);

    std::free (engine->mixB.left);
    std::free (engine->mixB.right);
    engine->mixB = b;

    if (previousWasA)
        engine->previousMix.set (engine->mixA);
    else if (previousWasB)
        engine->previousMix.set (engine->mixB);
    return true;
}

// Releases the factors and order arrays and makes them anew for K
// components: W and H zero-filled, both orders 0 .. K-1.
bool alloc_factors (NmfLayer* layer, int B, int T, int K)
{
    free_block (layer->W);
    free_block (layer->H);
    free_block (layer->componentOrder);
    free_block (layer->componentOrderH);

    layer->W = alloc_zeroed_floats (cells (B, K));
    layer->H = alloc_zeroed_floats (cells (K, T));
    layer->componentOrder = static_cast<int32_t*> (std::calloc (static_cast<size_t> (K), sizeof (int32_t)));
    layer->componentOrderH = static_cast<int32_t*> (std::calloc (static_cast<size_t> (K), sizeof (int32_t)));
    if (layer->W == nullptr || layer->H == nullptr || layer->componentOrder == nullptr || layer->componentOrderH == nullptr)
    {
        free_block (layer->W);
        free_block (layer->H);
        free_block (layer->componentOrder);
        free_block (layer->componentOrderH);
        return false;
    }
    for (int k = 0; k < K; ++k)
    {
        layer->componentOrder[k] = k;
        layer->componentOrderH[k] = k;
    }
    return true;
}
} // namespace

namespace
{
// V of the layer's STFT, in the block given (released, or kept when it
// has V's size) or a new one; null when memory ran out or the cancel request
// was seen (the caller tells the two apart by the request).
float* magnitude_of (const NmfLayer* layer, const std::atomic<uint8_t>* cancel, const ComputeOptions* options,
                     float* block = nullptr)
{
    const int n = layer->stft.numBins * layer->numFrames;
    float* V = large_reuse_floats (block, static_cast<size_t> (n));
    if (V == nullptr)
        return nullptr;

    if (magnitude_threaded (layer->stftReL, layer->stftImL, layer->stftReR, layer->stftImR, V, static_cast<size_t> (n),
                            options, cancel)
        != 0)
        free_block (V);
    return V;
}
} // namespace

float* layer_magnitude_spectrogram (const NmfLayer* layer)
{
    return magnitude_of (layer, nullptr, nullptr);
}

int layer_order_components (NmfLayer* layer)
{
    const int B = layer->stft.numBins;
    const int T = layer->numFrames;
    const int K = layer->nmf.numComponents;
    if (K < 1 || K > kMaxComponents)
        return -1;

    float* column = alloc_floats (static_cast<size_t> (B));
    if (column == nullptr)
        return -2;
    float centroids[kMaxComponents];
    for (int k = 0; k < K; ++k)
    {
        matrix_get_column (layer->W, B, K, k, column);
        centroids[k] = spectral_centroid (column, B);
    }
    std::free (column);

    // Brightest first. The sort is stable: components with equal centroids
    // (a silent sound gives all of them 0) keep their factorization order.
    int order[kMaxComponents];
    vec_sort_index_descend (centroids, order, K);
    for (int k = 0; k < K; ++k)
    {
        layer->componentOrder[k] = order[k];
        layer->componentOrderH[k] = order[k];
    }

    // Scale so that the largest activation is 1; W takes the inverse factor
    // and W.H stays as it was. All-zero activations (silence) have nothing to
    // normalise and stay zero.
    const float m = vec_max (layer->H, K * T);
    const float reciprocal = 1.0f / m;
    if (m > 0.0f && std::isfinite (m) && std::isfinite (reciprocal))
    {
        vec_scale (layer->H, K * T, reciprocal);
        vec_scale (layer->W, B * K, m);
    }
    return 0;
}

namespace
{
// Marks the phases of one decomposition in the caller's record, if any.
class PhaseMarks
{
public:
    explicit PhaseMarks (const ComputeOptions* options)
        : record (options != nullptr ? options->phases : nullptr)
    {
    }

    ~PhaseMarks() { end(); }

    void begin (DecompositionPhase phase)
    {
        if (record == nullptr)
            return;
        end();
        current = phase;
        started = std::chrono::steady_clock::now();
        startedProcessor = processor_seconds();
        record->current.store (phase);
    }

    void end()
    {
        if (record == nullptr || current < 0)
            return;
        record->seconds[current] = std::chrono::duration<double> (std::chrono::steady_clock::now() - started).count();
        record->processorSeconds[current] = processor_seconds() - startedProcessor;
        record->current.store (-1);
        current = -1;
    }

private:
    static double processor_seconds()
    {
        rusage usage {};
        getrusage (RUSAGE_SELF, &usage);
        return static_cast<double> (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
               + 1e-6 * static_cast<double> (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
    }

    DecompositionPhases* record;
    int current = -1;
    std::chrono::steady_clock::time_point started;
    double startedProcessor = 0.0;
};

// The outcome of a cancel, whichever phase saw it: no component signals,
// the progress bar full when an earlier result is still on display and
// empty otherwise, the request consumed.
void finish_cancelled (NmfEngine* engine, NmfLayer* layer)
{
    layer_free_outputs (layer);
    set_cancelled_progress (layer);
    engine->cancelRequested.store (0);
}
} // namespace

void engine_factorize_layer (NmfEngine* engine, int K)
{
    engine_factorize_layer_with (engine, K, nullptr);
}

void engine_factorize_layer_with (NmfEngine* engine, int K, const ComputeOptions* options)
{
    NmfLayer* layer = engine->mainLayer;
    if (layer == nullptr)
        return;

    engine->resultVersion.fetch_add (1);
    layer->isFactorized.store (0);
    if (K < 0 || K > kMaxComponents)
        return; // out of the engine's range: nothing else changes
    layer->nmf.numComponents = K;
    if (K == 0)
        return;
    if (layer->signalLoaded == 0 || layer->numSamples < 0)
        return;

    layer->factorizedChannels = layer->numChannels;
    // A mono sound sits in the centre at equal power (0.70710677 each side).
    const double quarterPi = 0.78539816339744830962;
    const float panL = layer->factorizedChannels == 1 ? static_cast<float> (std::cos (quarterPi)) : 1.0f;
    const float panR = layer->factorizedChannels == 1 ? static_cast<float> (std::sin (quarterPi)) : 1.0f;
    for (int i = 0; i < kMaxComponents; ++i)
    {
        engine->panLeft[i] = panL;
        engine->panRight[i] = panR;
    }

    // Every long phase looks at the cancel request while it works (the
    // analysis, the magnitudes and the resynthesis every few frames, the
    // factorization every iteration), so a processor closed at any moment
    // gets its worker back within milliseconds.
    const auto cancelled = [engine] { return engine->cancelRequested.load() == 1; };
    PhaseMarks phases (options);

    phases.begin (kPhaseAnalysis);
    if (layer_compute_stft_with (engine, layer, options) != 0)
    {
        if (cancelled())
            finish_cancelled (engine, layer);
        return;
    }

    for (int i = 0; i < kMaxComponents; ++i)
        engine->shiftSamples[i] = 0;

    const int B = layer->stft.numBins;
    const int T = layer->numFrames;

    layer_free_outputs (layer);
    if (! alloc_factors (layer, B, T, K))
        return;

    // V goes into the previous model's block when it has the size (a sound
    // decomposed again): the model of this run is made in V's block later.
    phases.begin (kPhaseMagnitude);
    float* previousModel = engine->modelSpectrogram;
    engine->modelSpectrogram = nullptr;
    float* V = magnitude_of (layer, &engine->cancelRequested, options, previousModel);
    if (V == nullptr)
    {
        if (cancelled())
            finish_cancelled (engine, layer);
        return;
    }

    phases.begin (kPhaseFactorization);
    const int status = nmf_run_with (V, B, T, &layer->nmf, layer->W, layer->H, &layer->progress,
                                     &engine->cancelRequested, options);
    if (status != 0)
    {
        std::free (V);
        if (status == 1)
            finish_cancelled (engine, layer);
        return;
    }

    phases.begin (kPhaseOrdering);
    if (layer_order_components (layer) != 0)
    {
        std::free (V);
        return;
    }

    // The model takes V's place, which nothing needs any more: its pages are
    // already there, where a new block would have them faulted in again. It
    // is one library product, which cannot look at the cancel request; it
    // takes a few tens of milliseconds even for a long sound, and cut into
    // pieces it would come out rounded differently.
    phases.begin (kPhaseModel);
    engine->modelSpectrogram = V;
    mat_mul (layer->W, layer->H, engine->modelSpectrogram, B, T, K);

    phases.begin (kPhaseResynthesis);
    if (layer_synthesize_all_with (engine, layer, options) < 0)
        return;
    phases.end();

    if (engine->reallocMixBuffers != 0)
    {
        // Without mix buffers nothing could play the result, so a failure
        // here leaves the layer unfactorized and the request standing.
        if (! realloc_mix_pairs (engine, layer->numSamples))
        {
            layer_free_outputs (layer);
            return;
        }
        engine->reallocMixBuffers = 0;
    }

    layer->hasResult = 1;
    layer->isFactorized.store (1);
    engine->resultReady.store (1);
}

int layer_synthesize_all (NmfEngine* engine, NmfLayer* layer)
{
    return layer_synthesize_all_with (engine, layer, nullptr);
}

int layer_synthesize_all_with (NmfEngine* engine, NmfLayer* layer, const ComputeOptions* options)
{
    const int K = layer->nmf.numComponents;
    const int S = layer->numSamples;
    if (K <= 0 || K > kMaxComponents)
        return -1;

    layer_free_outputs (layer);
    layer->componentOutL = alloc_signals (K, S);
    if (layer->componentOutL == nullptr)
        return -2;
    layer->numOutL = K;

    if (layer->factorizedChannels > 1)
    {
        layer->componentOutR = alloc_signals (K, S);
        if (layer->componentOutR == nullptr)
        {
            layer_free_outputs (layer);
            return -2;
        }
        layer->numOutR = K;
    }

    layer->numComponentsOut = K;
    layer->progress.store (0.5);

    // The components are masked and inverse-transformed frame by frame on
    // the synthesis' worker threads; no spectrogram-sized array is made.
    ComponentSynthesis* synthesis = component_synthesis_create (engine, layer, options);
    if (synthesis == nullptr)
    {
        layer_free_outputs (layer);
        return -2;
    }
    const int status = component_synthesis_run (synthesis, &layer->progress, &engine->cancelRequested);
    component_synthesis_destroy (synthesis);
    if (status != 0)
    {
        finish_cancelled (engine, layer);
        return -1;
    }

    for (int i = 0; i < K; ++i)
    {
        apply_fades (layer->componentOutL[i], S);
        if (layer->factorizedChannels > 1)
            apply_fades (layer->componentOutR[i], S);
    }
    layer->progress.store (1.0);
    return 0;
}

int layer_synthesize_component (NmfEngine* engine, NmfLayer* layer, int i, float* work, bool fade)
{
    const int B = layer->stft.numBins;
    const int T = layer->numFrames;
    const int K = layer->nmf.numComponents;
    const int S = layer->numSamples;

    float* column = alloc_floats (static_cast<size_t> (B));
    float* row = alloc_floats (static_cast<size_t> (T));
    if (column == nullptr || row == nullptr)
    {
        std::free (column);
        std::free (row);
        return -2;
    }
    matrix_get_column (layer->W, B, K, layer->componentOrder[i], column);
    matrix_get_row (layer->H, T, layer->componentOrderH[i], row);
    mat_mul (column, row, work, B, T, 1); // outer product: the component's spectrogram
    std::free (column);
    std::free (row);

    int status = mask_and_resynthesize (work, engine->modelSpectrogram, layer->stftReL, layer->stftImL, &layer->stft,
                                        engine->dftDescriptor, layer->componentOutL[i]);
    if (status == 0 && layer->factorizedChannels > 1)
        status = mask_and_resynthesize (work, engine->modelSpectrogram, layer->stftReR, layer->stftImR, &layer->stft,
                                        engine->dftDescriptor, layer->componentOutR[i]);
    if (status != 0)
        return status;

    if (fade)
    {
        apply_fades (layer->componentOutL[i], S);
        if (layer->factorizedChannels > 1)
            apply_fades (layer->componentOutR[i], S);
    }
    return 0;
}

int mask_and_resynthesize (const float* component, const float* model, const float* real, const float* imaginary,
                           const StftParams* geometry, RealFft* fft, float* output)
{
    const int n = geometry->numBins * geometry->numFrames;
    float* mask = alloc_floats (static_cast<size_t> (n));
    float* maskedReal = alloc_floats (static_cast<size_t> (n));
    float* maskedImaginary = alloc_floats (static_cast<size_t> (n));
    int status = -2;
    if (mask != nullptr && maskedReal != nullptr && maskedImaginary != nullptr)
    {
        // The 0.1 keeps the mask bounded where the model is near zero and
        // lets every mask stay a little below 1.
        for (int i = 0; i < n; ++i)
            mask[i] = model[i];
        vec_add_const (mask, n, 0.1f);
        vec_div (component, mask, mask, n);
        vec_mul (mask, real, maskedReal, n);
        vec_mul (mask, imaginary, maskedImaginary, n);
        status = stft_inverse (fft, maskedReal, maskedImaginary, geometry, output);
    }
    std::free (mask);
    std::free (maskedReal);
    std::free (maskedImaginary);
    return status;
}

float spectral_centroid (const float* x, int length)
{
    float weighted = 0.0f;
    float total = 0.0f;
    for (int k = 0; k < length; ++k)
        weighted += static_cast<float> (k + 1) * x[k];
    for (int k = 0; k < length; ++k)
        total += x[k];
    // A silent template has no centre of mass; 0 sorts it as the darkest.
    if (! (total > 0.0f))
        return 0.0f;
    return weighted / total;
}

void layer_free_outputs (NmfLayer* layer)
{
    if (layer->componentOutL != nullptr)
    {
        for (int i = 0; i < layer->numOutL; ++i)
            std::free (layer->componentOutL[i]);
        std::free (layer->componentOutL);
        layer->componentOutL = nullptr;
    }
    if (layer->componentOutR != nullptr)
    {
        for (int i = 0; i < layer->numOutR; ++i)
            std::free (layer->componentOutR[i]);
        std::free (layer->componentOutR);
        layer->componentOutR = nullptr;
    }
    layer->numOutL = 0;
    layer->numOutR = 0;
    // With no signals left there is nothing for the remix to walk.
    layer->numComponentsOut = 0;
}
