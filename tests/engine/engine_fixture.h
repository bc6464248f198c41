// Small helpers shared by the engine tests: an engine that releases itself,
// loading a signal the way the loader leaves it, and test signals.
#pragma once

#include "engine_setup.h"
#include "nmf_engine.h"
#include "numeric/real_fft.h"
#include "stft.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

struct EngineDeleter
{
    void operator() (NmfEngine* engine) const
    {
        engine_release (engine);
        delete engine;
    }
};

using EnginePtr = std::unique_ptr<NmfEngine, EngineDeleter>;

inline EnginePtr make_engine()
{
    EnginePtr engine (new NmfEngine);
    EXPECT_EQ (engine_init (engine.get()), 0);
    return engine;
}

inline float* heap_copy (const std::vector<float>& samples)
{
    auto* p = static_cast<float*> (std::malloc (sizeof (float) * (samples.empty() ? 1 : samples.size())));
    if (! samples.empty())
        std::memcpy (p, samples.data(), sizeof (float) * samples.size());
    return p;
}

// Installs a signal in the main layer as the loader leaves it: signal set,
// signalLoaded raised, stftReady cleared, new mix buffers asked for.
inline void load_signal (NmfEngine* engine, double sampleRate, const std::vector<float>& left,
                         const std::vector<float>* right = nullptr)
{
    NmfLayer* layer = engine->mainLayer;
    std::free (layer->signalL);
    std::free (layer->signalR);
    layer->signalL = heap_copy (left);
    layer->signalR = right != nullptr ? heap_copy (*right) : nullptr;
    layer->numSamples = static_cast<int32_t> (left.size());
    layer->sourceNumSamples = layer->numSamples;
    layer->numChannels = right != nullptr ? 2 : 1;
    layer->sampleRate = sampleRate;
    layer->signalLoaded = 1;
    layer->stftReady = 0;
    engine->reallocMixBuffers = 1;
}

// Deterministic noise in -1 .. 1 (a small LCG, independent of the engine's).
class TestNoise
{
public:
    explicit TestNoise (uint32_t seed) : state (seed) {}
    float next()
    {
        state = state * 1664525u + 1013904223u;
        return static_cast<float> ((state >> 8) & 0xffffffu) / 8388607.5f - 1.0f;
    }

private:
    uint32_t state;
};

// A mix that a decomposition can pull apart: a low tone that plays in the
// first half, a high tone in the second half and short noise bursts.
inline std::vector<float> make_tones_and_bursts (int numSamples, double sampleRate, uint32_t seed = 7)
{
    std::vector<float> x (static_cast<size_t> (numSamples));
    TestNoise noise (seed);
    const double twoPi = 2.0 * 3.14159265358979323846;
    for (int i = 0; i < numSamples; ++i)
    {
        const double t = i / sampleRate;
        double v = 0.0;
        if (i < numSamples / 2)
            v += 0.4 * std::sin (twoPi * 220.0 * t);
        else
            v += 0.3 * std::sin (twoPi * 1760.0 * t);
        const int burstPeriod = static_cast<int> (sampleRate * 0.25);
        if (burstPeriod > 0 && i % burstPeriod < burstPeriod / 8)
            v += 0.2 * noise.next();
        x[static_cast<size_t> (i)] = static_cast<float> (v);
    }
    return x;
}

// A small magnitude spectrogram cut to `frames` frames: the STFT of x with an
// imposed FFT size, the kind of V the driver factorizes.
struct Spectrogram
{
    int B = 0;
    int T = 0;
    std::vector<float> V;
};

inline Spectrogram magnitude_spectrogram (const std::vector<float>& x, int sampleRate, int fftSize, int frames)
{
    StftParams g = stft_setup (0.08f, 0.75f, sampleRate, static_cast<int> (x.size()), fftSize, 2);
    EXPECT_GE (g.numFrames, frames);
    RealFft* fft = real_fft_create (g.fftSize);
    const size_t cells = static_cast<size_t> (g.numBins) * static_cast<size_t> (g.numFrames);
    std::vector<float> re (cells), im (cells);
    stft_forward (fft, x.data(), &g, re.data(), im.data());
    real_fft_destroy (fft);

    Spectrogram s;
    s.B = g.numBins;
    s.T = frames;
    s.V.resize (static_cast<size_t> (s.B) * static_cast<size_t> (s.T));
    for (int b = 0; b < s.B; ++b)
        for (int t = 0; t < s.T; ++t)
        {
            const size_t from = static_cast<size_t> (b) * static_cast<size_t> (g.numFrames) + static_cast<size_t> (t);
            s.V[static_cast<size_t> (b) * static_cast<size_t> (s.T) + static_cast<size_t> (t)] =
                std::sqrt (re[from] * re[from] + im[from] * im[from]);
        }
    stft_params_free (&g);
    return s;
}
