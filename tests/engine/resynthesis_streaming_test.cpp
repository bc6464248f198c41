// The frame-by-frame, multi-threaded resynthesis that layer_synthesize_all
// runs, against the plain path kept in the engine: layer_synthesize_component
// with a whole component spectrogram, mask_and_resynthesize and stft_inverse.

#include "compute_options.h"
#include "decomposition.h"
#include "engine_fixture.h"
#include "nmf_engine.h"
#include "stft.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <thread>
#include <vector>

namespace
{
using Signals = std::vector<std::vector<float>>;

// Copies of the layer's component signals, left channel first.
Signals copy_outputs (const NmfLayer* layer)
{
    Signals out;
    const size_t S = static_cast<size_t> (layer->numSamples);
    for (int i = 0; i < layer->numOutL; ++i)
        out.emplace_back (layer->componentOutL[i], layer->componentOutL[i] + S);
    for (int i = 0; i < layer->numOutR; ++i)
        out.emplace_back (layer->componentOutR[i], layer->componentOutR[i] + S);
    return out;
}
} // namespace

// 8 kHz gives 513 bins; 34 seconds give 1063 frames, in 17 chunks of 64
// frames, so each overlap-add round has work for all of the most threads
// compared. For a mono and a stereo sound: every component signal within
// 1e-4 of the plain path, and the same signals bit for bit whatever the
// thread count.
TEST (ResynthesisStreaming, MatchesThePlainPathOnEveryThreadCount)
{
    const int S = 34 * 8000 + 77;
    const std::vector<float> left = make_tones_and_bursts (S, 8000.0, 21);
    const std::vector<float> right = make_tones_and_bursts (S, 8000.0, 22);

    for (bool stereo : { false, true })
    {
        SCOPED_TRACE (stereo ? "stereo" : "mono");
        auto engine = make_engine();
        NmfLayer* layer = engine->mainLayer;
        load_signal (engine.get(), 8000.0, left, stereo ? &right : nullptr);
        const int K = 5;
        engine_factorize_layer (engine.get(), K);
        ASSERT_EQ (layer->isFactorized.load(), 1);
        ASSERT_EQ (layer->stft.numBins, 513);
        const int B = layer->stft.numBins, T = layer->numFrames;

        // What the driver made, then the same again on other thread counts.
        const Signals streamed = copy_outputs (layer);
        ASSERT_EQ (streamed.size(), static_cast<size_t> (stereo ? 2 * K : K));
        for (int threads : { 1, 2, 3, 8 })
        {
            SCOPED_TRACE (testing::Message() << threads << " threads");
            ParallelUse use;
            ComputeOptions options;
            options.numThreads = threads;
            options.use = &use;
            ASSERT_EQ (layer_synthesize_all_with (engine.get(), layer, &options), 0);
            EXPECT_EQ (use.workers, threads);
            EXPECT_GE (use.tasksPerRound, threads);
            EXPECT_EQ (layer->progress.load(), 1.0);
            const Signals again = copy_outputs (layer);
            ASSERT_EQ (again.size(), streamed.size());
            for (size_t c = 0; c < again.size(); ++c)
                ASSERT_EQ (again[c], streamed[c]) << "signal " << c;
        }

        // The plain path, one component at a time, into the same signals.
        std::vector<float> work (static_cast<size_t> (B) * static_cast<size_t> (T));
        for (int i = 0; i < K; ++i)
            ASSERT_EQ (layer_synthesize_component (engine.get(), layer, i, work.data(), true), 0);
        const Signals plain = copy_outputs (layer);

        double largest = 0.0;
        for (size_t c = 0; c < plain.size(); ++c)
            for (int n = 0; n < S; ++n)
            {
                const double d = std::fabs (static_cast<double> (plain[c][static_cast<size_t> (n)])
                                            - streamed[c][static_cast<size_t> (n)]);
                largest = std::max (largest, d);
            }
        EXPECT_LT (largest, 1e-4);

        // The components are not trivially silent.
        double energy = 0.0;
        for (float v : plain[0])
            energy += static_cast<double> (v) * v;
        EXPECT_GT (energy, 1.0);
    }
}

// A sound shorter than half a window and a sound of a single frame go
// through the chunked overlap-add without touching memory outside the
// signals (the sanitizer build checks) and agree with the plain path.
TEST (ResynthesisStreaming, ShortSoundsAgreeWithThePlainPath)
{
    for (int S : { 1, 300, 2100 })
    {
        SCOPED_TRACE (testing::Message() << S << " samples");
        auto engine = make_engine();
        NmfLayer* layer = engine->mainLayer;
        const std::vector<float> x = make_tones_and_bursts (S, 8000.0, 5);
        load_signal (engine.get(), 8000.0, x, &x);
        engine_factorize_layer (engine.get(), 3);
        ASSERT_EQ (layer->isFactorized.load(), 1);
        const Signals streamed = copy_outputs (layer);

        std::vector<float> work (static_cast<size_t> (layer->stft.numBins) * static_cast<size_t> (layer->numFrames));
        for (int i = 0; i < 3; ++i)
            ASSERT_EQ (layer_synthesize_component (engine.get(), layer, i, work.data(), true), 0);
        const Signals plain = copy_outputs (layer);
        for (size_t c = 0; c < plain.size(); ++c)
            for (int n = 0; n < S; ++n)
                ASSERT_NEAR (plain[c][static_cast<size_t> (n)], streamed[c][static_cast<size_t> (n)], 1e-4)
                    << "signal " << c << " sample " << n;
    }
}

// Two plug-in instances decomposing at the same time, each with its own
// worker threads: both get exactly what a decomposition alone gets.
TEST (ResynthesisStreaming, TwoEnginesAtOnceGiveTheirSoloResults)
{
    const int S = 4 * 8000;
    const std::vector<float> left = make_tones_and_bursts (S, 8000.0, 31);
    const std::vector<float> right = make_tones_and_bursts (S, 8000.0, 32);
    auto decompose = [&] (Signals* out) {
        auto engine = make_engine();
        load_signal (engine.get(), 8000.0, left, &right);
        engine_factorize_layer (engine.get(), 4);
        if (engine->mainLayer->isFactorized.load() == 1)
            *out = copy_outputs (engine->mainLayer);
    };

    Signals solo, first, second;
    decompose (&solo);
    ASSERT_EQ (solo.size(), 8u);
    std::thread a (decompose, &first);
    std::thread b (decompose, &second);
    a.join();
    b.join();
    EXPECT_EQ (first, solo);
    EXPECT_EQ (second, solo);
}
