#include "component_synthesis.h"

#include "cancel_watch.h"
#include "compute_options.h"
#include "fresh_pages.h"
#include "nmf_engine.h"
#include "nmf_layer.h"
#include "numeric/real_fft.h"
#include "worker_pool.h"

#include <xmmintrin.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>

namespace
{
// Frames transformed together: their slices of each spectrogram row are read
// as one piece of a cache line.
constexpr int kFrameGroup = 16;

// Samples per task of the final normalisation.
constexpr int kSampleChunk = 1 << 16;

// How many bins ahead the spectrogram slices are fetched.
constexpr int kPrefetchBins = 8;

// Asks for the cache lines of n floats from p (the first and the last, which
// is all a slice of at most kFrameGroup floats spans).
inline void prefetch_slice (const float* p, int n)
{
    __builtin_prefetch (p);
    __builtin_prefetch (p + n - 1);
}

int min_int (int a, int b)
{
    return a < b ? a : b;
}

size_t at (int row, int columns)
{
    return static_cast<size_t> (row) * static_cast<size_t> (columns);
}

// One bin of a whole group of frames: mask M[f] = (w row[f]) / den[f], then
// the pair (M re, M im) of frame f into out[ch][f] at `slot`, four frames at
// a time. The same operations in the same order as one frame at a time;
// only the stores of each pair go out together.
inline void masked_bin (float w, const float* row, const float* den, const float* const* real,
                        const float* const* imaginary, int channels, size_t base, float* const (*out)[kFrameGroup],
                        int slot)
{
    const __m128 wv = _mm_set1_ps (w);
    __m128 mask[kFrameGroup / 4];
    for (int q = 0; q < kFrameGroup / 4; ++q)
        mask[q] = _mm_div_ps (_mm_mul_ps (wv, _mm_loadu_ps (row + 4 * q)), _mm_loadu_ps (den + 4 * q));
    for (int ch = 0; ch < channels; ++ch)
    {
        const float* re = real[ch] + base;
        const float* im = imaginary[ch] + base;
        float* const* frame = out[ch];
        for (int q = 0; q < kFrameGroup / 4; ++q)
        {
            const __m128 r = _mm_mul_ps (mask[q], _mm_loadu_ps (re + 4 * q));
            const __m128 m = _mm_mul_ps (mask[q], _mm_loadu_ps (im + 4 * q));
            const __m128 low = _mm_unpacklo_ps (r, m);  // frames 4q, 4q + 1
            const __m128 high = _mm_unpackhi_ps (r, m); // frames 4q + 2, 4q + 3
            _mm_storel_pi (reinterpret_cast<__m64*> (frame[4 * q] + slot), low);
            _mm_storeh_pi (reinterpret_cast<__m64*> (frame[4 * q + 1] + slot), low);
            _mm_storel_pi (reinterpret_cast<__m64*> (frame[4 * q + 2] + slot), high);
            _mm_storeh_pi (reinterpret_cast<__m64*> (frame[4 * q + 3] + slot), high);
        }
    }
}
} // namespace

struct ComponentSynthesis
{
    const NmfEngine* engine = nullptr;
    const NmfLayer* layer = nullptr;
    WorkerPool* pool = nullptr;
    int numWorkers = 0;
    int channels = 1;
    int numComponents = 0;
    int chunkFrames = 0;  // frames per chunk of the overlap-add rounds
    int numChunks = 0;
    float** buffers = nullptr;     // numWorkers x channels x kFrameGroup FFT frame buffers
    float* denominators = nullptr; // numWorkers x B x kFrameGroup: model + 0.1 of the group being made
    float* columns = nullptr;      // K x B: each component's W column, in the layer's order
    const float* rows[kMaxComponents] = {};     // each component's H row, T values
    float* outputs[kMaxComponents][2] = {};

    // The run under way.
    CancelWatch cancel;
    std::atomic<double>* progress = nullptr;
    double progressFrom = 0.0;
    std::atomic<int> chunksDone { 0 };

    void release()
    {
        if (buffers != nullptr)
        {
            const int n = numWorkers * channels * kFrameGroup;
            for (int i = 0; i < n; ++i)
                real_fft_free_buffer (buffers[i]);
            std::free (buffers);
        }
        std::free (denominators);
        std::free (columns);
        worker_pool_destroy (pool);
    }

    // Raises the progress to its share of the chunks done; never lowers it,
    // whichever worker gets there first.
    void chunk_done()
    {
        if (progress == nullptr)
            return;
        const int done = chunksDone.fetch_add (1) + 1;
        const double value = progressFrom + (1.0 - progressFrom) * done / (numChunks + 1);
        double current = progress->load();
        while (current < value && ! progress->compare_exchange_weak (current, value))
        {
        }
    }

    // Overlap-adds the frames of one chunk into every component's outputs.
    void chunk (int c, int worker)
    {
        const StftParams& g = layer->stft;
        const int T = layer->numFrames;
        const int B = g.numBins;
        const int N = g.fftSize;
        const int S = g.numSamples;
        const float* model = engine->modelSpectrogram;
        const float* real[2] = { layer->stftReL, layer->stftReR };
        const float* imaginary[2] = { layer->stftImL, layer->stftImR };
        const RealFft* fft = engine->dftDescriptor;
        float* const* frames = buffers + static_cast<size_t> (worker) * static_cast<size_t> (channels * kFrameGroup);
        float* const den = denominators + static_cast<size_t> (worker) * at (B, kFrameGroup);
        const float scale = 1.0f / static_cast<float> (N);

        const int t0 = c * chunkFrames;
        const int t1 = min_int (t0 + chunkFrames, T);
        for (int tg = t0; tg < t1; tg += kFrameGroup)
        {
            if (cancel.stop())
                return;
            const int n = min_int (kFrameGroup, t1 - tg);

            // The mask's denominator of these frames, the same for every
            // component.
            for (int b = 0; b < B; ++b)
            {
                const size_t base = at (b, T) + static_cast<size_t> (tg);
                if (b + kPrefetchBins < B)
                    prefetch_slice (model + base + at (kPrefetchBins, T), n);
                for (int f = 0; f < n; ++f)
                    den[at (b, kFrameGroup) + static_cast<size_t> (f)] = model[base + static_cast<size_t> (f)] + 0.1f;
            }

            for (int i = 0; i < numComponents; ++i)
            {
                const float* column = columns + at (i, B);
                const float* row = rows[i];

                // Masked spectra of n frames, bin by bin. Each bin's slices
                // lie a whole spectrogram row apart, so the rows a few bins
                // ahead are fetched early: from memory for the first
                // component, and for the others again, as the group's FFTs
                // in between have pushed them out to the shared cache.
                float* out[2][kFrameGroup];
                for (int ch = 0; ch < channels; ++ch)
                    for (int f = 0; f < n; ++f)
                        out[ch][f] = frames[ch * kFrameGroup + f];
                for (int b = 0; b < B; ++b)
                {
                    const size_t base = at (b, T) + static_cast<size_t> (tg);
                    if (b + kPrefetchBins < B)
                    {
                        const size_t ahead = base + at (kPrefetchBins, T);
                        for (int ch = 0; ch < channels; ++ch)
                        {
                            prefetch_slice (real[ch] + ahead, n);
                            prefetch_slice (imaginary[ch] + ahead, n);
                        }
                    }
                    const float* d = den + at (b, kFrameGroup);
                    if (n == kFrameGroup)
                    {
                        masked_bin (column[b], row + tg, d, real, imaginary, channels, base, out, 2 * b);
                        continue;
                    }
                    const float w = column[b];
                    float mask[kFrameGroup];
                    for (int f = 0; f < n; ++f)
                        mask[f] = (w * row[tg + f]) / d[f];
                    for (int ch = 0; ch < channels; ++ch)
                    {
                        const float* re = real[ch] + base;
                        const float* im = imaginary[ch] + base;
                        for (int f = 0; f < n; ++f)
                        {
                            out[ch][f][2 * b] = mask[f] * re[f];
                            out[ch][f][2 * b + 1] = mask[f] * im[f];
                        }
                    }
                }

                for (int ch = 0; ch < channels; ++ch)
                {
                    float* output = outputs[i][ch];
                    for (int f = 0; f < n; ++f)
                    {
                        float* frame = frames[ch * kFrameGroup + f];
                        real_fft_backward (fft, frame);

                        const int64_t p = static_cast<int64_t> (tg + f) * g.hop - N / 2;
                        const int first = p < 0 ? static_cast<int> (-p) : 0;
                        const int64_t lastExclusive = static_cast<int64_t> (S) - p;
                        const int last = lastExclusive < N ? static_cast<int> (lastExclusive > 0 ? lastExclusive : 0) : N;
                        for (int j = first; j < last; ++j)
                        {
                            const float sample = frame[j] * scale;
                            output[p + j] += g.sqrtWindow[j] * sample;
                        }
                    }
                }
            }
        }
        chunk_done();
    }

    // Divides samples [s0, s1) of every output by the window sum, as
    // stft_inverse does.
    void normalise (int s0, int s1) const
    {
        const float* windowSum = layer->stft.windowSum + layer->stft.halfWindowPad;
        for (int i = 0; i < numComponents; ++i)
            for (int ch = 0; ch < channels; ++ch)
            {
                float* output = outputs[i][ch];
                for (int n = s0; n < s1; ++n)
                {
                    const double sum = static_cast<double> (windowSum[n]);
                    if (sum > 1e-10)
                        output[n] = static_cast<float> (static_cast<double> (output[n]) / sum);
                }
            }
    }
};

ComponentSynthesis* component_synthesis_create (const NmfEngine* engine, const NmfLayer* layer,
                                                const ComputeOptions* options)
{
    const int K = layer->nmf.numComponents;
    if (engine->dftDescriptor == nullptr || layer->stft.fftSize <= 0 || layer->stft.hop <= 0 || K < 1
        || K > kMaxComponents)
        return nullptr;
    auto* s = new (std::nothrow) ComponentSynthesis;
    if (s == nullptr)
        return nullptr;
    s->engine = engine;
    s->layer = layer;
    s->channels = layer->factorizedChannels > 1 ? 2 : 1;
    s->numComponents = K;

    // Chunks two apart must not share a sample: a chunk's frames reach
    // (chunkFrames + N/hop) hops, so chunkFrames >= N/hop suffices.
    const int N = layer->stft.fftSize, hop = layer->stft.hop;
    const int reach = (N + hop - 1) / hop;
    s->chunkFrames = 4 * kFrameGroup;
    while (s->chunkFrames < reach)
        s->chunkFrames += kFrameGroup;
    s->numChunks = (layer->numFrames + s->chunkFrames - 1) / s->chunkFrames;

    int threads = options != nullptr && options->numThreads > 0 ? options->numThreads : worker_pool_default_threads();
    const int useful = (s->numChunks + 1) / 2;
    if (threads > useful)
        threads = useful > 0 ? useful : 1;
    s->pool = threads > 1 ? worker_pool_create (threads) : nullptr;
    s->numWorkers = worker_pool_size (s->pool);
    if (options != nullptr && options->use != nullptr)
    {
        // The odd round has the fewer chunks.
        options->use->workers = s->numWorkers;
        options->use->tasksPerRound = s->numChunks / 2;
    }

    const int B = layer->stft.numBins;
    const int numBuffers = s->numWorkers * s->channels * kFrameGroup;
    s->buffers = static_cast<float**> (std::calloc (static_cast<size_t> (numBuffers), sizeof (float*)));
    s->denominators = static_cast<float*> (std::malloc (sizeof (float) * static_cast<size_t> (s->numWorkers) * at (B, kFrameGroup)));
    s->columns = static_cast<float*> (std::malloc (sizeof (float) * at (K, B)));
    bool ok = s->buffers != nullptr && s->denominators != nullptr && s->columns != nullptr;
    for (int i = 0; ok && i < numBuffers; ++i)
    {
        s->buffers[i] = real_fft_alloc_buffer (engine->dftDescriptor);
        ok = s->buffers[i] != nullptr;
    }
    if (! ok)
    {
        s->release();
        delete s;
        return nullptr;
    }
    return s;
}

void component_synthesis_destroy (ComponentSynthesis* synthesis)
{
    if (synthesis == nullptr)
        return;
    synthesis->release();
    delete synthesis;
}

int component_synthesis_run (ComponentSynthesis* s, std::atomic<double>* progress, const std::atomic<uint8_t>* cancel)
{
    const NmfLayer* layer = s->layer;
    const int B = layer->stft.numBins;
    const int T = layer->numFrames;
    const int K = s->numComponents;
    const int S = layer->stft.numSamples;

    if (cancel != nullptr && cancel->load() == 1)
        return -1;

    FreshBlock signals[2 * kMaxComponents];
    for (int i = 0; i < K; ++i)
    {
        const int c = layer->componentOrder[i];
        for (int b = 0; b < B; ++b)
            s->columns[at (i, B) + static_cast<size_t> (b)] = layer->W[at (b, layer->nmf.numComponents) + static_cast<size_t> (c)];
        s->rows[i] = layer->H + at (layer->componentOrderH[i], T);
        s->outputs[i][0] = layer->componentOutL[i];
        s->outputs[i][1] = s->channels > 1 ? layer->componentOutR[i] : nullptr;
        signals[2 * i] = { s->outputs[i][0], static_cast<size_t> (S) };
        signals[2 * i + 1] = { s->outputs[i][1], static_cast<size_t> (S) };
    }
    // The signals are new: their pages are faulted in on every thread at once
    // rather than by the overlap-add, whose neighbouring chunks share pages.
    ComputeOptions touchOptions;
    touchOptions.numThreads = s->numWorkers;
    fault_in_blocks (signals, 2 * K, &touchOptions, cancel);

    s->cancel.reset (cancel);
    s->progress = progress;
    s->progressFrom = progress != nullptr ? progress->load() : 0.0;
    s->chunksDone.store (0);

    // Even chunks, then odd chunks: within a round no two chunks overlap.
    for (int parity = 0; parity < 2; ++parity)
    {
        const int count = (s->numChunks - parity + 1) / 2;
        auto round = [s, parity] (int task, int worker) { s->chunk (2 * task + parity, worker); };
        worker_pool_for (s->pool, count, round);
        if (s->cancel.seen())
            return -1;
    }

    const int numSampleChunks = (S + kSampleChunk - 1) / kSampleChunk;
    auto normalise = [s, S] (int task, int) {
        const int s0 = task * kSampleChunk;
        s->normalise (s0, min_int (s0 + kSampleChunk, S));
    };
    worker_pool_for (s->pool, numSampleChunks, normalise);
    return 0;
}
