// Shared set-up for the playback tests: a processor with a hand-made result
// (mix pairs, main sound, layer fields) and a play head whose position each
// case sets.
#pragma once

#include "SorvaneAudioProcessor.h"
#include "nmf_engine.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <vector>

struct TestPlayHead : juce::AudioPlayHead
{
    juce::Optional<PositionInfo> info;

    juce::Optional<PositionInfo> getPosition() const override { return info; }

    // tempo <= 0 leaves the tempo out; a negative lastBar leaves the bar out.
    void set (double bpm, bool playing, double lastBar, double ppq)
    {
        PositionInfo p;
        if (bpm > 0.0)
            p.setBpm (bpm);
        p.setIsPlaying (playing);
        if (lastBar >= 0.0)
            p.setPpqPositionOfLastBarStart (lastBar);
        p.setPpqPosition (ppq);
        info = p;
    }
};

using SampleFn = std::function<float (int channel, int index)>;

// Position-coded signals: every sample tells where it was read from.
inline float wetA (int ch, int i) { return ch == 0 ? (float) (i + 1) : -(float) (i + 1); }
inline float ones (int, int) { return 1.0f; }

// Gains of a ramp from g0 to g1 over a span of L samples, as the callback
// builds them (step added once per sample in single precision).
inline std::vector<float> rampGains (int L, float g0, float g1)
{
    std::vector<float> g ((size_t) L);
    const float step = (g1 - g0) / (float) L;
    float x = g0;
    for (int k = 0; k < L; ++k)
    {
        g[(size_t) k] = x;
        x += step;
    }
    return g;
}

class PlaybackFixture : public ::testing::Test
{
protected:
    juce::ScopedJuceInitialiser_GUI juceRuntime;
    std::unique_ptr<SorvaneAudioProcessor> p;
    TestPlayHead head;
    juce::MidiBuffer midi;

    void SetUp() override
    {
        p = std::make_unique<SorvaneAudioProcessor>();
        p->setPlayHead (&head);
    }

    void TearDown() override
    {
        if (p != nullptr)
            p->setPlayHead (nullptr);
        p.reset();
    }

    // Prepared at full volume so that outputs compare with the mix directly.
    void prepare (double rate = 48000.0, int block = 16)
    {
        p->prepareToPlay (rate, block);
        p->volumeSmoother.setCurrentAndTargetValue (1.0f);
    }

    static float* makeArray (int S, const SampleFn& f, int ch)
    {
        auto* a = static_cast<float*> (std::malloc (sizeof (float) * (size_t) std::max (S, 1)));
        for (int i = 0; i < S; ++i)
            a[i] = f (ch, i);
        return a;
    }

    // A factorized sound of S samples: pair A holds `wet` (and is current),
    // pair B holds `wetB`, the dry sound holds `dry` with `channels` channels.
    void loadSound (int S, int channels = 2, SampleFn wet = wetA, SampleFn dry = nullptr,
                    SampleFn wetB = nullptr, double rate = 48000.0)
    {
        auto* e = p->engine.get();
        auto* layer = e->mainLayer;
        layer->numSamples = S;
        layer->numChannels = channels;
        layer->sampleRate = rate;
        layer->signalLoaded = 1;
        layer->isFactorized.store (1);
        e->mixA = { makeArray (S, wet, 0), makeArray (S, wet, 1) };
        const SampleFn b = wetB ? wetB : SampleFn ([] (int, int) { return 0.0f; });
        e->mixB = { makeArray (S, b, 0), makeArray (S, b, 1) };
        e->currentMix.set (e->mixA);
        e->previousMix.set (e->mixB);
        e->lastWrittenPairIsA.store (1);

        p->mainSound.setSize (channels, S);
        for (int ch = 0; ch < channels; ++ch)
            for (int i = 0; i < S; ++i)
                p->mainSound.setSample (ch, i, dry ? dry (ch, i) : 0.0f);

        p->playStart = 0;
        p->playEnd = S;
        p->pendingStart = 0;
        p->pendingEnd = S;
        p->soundSeconds = (float) (S / rate);
        p->soundSecondsSet = true;
        p->syncBeats = 8;
    }

    // A remix published while playing: pair B was written last.
    void publishB()
    {
        p->engine->lastWrittenPairIsA.store (0);
        p->engine->swapPending.store (1);
    }

    juce::AudioBuffer<float> run (int n, int channels = 2)
    {
        juce::AudioBuffer<float> b (channels, n);
        for (int ch = 0; ch < channels; ++ch)
            for (int i = 0; i < n; ++i)
                b.setSample (ch, i, 99.0f); // the callback must overwrite everything
        p->processBlock (b, midi);
        return b;
    }

    // Starts playback and runs the fade-in block.
    void startAndSettle (int n)
    {
        p->setPlaying (true);
        run (n);
    }
};

// Expects channel `ch` of `b` to equal `expected` sample by sample.
inline void expectSamples (const juce::AudioBuffer<float>& b, int ch, const std::vector<float>& expected,
                           float tolerance = 0.0f)
{
    ASSERT_EQ ((size_t) b.getNumSamples(), expected.size());
    for (int i = 0; i < b.getNumSamples(); ++i)
    {
        if (tolerance == 0.0f)
            EXPECT_EQ (b.getSample (ch, i), expected[(size_t) i]) << "channel " << ch << " sample " << i;
        else
            EXPECT_NEAR (b.getSample (ch, i), expected[(size_t) i], tolerance) << "channel " << ch << " sample " << i;
    }
}

// Mix samples [from, from + count) of a signal, times per-sample gains.
inline std::vector<float> readOut (const SampleFn& f, int ch, int from, int count, const std::vector<float>* gains = nullptr)
{
    std::vector<float> v ((size_t) count);
    for (int k = 0; k < count; ++k)
        v[(size_t) k] = f (ch, from + k) * (gains ? (*gains)[(size_t) k] : 1.0f);
    return v;
}

inline std::vector<float> concat (std::vector<float> a, const std::vector<float>& b)
{
    a.insert (a.end(), b.begin(), b.end());
    return a;
}
