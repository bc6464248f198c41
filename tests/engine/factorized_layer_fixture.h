// An engine whose main layer looks freshly factorized, built by hand so that
// remix and time-shift tests control every sample of every component.
#pragma once

#include "cell_state.h"
#include "engine_setup.h"
#include "nmf_engine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>
#include <vector>

class FactorizedEngine
{
public:
    // S samples, K components, a mono (1) or stereo (2) sound. Component i
    // holds distinct integers in both channels (left i*S + j, right the
    // negated value), which floats represent exactly, so every rotation can
    // be told apart.
    FactorizedEngine (int S, int K, int channels, int hop = 1024, int frames = 0)
        : engine (std::make_unique<NmfEngine>())
    {
        EXPECT_EQ (engine_init (engine.get()), 0);
        NmfLayer& L = *engine->mainLayer;
        L.numSamples = S;
        L.sourceNumSamples = S;
        L.numChannels = channels;
        L.factorizedChannels = channels;
        L.sampleRate = 44100.0;
        L.signalLoaded = 1;
        L.stftReady = 1;
        L.nmf.numComponents = K;
        L.stft.hop = hop;
        L.stft.numSamples = S;
        L.stft.numFrames = frames > 0 ? frames : S / hop + 5;
        L.numFrames = L.stft.numFrames;

        L.componentOutL = static_cast<float**> (std::calloc (static_cast<size_t> (K), sizeof (float*)));
        L.numOutL = K;
        if (channels > 1)
        {
            L.componentOutR = static_cast<float**> (std::calloc (static_cast<size_t> (K), sizeof (float*)));
            L.numOutR = K;
        }
        for (int i = 0; i < K; ++i)
        {
            L.componentOutL[i] = allocSignal (S);
            if (channels > 1)
                L.componentOutR[i] = allocSignal (S);
        }
        L.numComponentsOut = K;
        fillComponents ([S] (int i, int j, int channel) {
            const float v = static_cast<float> (i * S + j);
            return channel == 0 ? v : -v;
        });

        const float pan = channels == 1 ? static_cast<float> (std::cos (M_PI / 4.0)) : 1.0f;
        for (int i = 0; i < kMaxComponents; ++i)
        {
            engine->panLeft[i] = pan;
            engine->panRight[i] = static_cast<float> (channels == 1 ? std::sin (M_PI / 4.0) : 1.0);
        }
        for (int i = 0; i < K; ++i)
            L.stateMatrix[i][i] = cellValue (CellState::On);

        // As after a factorization that reallocated the mix pairs.
        engine->mixA = { allocSignal (S), allocSignal (S) };
        engine->mixB = { allocSignal (S), allocSignal (S) };
        engine->currentMix.set (engine->mixA);
        engine->lastWrittenPairIsA.store (1);

        L.isFactorized.store (1);
        L.hasResult = 1;
    }

    ~FactorizedEngine() { engine_release (engine.get()); }

    FactorizedEngine (const FactorizedEngine&) = delete;
    FactorizedEngine& operator= (const FactorizedEngine&) = delete;

    NmfEngine& e() { return *engine; }
    NmfLayer& layer() { return *engine->mainLayer; }
    int S() const { return engine->mainLayer->numSamples; }
    int K() const { return engine->mainLayer->nmf.numComponents; }

    float* left (int i) { return layer().componentOutL[i]; }
    float* right (int i) { return layer().componentOutR[i]; }

    // Sets sample j of channel c (0 left, 1 right) of component i to f(i, j, c).
    void fillComponents (const std::function<float (int, int, int)>& f)
    {
        NmfLayer& L = layer();
        for (int i = 0; i < L.numOutL; ++i)
            for (int j = 0; j < L.numSamples; ++j)
                L.componentOutL[i][j] = f (i, j, 0);
        for (int i = 0; i < L.numOutR; ++i)
            for (int j = 0; j < L.numSamples; ++j)
                L.componentOutR[i][j] = f (i, j, 1);
    }

    void fillComponents (float value)
    {
        fillComponents ([value] (int, int, int) { return value; });
    }

    void setDiagonal (const std::vector<CellState>& states)
    {
        for (size_t i = 0; i < states.size(); ++i)
            layer().stateMatrix[i][i] = cellValue (states[i]);
    }

    // Copies of one component's channels, to compare against after a shift.
    std::vector<float> copyLeft (int i) { return { left (i), left (i) + S() }; }
    std::vector<float> copyRight (int i) { return { right (i), right (i) + S() }; }

    static void fillPair (const MixPair& pair, int S, float value)
    {
        for (int j = 0; j < S; ++j)
            pair.left[j] = pair.right[j] = value;
    }

private:
    static float* allocSignal (int S)
    {
        return static_cast<float*> (std::calloc (static_cast<size_t> (S > 0 ? S : 1), sizeof (float)));
    }

    std::unique_ptr<NmfEngine> engine;
};

// True when `now` is `before` rotated by k: sample j moved to (j + k) mod S.
inline bool isRotation (const std::vector<float>& before, const float* now, int64_t k)
{
    const int64_t S = static_cast<int64_t> (before.size());
    if (S == 0)
        return true;
    const int64_t r = ((k % S) + S) % S;
    for (int64_t j = 0; j < S; ++j)
        if (now[(j + r) % S] != before[static_cast<size_t> (j)])
            return false;
    return true;
}
