// A finished decomposition put into a processor by hand, for the benches of
// the editor and its waveform area: component signals that look like a
// decomposed drum loop with a bass line, zeroed mix pairs of the sound's
// length, every component on. No factorization runs, so the bench measures
// only what it names.
#pragma once

#include "SorvaneAudioProcessor.h"

#include "cell_state.h"
#include "nmf_engine.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace bench
{
inline float* allocSignal (int numSamples)
{
    auto* p = static_cast<float*> (std::calloc (static_cast<size_t> (numSamples), sizeof (float)));
    if (p == nullptr)
    {
        std::fprintf (stderr, "out of memory\n");
        std::exit (1);
    }
    return p;
}

// Component i: a tone of its own pitch whose loudness follows a rhythm of
// its own (a beat every 0.5 s / (i + 1)), with a short click on each beat,
// a little quieter on the right.
inline void makeComponent (float* left, float* right, int i, int numSamples, int sampleRate)
{
    const double pi2 = 2.0 * 3.14159265358979323846;
    const double freq = 55.0 * std::pow (1.5, i);
    const int period = sampleRate / (2 * (i + 1));
    for (int j = 0; j < numSamples; ++j)
    {
        const int phase = j % period;
        const double envelope = std::exp (-6.0 * phase / period);
        const double click = phase < 40 ? 0.6 * (1.0 - phase / 40.0) : 0.0;
        const double v = 0.4 * envelope * std::sin (pi2 * freq * j / sampleRate) + click;
        left[j] = static_cast<float> (v);
        right[j] = static_cast<float> (0.8 * v);
    }
}

// A stereo result of K components and numSamples samples at sampleRate.
inline void installResult (SorvaneAudioProcessor& p, int numSamples, int K, int sampleRate)
{
    NmfEngine& e = *p.engine;
    NmfLayer& L = *e.mainLayer;
    L.numSamples = numSamples;
    L.sourceNumSamples = numSamples;
    L.numChannels = 2;
    L.factorizedChannels = 2;
    L.sampleRate = sampleRate;
    L.signalLoaded = 1;
    L.nmf.numComponents = K;
    L.stft.hop = 882;
    L.stft.numSamples = numSamples;
    L.stft.numFrames = numSamples / 882 + 5;
    L.componentOutL = static_cast<float**> (std::calloc (static_cast<size_t> (K), sizeof (float*)));
    L.componentOutR = static_cast<float**> (std::calloc (static_cast<size_t> (K), sizeof (float*)));
    L.numOutL = L.numOutR = L.numComponentsOut = K;
    for (int i = 0; i < K; ++i)
    {
        L.componentOutL[i] = allocSignal (numSamples);
        L.componentOutR[i] = allocSignal (numSamples);
        makeComponent (L.componentOutL[i], L.componentOutR[i], i, numSamples, sampleRate);
        L.stateMatrix[i][i] = cellValue (CellState::On);
        L.stateBackup[i][i] = cellValue (CellState::On);
    }
    e.mixA = { allocSignal (numSamples), allocSignal (numSamples) };
    e.mixB = { allocSignal (numSamples), allocSignal (numSamples) };
    e.currentMix.set (e.mixB);
    e.lastWrittenPairIsA.store (0);
    e.beats.store (96);
    L.isFactorized.store (1);
    L.hasResult = 1;
    p.playEnd = numSamples;
}

// The sorted times in milliseconds of runs calls of run, each after a call
// of prepare (not timed).
template <typename Prepare, typename Run>
std::vector<double> timesMs (int runs, Prepare&& prepare, Run&& run)
{
    std::vector<double> times;
    for (int r = 0; r < runs; ++r)
    {
        prepare();
        const auto start = std::chrono::steady_clock::now();
        run();
        const auto end = std::chrono::steady_clock::now();
        times.push_back (std::chrono::duration<double, std::milli> (end - start).count());
    }
    std::sort (times.begin(), times.end());
    return times;
}
} // namespace bench
