#include "stft.h"

#include "compute_options.h"
#include "fresh_pages.h"
#include "nmf_engine.h"
#include "nmf_layer.h"
#include "numeric/blackman_window.h"
#include "numeric/large_blocks.h"
#include "numeric/real_fft.h"
#include "parallel_spectra.h"

#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace
{
// The largest number of bins the factorization accepts: 16384-point FFTs
// (rates up to about 204.8 kHz with the default 0.08 s window). Anything
// larger would make every spectrogram-sized array unreasonably big.
constexpr int kMaxBins = 8200;

// Rounds half away from zero, as the geometry rules ask.
int64_t round_half_away (float x)
{
    return static_cast<int64_t> (std::lround (x));
}

// The scalar part of a geometry, computed in 64-bit so that absurd rates or
// lengths can be recognised before anything is allocated.
struct Geometry
{
    float windowSeconds = 0.0f;
    int64_t fftSize = 0;
    int64_t hop = 0;
    int64_t numBins = 0;
    int64_t halfWindowPad = 0;
    int64_t tailPad = 0;
    int64_t paddedLength = 0;
    int64_t numFrames = 0;
};

Geometry compute_geometry (float windowSeconds, float overlap, int sampleRate, int numSamples, int fftSize)
{
    Geometry g;
    const int64_t S = numSamples > 0 ? numSamples : 0;

    if (fftSize > 0)
    {
        g.fftSize = fftSize;
        g.windowSeconds = static_cast<float> (fftSize) / static_cast<float> (sampleRate);
    }
    else
    {
        g.windowSeconds = windowSeconds;
        const int64_t n = round_half_away (static_cast<float> (sampleRate) * windowSeconds);
        int64_t N = 1;
        while (N < n)
            N *= 2;
        g.fftSize = N;
    }
    // A transform needs at least two points and a hop of at least one sample;
    // only nonsensical rates or window lengths reach these floors.
    if (g.fftSize < 2)
        g.fftSize = 2;

    const int64_t N = g.fftSize;
    g.hop = round_half_away ((1.0f - overlap) * static_cast<float> (N));
    if (g.hop < 1)
        g.hop = 1;
    g.numBins = N / 2 + 1;
    g.halfWindowPad = N / 2;
    g.tailPad = N / 2 - ((N / 2 + S) % g.hop);
    g.paddedLength = N / 2 + S + g.tailPad;
    g.numFrames = (g.paddedLength - N + g.hop) / g.hop;
    if (g.numFrames < 0)
        g.numFrames = 0;
    return g;
}

bool geometry_fits (const Geometry& g)
{
    // Every index of a bins x frames matrix and of the padded signal must fit
    // the 32-bit sizes the records and the numeric layer use.
    return g.paddedLength <= INT_MAX && g.numFrames >= 1 && g.numBins * g.numFrames <= INT_MAX;
}

StftParams to_params (const Geometry& g, float overlap, int sampleRate, int numSamples, int windowType)
{
    StftParams p;
    p.windowSeconds = g.windowSeconds;
    p.overlap = overlap;
    p.sampleRate = sampleRate;
    p.windowType = windowType;
    p.fftSize = static_cast<int32_t> (g.fftSize);
    p.hop = static_cast<int32_t> (g.hop);
    p.numBins = static_cast<int32_t> (g.numBins);
    p.numFrames = static_cast<int32_t> (g.numFrames);
    p.numSamples = numSamples > 0 ? numSamples : 0;
    p.paddedLength = static_cast<int32_t> (g.paddedLength);
    p.halfWindowPad = static_cast<int32_t> (g.halfWindowPad);
    p.tailPad = static_cast<int32_t> (g.tailPad);
    return p;
}

// Sum of the window over the frames that cover position i, added in frame
// order: what overlap-adding the window frame by frame leaves there.
float window_sum_at (const StftParams& p, int i)
{
    const int N = p.fftSize;
    const int hop = p.hop;
    const int first = i >= N ? (i - N) / hop + 1 : 0; // the first frame that still covers i
    const int last = i / hop < p.numFrames - 1 ? i / hop : p.numFrames - 1;
    float sum = 0.0f;
    for (int t = first; t <= last; ++t)
        sum += p.window[i - t * hop];
    return sum;
}

// windowSum, element for element what the frame-by-frame overlap-add of the
// window gives. Between the first N - hop positions and the end of the last
// frame's start every position is covered by frames from every offset of
// the window, so the sums there repeat with the hop: one period is computed
// and copied, which for a long sound is a fraction of the time the frame
// loop takes.
void fill_window_sum (StftParams& p)
{
    const int L = p.paddedLength;
    const int hop = p.hop;
    const int64_t repeatFrom = p.fftSize - hop > 0 ? p.fftSize - hop : 0;
    const int64_t repeatTo = static_cast<int64_t> (p.numFrames) * hop < L ? static_cast<int64_t> (p.numFrames) * hop : L;
    float* sum = p.windowSum;
    if (repeatTo - repeatFrom < 2 * static_cast<int64_t> (hop))
    {
        for (int i = 0; i < L; ++i)
            sum[i] = window_sum_at (p, i);
        return;
    }
    const int from = static_cast<int> (repeatFrom);
    const int to = static_cast<int> (repeatTo);
    for (int i = 0; i < from + hop; ++i)
        sum[i] = window_sum_at (p, i);
    for (int i = from + hop; i < to; i += hop)
        std::memcpy (sum + i, sum + i - hop, sizeof (float) * static_cast<size_t> (to - i < hop ? to - i : hop));
    for (int i = to; i < L; ++i)
        sum[i] = window_sum_at (p, i);
}

// Allocates the window arrays of a geometry whose scalars are set and fills
// the window and its square root; the window sum is left to
// fill_window_sum. Returns false (arrays null) when memory runs out.
bool alloc_windows (StftParams& p)
{
    const int N = p.fftSize;
    p.window = static_cast<float*> (std::malloc (sizeof (float) * static_cast<size_t> (N)));
    p.sqrtWindow = static_cast<float*> (std::malloc (sizeof (float) * static_cast<size_t> (N)));
    p.windowSum = large_alloc_floats (static_cast<size_t> (p.paddedLength > 0 ? p.paddedLength : 1));
    if (p.window == nullptr || p.sqrtWindow == nullptr || p.windowSum == nullptr)
    {
        stft_params_free (&p);
        return false;
    }

    for (int j = 0; j < N; ++j)
        p.window[j] = 1.0f;
    // Blackman is the one window type in use; other values get it as well
    // rather than an unwindowed (rectangular) analysis.
    window_blackman_inplace (p.window, N);
    for (int j = 0; j < N; ++j)
        p.sqrtWindow[j] = p.window[j] > 0.0f ? std::sqrt (p.window[j]) : 0.0f;
    return true;
}

void free_matrix (float*& m)
{
    std::free (m);
    m = nullptr;
}
} // namespace

StftParams stft_setup (float windowSeconds, float overlap, int sampleRate, int numSamples, int fftSize,
                       int windowType)
{
    const Geometry g = compute_geometry (windowSeconds, overlap, sampleRate, numSamples, fftSize);
    if (! geometry_fits (g))
        return StftParams {};
    StftParams p = to_params (g, overlap, sampleRate, numSamples, windowType);
    if (alloc_windows (p))
        fill_window_sum (p);
    return p;
}

void stft_params_free (StftParams* params)
{
    if (params == nullptr)
        return;
    std::free (params->sqrtWindow);
    std::free (params->window);
    std::free (params->windowSum);
    params->sqrtWindow = nullptr;
    params->window = nullptr;
    params->windowSum = nullptr;
}

int layer_compute_stft (NmfEngine* engine, NmfLayer* layer)
{
    return layer_compute_stft_with (engine, layer, nullptr);
}

int layer_compute_stft_with (NmfEngine* engine, NmfLayer* layer, const ComputeOptions* options)
{
    // A rate that is not a number of samples per second (NaN, below 1 Hz or
    // beyond any integer) cannot define a geometry.
    if (! (layer->sampleRate >= 1.0 && layer->sampleRate < static_cast<double> (INT_MAX)))
        return -1;
    const int rate = static_cast<int> (layer->sampleRate);
    const Geometry g = compute_geometry (engine->windowSeconds, engine->overlap, rate, layer->numSamples, 0);

    // Refused before anything is touched: the layer keeps its geometry,
    // matrices and frame count, and the engine its FFT.
    if (g.numBins > kMaxBins || ! geometry_fits (g))
        return -1;

    const bool stereo = layer->factorizedChannels > 1;
    if (layer->numSamples > 0 && (layer->signalL == nullptr || (stereo && layer->signalR == nullptr)))
        return -1;

    StftParams params = to_params (g, engine->overlap, rate, layer->numSamples, engine->windowType);
    if (! alloc_windows (params))
        return -1;
    layer->stftReady = 0;

    const int B = params.numBins;
    const int T = params.numFrames;

    // Matrices of the previous analysis that already have this size (a sound
    // decomposed again) are written over in place: their pages are there.
    // New ones, and the window sum, are faulted in on every thread before
    // anything is written into them.
    float** const matrices[4] = { &layer->stftReL, &layer->stftImL, &layer->stftReR, &layer->stftImR };
    const int needed = stereo ? 4 : 2;
    const size_t cells = static_cast<size_t> (B) * static_cast<size_t> (T);
    bool ok = true;
    FreshBlock blocks[5] = { { params.windowSum, static_cast<size_t> (params.paddedLength) } };
    for (int m = 0; m < 4; ++m)
    {
        if (m < needed)
        {
            *matrices[m] = large_reuse_floats (*matrices[m], cells);
            ok = ok && *matrices[m] != nullptr;
        }
        else
        {
            free_matrix (*matrices[m]);
        }
        blocks[m + 1] = { *matrices[m], cells };
    }
    if (ok)
        fault_in_blocks (blocks, 1 + needed, options, &engine->cancelRequested);
    if (! ok || engine->cancelRequested.load() == 1)
    {
        for (float** m : matrices)
            free_matrix (*m);
        stft_params_free (&params);
        return -1;
    }

    fill_window_sum (params);
    stft_params_free (&layer->stft);
    layer->stft = params;

    real_fft_destroy (engine->dftDescriptor);
    engine->dftDescriptor = real_fft_create (params.fftSize);
    ok = engine->dftDescriptor != nullptr
         && stft_forward_threaded (engine->dftDescriptor, layer->signalL, &layer->stft, layer->stftReL, layer->stftImL,
                                   options, &engine->cancelRequested)
                == 0
         && (! stereo
             || stft_forward_threaded (engine->dftDescriptor, layer->signalR, &layer->stft, layer->stftReR,
                                       layer->stftImR, options, &engine->cancelRequested)
                    == 0);
    if (! ok)
    {
        for (float** m : matrices)
            free_matrix (*m);
        return -1;
    }

    layer->numFrames = T;
    engine->numBins = B;
    layer->stftReady = 1;
    return 0;
}

void stft_window_frame (const float* signal, const StftParams* geometry, int t, float* frame)
{
    const int N = geometry->fftSize;
    const int S = geometry->numSamples;
    const float* sqrtWindow = geometry->sqrtWindow;
    const int64_t p = static_cast<int64_t> (t) * geometry->hop - N / 2;
    // Only the part of the frame that overlaps the signal is read; the rest
    // is padding and reads as zero.
    const int first = p < 0 ? static_cast<int> (-p) : 0;
    const int64_t lastExclusive = static_cast<int64_t> (S) - p;
    const int last = lastExclusive < N ? static_cast<int> (lastExclusive > 0 ? lastExclusive : 0) : N;

    for (int j = 0; j < N; ++j)
        frame[j] = 0.0f;
    for (int j = first; j < last; ++j)
        frame[j] = sqrtWindow[j] * signal[p + j];
}

int stft_forward (RealFft* fft, const float* signal, const StftParams* geometry, float* real, float* imaginary)
{
    const int B = geometry->numBins;
    const int T = geometry->numFrames;

    float* frame = real_fft_alloc_buffer (fft);
    if (frame == nullptr)
        return -2;

    for (int t = 0; t < T; ++t)
    {
        stft_window_frame (signal, geometry, t, frame);
        real_fft_forward (fft, frame);

        for (int k = 0; k < B; ++k)
        {
            const size_t index = static_cast<size_t> (k) * static_cast<size_t> (T) + static_cast<size_t> (t);
            real[index] = frame[2 * k];
            imaginary[index] = frame[2 * k + 1];
        }
    }

    real_fft_free_buffer (frame);
    return 0;
}

int stft_inverse (RealFft* fft, const float* real, const float* imaginary, const StftParams* geometry, float* output)
{
    const int N = geometry->fftSize;
    const int B = geometry->numBins;
    const int T = geometry->numFrames;
    const int S = geometry->numSamples;
    const int hop = geometry->hop;
    const float* sqrtWindow = geometry->sqrtWindow;

    for (int i = 0; i < S; ++i)
        output[i] = 0.0f;

    float* frame = real_fft_alloc_buffer (fft);
    if (frame == nullptr)
        return -2;

    const float scale = 1.0f / static_cast<float> (N);
    for (int t = 0; t < T; ++t)
    {
        for (int k = 0; k < B; ++k)
        {
            const size_t index = static_cast<size_t> (k) * static_cast<size_t> (T) + static_cast<size_t> (t);
            frame[2 * k] = real[index];
            frame[2 * k + 1] = imaginary[index];
        }

        real_fft_backward (fft, frame);

        const int64_t p = static_cast<int64_t> (t) * hop - N / 2;
        const int first = p < 0 ? static_cast<int> (-p) : 0;
        const int64_t lastExclusive = static_cast<int64_t> (S) - p;
        const int last = lastExclusive < N ? static_cast<int> (lastExclusive > 0 ? lastExclusive : 0) : N;

        // Samples that land in the padding are dropped.
        for (int j = first; j < last; ++j)
        {
            const float sample = frame[j] * scale;
            output[p + j] += sqrtWindow[j] * sample;
        }
    }

    real_fft_free_buffer (frame);

    const float* windowSum = geometry->windowSum + geometry->halfWindowPad;
    for (int i = 0; i < S; ++i)
    {
        const double sum = static_cast<double> (windowSum[i]);
        if (sum > 1e-10)
            output[i] = static_cast<float> (static_cast<double> (output[i]) / sum);
    }
    return 0;
}
