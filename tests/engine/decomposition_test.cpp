#include "compute_options.h"
#include "decomposition.h"
#include "engine_fixture.h"
#include "numeric/blas_ops.h"
#include "stft.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

namespace
{
const float kCentrePan = 0.70710677f;

std::vector<float> sum_of_components (float* const* signals, int K, int S)
{
    std::vector<float> sum (static_cast<size_t> (S), 0.0f);
    for (int k = 0; k < K; ++k)
        for (int n = 0; n < S; ++n)
            sum[static_cast<size_t> (n)] += signals[k][n];
    return sum;
}

// What the components must add up to: every mask is C_k / (model + 0.1) and
// the C_k add up to the model, so together they pass the mixture's spectrum
// scaled by model / (model + 0.1). Computed here from the layer's own STFT
// and model, element by element.
std::vector<float> expected_sum (const NmfEngine* engine, const NmfLayer* layer, const float* re, const float* im)
{
    const int n = layer->stft.numBins * layer->numFrames;
    std::vector<float> maskedRe (static_cast<size_t> (n)), maskedIm (static_cast<size_t> (n));
    for (int i = 0; i < n; ++i)
    {
        const float model = engine->modelSpectrogram[i];
        const float gain = model / (model + 0.1f);
        maskedRe[static_cast<size_t> (i)] = gain * re[i];
        maskedIm[static_cast<size_t> (i)] = gain * im[i];
    }
    std::vector<float> out (static_cast<size_t> (layer->numSamples));
    stft_inverse (engine->dftDescriptor, maskedRe.data(), maskedIm.data(), &layer->stft, out.data());
    return out;
}

double energy (const std::vector<float>& x, int from, int to)
{
    double e = 0.0;
    for (int n = from; n < to; ++n)
        e += static_cast<double> (x[static_cast<size_t> (n)]) * x[static_cast<size_t> (n)];
    return e;
}

bool all_finite (const float* x, size_t n)
{
    for (size_t i = 0; i < n; ++i)
        if (! std::isfinite (x[i]))
            return false;
    return true;
}
} // namespace

TEST (Decomposition, SpectralCentroid)
{
    const float peak[] = { 0, 0, 1, 0 };
    EXPECT_EQ (spectral_centroid (peak, 4), 3.0f); // weights count from 1
    const float flat[] = { 1, 1, 1, 1 };
    EXPECT_EQ (spectral_centroid (flat, 4), 2.5f);
    const float silent[] = { 0, 0, 0 };
    EXPECT_EQ (spectral_centroid (silent, 3), 0.0f);
}

TEST (Decomposition, MonoSoundGivesCentredOrderedNormalisedComponents)
{
    auto engine = make_engine();
    NmfLayer* layer = engine->mainLayer;
    const int S = 16000;
    const std::vector<float> x = make_tones_and_bursts (S, 8000.0);
    load_signal (engine.get(), 8000.0, x);
    for (int i = 0; i < kMaxComponents; ++i)
        engine->shiftSamples[i] = 100 + i;

    const int K = 3;
    engine_factorize_layer (engine.get(), K);

    ASSERT_EQ (layer->isFactorized.load(), 1);
    EXPECT_EQ (layer->hasResult, 1);
    EXPECT_EQ (engine->resultReady.load(), 1);
    EXPECT_EQ (layer->progress.load(), 1.0);
    EXPECT_EQ (layer->nmf.numComponents, K);
    EXPECT_EQ (layer->factorizedChannels, 1);
    for (int i = 0; i < kMaxComponents; ++i)
    {
        EXPECT_EQ (engine->panLeft[i], kCentrePan);
        EXPECT_EQ (engine->panRight[i], kCentrePan);
        EXPECT_EQ (engine->shiftSamples[i], 0);
    }
    EXPECT_EQ (layer->numOutL, K);
    EXPECT_EQ (layer->numOutR, 0);
    EXPECT_EQ (layer->componentOutR, nullptr);
    EXPECT_EQ (layer->numComponentsOut, K);
    EXPECT_EQ (layer->stftReR, nullptr);

    // Brightest first: the centroids of the ordered W columns decrease, and
    // the H rows follow the same order.
    const int B = layer->stft.numBins;
    const int T = layer->numFrames;
    std::vector<bool> seen (K, false);
    float previous = INFINITY;
    for (int i = 0; i < K; ++i)
    {
        const int k = layer->componentOrder[i];
        ASSERT_GE (k, 0);
        ASSERT_LT (k, K);
        EXPECT_FALSE (seen[static_cast<size_t> (k)]);
        seen[static_cast<size_t> (k)] = true;
        EXPECT_EQ (layer->componentOrderH[i], k);
        std::vector<float> column (static_cast<size_t> (B));
        for (int b = 0; b < B; ++b)
            column[static_cast<size_t> (b)] = layer->W[b * K + k];
        const float c = spectral_centroid (column.data(), B);
        EXPECT_LE (c, previous) << "position " << i;
        previous = c;
    }

    // The largest activation is 1 (the scaling is by a single-precision
    // reciprocal, so within an ulp or two), and the model is W.H.
    float hMax = 0.0f;
    for (int i = 0; i < K * T; ++i)
        hMax = std::max (hMax, layer->H[i]);
    EXPECT_FLOAT_EQ (hMax, 1.0f);
    std::vector<float> wh (static_cast<size_t> (B * T));
    mat_mul (layer->W, layer->H, wh.data(), B, T, K);
    for (int i = 0; i < B * T; ++i)
        ASSERT_EQ (engine->modelSpectrogram[i], wh[static_cast<size_t> (i)]);

    // The components add up to the masked mixture exactly (up to rounding),
    // which also shows each W column went with its own H row: this sound's
    // order is not the identity.
    EXPECT_FALSE (layer->componentOrder[0] == 0 && layer->componentOrder[1] == 1);
    // and to the input within the loss the 0.1 in the mask costs, apart from
    // the faded ends.
    const std::vector<float> sum = sum_of_components (layer->componentOutL, K, S);
    const std::vector<float> expected = expected_sum (engine.get(), layer, layer->stftReL, layer->stftImL);
    for (int n = 100; n < S - 100; ++n)
        ASSERT_NEAR (sum[static_cast<size_t> (n)], expected[static_cast<size_t> (n)], 1e-5f) << "sample " << n;
    std::vector<float> residual (static_cast<size_t> (S));
    for (int n = 0; n < S; ++n)
        residual[static_cast<size_t> (n)] = sum[static_cast<size_t> (n)] - x[static_cast<size_t> (n)];
    const double inputEnergy = energy (x, 100, S - 100);
    EXPECT_LT (energy (residual, 100, S - 100), 1e-3 * inputEnergy);
    EXPECT_LT (energy (sum, 100, S - 100), inputEnergy);
}

TEST (Decomposition, StereoSoundGivesBothChannelsAtFullPan)
{
    auto engine = make_engine();
    NmfLayer* layer = engine->mainLayer;
    const int S = 12000;
    const std::vector<float> left = make_tones_and_bursts (S, 8000.0, 1);
    std::vector<float> right = make_tones_and_bursts (S, 8000.0, 2);
    for (size_t n = 0; n < right.size(); ++n)
        right[n] = 0.5f * right[n] + 0.1f * left[n];
    load_signal (engine.get(), 8000.0, left, &right);

    const int K = 2;
    engine_factorize_layer (engine.get(), K);
    ASSERT_EQ (layer->isFactorized.load(), 1);
    EXPECT_EQ (layer->factorizedChannels, 2);
    for (int i = 0; i < kMaxComponents; ++i)
    {
        EXPECT_EQ (engine->panLeft[i], 1.0f);
        EXPECT_EQ (engine->panRight[i], 1.0f);
    }
    ASSERT_EQ (layer->numOutL, K);
    ASSERT_EQ (layer->numOutR, K);
    ASSERT_NE (layer->componentOutR, nullptr);

    // V is the magnitude of the summed spectra: the model approximates it.
    const int n = layer->stft.numBins * layer->numFrames;
    double vSum = 0.0, modelSum = 0.0;
    for (int i = 0; i < n; ++i)
    {
        vSum += std::hypot (layer->stftReL[i] + layer->stftReR[i], layer->stftImL[i] + layer->stftImR[i]);
        modelSum += engine->modelSpectrogram[i];
    }
    EXPECT_NEAR (modelSum, vSum, 1e-3 * vSum); // KL updates keep the totals

    // The same masks serve both channels.
    const float* spectra[2][2] = { { layer->stftReL, layer->stftImL }, { layer->stftReR, layer->stftImR } };
    float* const* outputs[2] = { layer->componentOutL, layer->componentOutR };
    for (int channel = 0; channel < 2; ++channel)
    {
        SCOPED_TRACE (channel);
        const std::vector<float> sum = sum_of_components (outputs[channel], K, S);
        const std::vector<float> expected = expected_sum (engine.get(), layer, spectra[channel][0], spectra[channel][1]);
        for (int i = 100; i < S - 100; ++i)
            ASSERT_NEAR (sum[static_cast<size_t> (i)], expected[static_cast<size_t> (i)], 1e-5f) << "sample " << i;
    }
}

// The fades, from the same component resynthesised with and without them:
// sample n of the first min(100, S) is scaled by n / (m - 1), sample S - m + n
// by 1 - n / (m - 1); a 150-sample sound gets both on its middle 50 samples.
TEST (Decomposition, LinearFadesAtBothEnds)
{
    for (int S : { 150, 1000 })
    {
        SCOPED_TRACE (S);
        auto engine = make_engine();
        NmfLayer* layer = engine->mainLayer;
        std::vector<float> x (static_cast<size_t> (S));
        TestNoise noise (3);
        for (float& v : x)
            v = 0.5f + 0.3f * noise.next(); // no zero crossings to hide a fade
        load_signal (engine.get(), 8000.0, x);
        engine_factorize_layer (engine.get(), 2);
        ASSERT_EQ (layer->isFactorized.load(), 1);

        std::vector<float> work (static_cast<size_t> (layer->stft.numBins * layer->numFrames));
        ASSERT_EQ (layer_synthesize_component (engine.get(), layer, 0, work.data(), false), 0);
        const std::vector<float> plain (layer->componentOutL[0], layer->componentOutL[0] + S);
        ASSERT_EQ (layer_synthesize_component (engine.get(), layer, 0, work.data(), true), 0);
        const float* faded = layer->componentOutL[0];

        const int m = std::min (100, S);
        for (int n = 0; n < S; ++n)
        {
            double gain = 1.0;
            if (n < m)
                gain *= n / static_cast<double> (m - 1);
            if (n >= S - m)
                gain *= 1.0 - (n - (S - m)) / static_cast<double> (m - 1);
            ASSERT_NEAR (faded[n], plain[static_cast<size_t> (n)] * gain, 1e-6 * std::fabs (plain[static_cast<size_t> (n)]))
                << "sample " << n;
        }
        EXPECT_EQ (faded[0], 0.0f);
        EXPECT_EQ (faded[S - 1], 0.0f);
        EXPECT_NE (plain[static_cast<size_t> (S / 2)], 0.0f);
    }
}

// The cases a decomposition must survive without a number going bad: a
// silent sound gives silent components (nothing to normalise, every centroid
// 0, the factorization order kept), a one-sample sound fades to zero
// without dividing by zero.
TEST (Decomposition, SilentAndOneSampleSounds)
{
    struct Case
    {
        const char* name;
        std::vector<float> samples;
    };
    const Case cases[] = {
        { "silent", std::vector<float> (8000, 0.0f) },
        { "one sample", std::vector<float> (1, 0.75f) },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto engine = make_engine();
        NmfLayer* layer = engine->mainLayer;
        load_signal (engine.get(), 44100.0, c.samples);
        const int K = 4;
        engine_factorize_layer (engine.get(), K);
        ASSERT_EQ (layer->isFactorized.load(), 1);
        EXPECT_EQ (engine->resultReady.load(), 1);

        const int S = layer->numSamples;
        const size_t bt = static_cast<size_t> (layer->stft.numBins) * static_cast<size_t> (layer->numFrames);
        EXPECT_TRUE (all_finite (layer->W, static_cast<size_t> (layer->stft.numBins * K)));
        EXPECT_TRUE (all_finite (layer->H, static_cast<size_t> (K * layer->numFrames)));
        EXPECT_TRUE (all_finite (engine->modelSpectrogram, bt));
        for (int k = 0; k < K; ++k)
        {
            ASSERT_TRUE (all_finite (layer->componentOutL[k], static_cast<size_t> (S)));
            for (int n = 0; n < S; ++n)
                ASSERT_EQ (layer->componentOutL[k][n], 0.0f) << "component " << k << " sample " << n;
        }
        if (S > 1)
            for (int k = 0; k < K; ++k)
                EXPECT_EQ (layer->componentOrder[k], k);
    }
}

// Flags after a cancel during the NMF and during the resynthesis of eight
// components (once a quarter of it is done), each with and without an
// earlier result.
TEST (Decomposition, CancelLeavesNoResult)
{
    for (bool duringResynthesis : { false, true })
    {
        for (bool earlierResult : { false, true })
        {
            SCOPED_TRACE (testing::Message() << (duringResynthesis ? "resynthesis" : "NMF")
                                             << (earlierResult ? ", earlier result" : ", first run"));
            auto engine = make_engine();
            NmfLayer* layer = engine->mainLayer;
            // A long sound makes the resynthesis take a while, so the watching
            // thread below is in time for it; one NMF iteration keeps the test
            // quick and changes nothing here.
            const int S = duringResynthesis ? 6 * 44100 : 8000;
            load_signal (engine.get(), 44100.0, make_tones_and_bursts (S, 44100.0));
            layer->nmf.iterations = duringResynthesis ? 1 : 100;
            const int K = 8;
            if (earlierResult)
            {
                engine_factorize_layer (engine.get(), K);
                ASSERT_EQ (layer->isFactorized.load(), 1);
                engine->resultReady.store (0);
            }
            float* mixBefore = engine->mixA.left;

            std::atomic<double> progressWhenCancelled { -1.0 };
            if (duringResynthesis)
            {
                // The resynthesis takes the progress from 0.5 to 1.0 as it goes.
                // The watcher races a fast resynthesis, so a run in which it
                // missed the window (the decomposition finished first) is run
                // again; the watcher never outlives its run.
                for (int attempt = 0; attempt < 20 && progressWhenCancelled.load() < 0.0; ++attempt)
                {
                    if (attempt > 0)
                    {
                        ASSERT_EQ (layer->isFactorized.load(), 1);
                        engine->resultReady.store (0);
                        if (! earlierResult)
                            layer->hasResult = 0;
                    }
                    layer->progress.store (0.0); // as the control panel leaves it
                    mixBefore = engine->mixA.left;
                    std::atomic<bool> finished { false };
                    std::thread watcher ([&] {
                        double p = 0.0;
                        while (((p = layer->progress.load()) < 0.625 || p >= 1.0) && ! finished.load())
                            std::this_thread::yield();
                        if (finished.load())
                            return;
                        engine->cancelRequested.store (1);
                        progressWhenCancelled.store (p);
                    });
                    engine_factorize_layer (engine.get(), K);
                    finished.store (true);
                    watcher.join();
                    // A cancel raised after the resynthesis looked for it
                    // the last time is one the run could not see: it
                    // finished, and the next run clears the stale cancel.
                    // That run missed the window too.
                    if (layer->isFactorized.load() == 1 && progressWhenCancelled.load() >= 0.0)
                    {
                        engine->cancelRequested.store (0);
                        progressWhenCancelled.store (-1.0);
                    }
                }
            }
            else
            {
                engine->cancelRequested.store (1);
                engine_factorize_layer (engine.get(), K);
            }

            EXPECT_EQ (layer->isFactorized.load(), 0);
            EXPECT_EQ (engine->resultReady.load(), 0);
            EXPECT_EQ (engine->cancelRequested.load(), 0);
            EXPECT_EQ (layer->progress.load(), earlierResult ? 1.0 : 0.0);
            EXPECT_EQ (layer->componentOutL, nullptr);
            EXPECT_EQ (layer->numOutL, 0);
            EXPECT_EQ (layer->numComponentsOut, 0);
            EXPECT_EQ (layer->hasResult, earlierResult ? 1 : 0);
            EXPECT_EQ (engine->mixA.left, mixBefore); // mix pairs only follow a success
            if (duringResynthesis)
            {
                EXPECT_GE (progressWhenCancelled.load(), 0.625);
                EXPECT_LT (progressWhenCancelled.load(), 1.0);
            }
        }
    }
}

// A processor closed while a long sound is being decomposed cancels and
// then waits for the worker, so every phase must see the request while it
// works, not only where it ends. Cancelled from another thread at a moment
// when the decomposition is inside each long phase of a 5-minute stereo
// sound: it ends within that phase (no later phase begins) with the
// cancelled outcome, and promptly. Each phase looks at the request every few
// milliseconds of work; before they did, a cancel in the analysis ran on
// through the rest of the analysis, the magnitudes and an iteration, a
// quarter of a second on an idle machine and seconds on a loaded one. The
// sanitizer builds run many times slower and with much more memory per
// array, so there the sound is shorter and only the phase order is checked.
TEST (Decomposition, CancelInEveryLongPhaseEndsThatPhasePromptly)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    const double seconds = 20.0;
    const bool timed = false;
#else
    const double seconds = 300.0;
    const bool timed = true;
#endif
    const auto promptly = std::chrono::milliseconds (250);
    const double rate = 44100.0;
    const int S = static_cast<int> (seconds * rate);
    const std::vector<float> left = make_tones_and_bursts (S, rate, 41);
    const std::vector<float> right = make_tones_and_bursts (S, rate, 42);

    const DecompositionPhase phases[] = { kPhaseAnalysis, kPhaseMagnitude, kPhaseFactorization, kPhaseResynthesis };
    for (DecompositionPhase phase : phases)
    {
        SCOPED_TRACE (testing::Message() << "cancel in phase " << phase);
        auto engine = make_engine();
        NmfLayer* layer = engine->mainLayer;
        load_signal (engine.get(), rate, left, &right);

        // The watcher cancels as soon as it sees the phase under way and
        // then checks that it still was: otherwise (a short phase over
        // before the watcher looked) the run tells nothing and is repeated.
        DecompositionPhases record;
        bool landed = false;
        std::chrono::steady_clock::duration took {};
        for (int attempt = 0; attempt < 5 && ! landed; ++attempt)
        {
            record.current.store (-1);
            for (double& t : record.seconds)
                t = -1.0;
            ComputeOptions options;
            options.phases = &record;

            std::atomic<bool> finished { false };
            std::atomic<bool> inPhase { false };
            std::chrono::steady_clock::time_point cancelledAt;
            std::thread watcher ([&] {
                while (! finished.load())
                {
                    if (record.current.load() == phase)
                    {
                        cancelledAt = std::chrono::steady_clock::now();
                        engine->cancelRequested.store (1);
                        inPhase.store (record.current.load() == phase);
                        return;
                    }
                    std::this_thread::yield();
                }
            });
            engine_factorize_layer_with (engine.get(), 2, &options);
            const auto returned = std::chrono::steady_clock::now();
            finished.store (true);
            watcher.join();
            landed = inPhase.load();
            took = returned - cancelledAt;
            engine->cancelRequested.store (0); // a cancel that came too late for this run
        }
        ASSERT_TRUE (landed) << "the watcher never caught the phase";

        for (int later = phase + 1; later < kNumDecompositionPhases; ++later)
            EXPECT_LT (record.seconds[later], 0.0) << "phase " << later << " began after the cancel";
        EXPECT_EQ (layer->isFactorized.load(), 0);
        EXPECT_EQ (engine->resultReady.load(), 0);
        EXPECT_EQ (layer->progress.load(), 0.0);
        EXPECT_EQ (layer->componentOutL, nullptr);
        EXPECT_EQ (layer->numOutL, 0);
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds> (took).count();
        if (timed)
            EXPECT_LT (took, promptly) << ms << " ms from the cancel to the return";
        RecordProperty ("phase" + std::to_string (phase) + "_ms", static_cast<int> (ms));
    }
}

// Every refusal after an earlier success: the layer is left unfactorized and
// no result is announced. A component count outside the engine's tables
// and K = 0 change nothing else; the refused analysis keeps the earlier
// component signals (nothing reads them while the layer is unfactorized).
TEST (Decomposition, RefusalsLeaveTheLayerUnfactorized)
{
    enum class Setup { None, Unload, RateTooHigh, RateNotANumber, RightChannelMissing };
    struct Case
    {
        const char* name;
        int K;
        Setup setup;
        int numComponentsAfter; // -1: as before
    };
    const Case cases[] = {
        { "K = 0", 0, Setup::None, 0 },
        { "K = 9", 9, Setup::None, -1 },
        { "K = -1", -1, Setup::None, -1 },
        { "no signal", 2, Setup::Unload, 2 },
        { "more than 8200 bins", 2, Setup::RateTooHigh, 2 },
        { "rate not a number", 2, Setup::RateNotANumber, 2 },
        { "two channels, one signal", 2, Setup::RightChannelMissing, 2 },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto engine = make_engine();
        NmfLayer* layer = engine->mainLayer;
        load_signal (engine.get(), 8000.0, make_tones_and_bursts (8000, 8000.0));
        engine_factorize_layer (engine.get(), 3);
        ASSERT_EQ (layer->isFactorized.load(), 1);
        engine->resultReady.store (0);

        float* const* outputsBefore = layer->componentOutL;
        const float* firstSignal = layer->componentOutL[0];
        const double progressBefore = layer->progress.load();
        if (c.setup == Setup::Unload)
            layer->signalLoaded = 0;
        if (c.setup == Setup::RateNotANumber)
            layer->sampleRate = std::nan ("");
        if (c.setup == Setup::RightChannelMissing)
            layer->numChannels = 2;
        if (c.setup == Setup::RateTooHigh)
        {
            load_signal (engine.get(), 204807.0, make_tones_and_bursts (8000, 204807.0));
            engine->reallocMixBuffers = 0;
        }

        engine_factorize_layer (engine.get(), c.K);

        EXPECT_EQ (layer->isFactorized.load(), 0);
        EXPECT_EQ (engine->resultReady.load(), 0);
        EXPECT_EQ (layer->hasResult, 1);
        EXPECT_EQ (layer->nmf.numComponents, c.numComponentsAfter < 0 ? 3 : c.numComponentsAfter);
        EXPECT_EQ (layer->componentOutL, outputsBefore);
        EXPECT_EQ (layer->componentOutL[0], firstSignal);
        EXPECT_EQ (layer->numOutL, 3);
        EXPECT_EQ (layer->progress.load(), progressBefore);
    }
}

// A decomposition writes over what the previous one left where the sizes
// match (the STFT matrices, V in the previous model's place): the same sound
// decomposed again, a longer one, a shorter one and the first again each
// give exactly what a fresh engine gives for it.
TEST (Decomposition, EachRunGivesWhatAFreshEngineGives)
{
    struct Step
    {
        int S;
        int K;
    };
    const Step steps[] = { { 24000, 4 }, { 24000, 4 }, { 24000, 3 }, { 40000, 4 }, { 9000, 2 }, { 24000, 4 } };
    auto reused = make_engine();
    for (const Step& step : steps)
    {
        SCOPED_TRACE (testing::Message() << step.S << " samples, K " << step.K);
        const std::vector<float> left = make_tones_and_bursts (step.S, 8000.0, 51);
        const std::vector<float> right = make_tones_and_bursts (step.S, 8000.0, 52);
        auto fresh = make_engine();
        for (NmfEngine* engine : { reused.get(), fresh.get() })
        {
            load_signal (engine, 8000.0, left, &right);
            engine_factorize_layer (engine, step.K);
            ASSERT_EQ (engine->mainLayer->isFactorized.load(), 1);
        }
        const NmfLayer& a = *reused->mainLayer;
        const NmfLayer& b = *fresh->mainLayer;
        const size_t cells = static_cast<size_t> (a.stft.numBins) * static_cast<size_t> (a.numFrames);
        ASSERT_EQ (cells, static_cast<size_t> (b.stft.numBins) * static_cast<size_t> (b.numFrames));
        EXPECT_TRUE (std::equal (a.W, a.W + a.stft.numBins * step.K, b.W));
        EXPECT_TRUE (std::equal (a.H, a.H + step.K * a.numFrames, b.H));
        EXPECT_TRUE (std::equal (reused->modelSpectrogram, reused->modelSpectrogram + cells, fresh->modelSpectrogram));
        for (int i = 0; i < step.K; ++i)
        {
            EXPECT_TRUE (std::equal (a.componentOutL[i], a.componentOutL[i] + step.S, b.componentOutL[i])) << "left " << i;
            EXPECT_TRUE (std::equal (a.componentOutR[i], a.componentOutR[i] + step.S, b.componentOutR[i])) << "right " << i;
        }
    }
}

TEST (Decomposition, MixPairsAreReallocatedOnlyWhenAsked)
{
    auto engine = make_engine();
    NmfLayer* layer = engine->mainLayer;
    const int S = 6000;
    load_signal (engine.get(), 8000.0, make_tones_and_bursts (S, 8000.0));
    ASSERT_EQ (engine->reallocMixBuffers, 1);
    engine_factorize_layer (engine.get(), 2);
    ASSERT_EQ (layer->isFactorized.load(), 1);

    EXPECT_EQ (engine->reallocMixBuffers, 0);
    EXPECT_EQ (engine->lastWrittenPairIsA.load(), 1);
    EXPECT_TRUE (engine->currentMix.names (engine->mixA));
    const MixPair* pairs[] = { &engine->mixA, &engine->mixB };
    for (const MixPair* pair : pairs)
    {
        ASSERT_NE (pair->left, nullptr);
        ASSERT_NE (pair->right, nullptr);
        for (int n = 0; n < S; ++n) // S zero-filled floats each
            ASSERT_TRUE (pair->left[n] == 0.0f && pair->right[n] == 0.0f);
    }

    // A remix writes mixB and playback moves to it; a new factorization of
    // the same sound (not asked to reallocate) keeps buffers and contents.
    engine->mixB.left[S - 1] = 0.25f;
    engine->currentMix.set (engine->mixB);
    engine->lastWrittenPairIsA.store (0);
    const MixPair a = engine->mixA, b = engine->mixB;
    engine_factorize_layer (engine.get(), 3);
    ASSERT_EQ (layer->isFactorized.load(), 1);
    EXPECT_EQ (engine->mixA.left, a.left);
    EXPECT_EQ (engine->mixB.left, b.left);
    EXPECT_EQ (engine->mixB.left[S - 1], 0.25f);
    EXPECT_TRUE (engine->currentMix.names (engine->mixB));
    EXPECT_EQ (engine->lastWrittenPairIsA.load(), 0);

    // A new, longer sound asks again: both pairs follow the new length, and
    // a view of the pair being faded out keeps naming that pair.
    engine->previousMix.set (engine->mixB);
    const int longer = 9000;
    load_signal (engine.get(), 8000.0, make_tones_and_bursts (longer, 8000.0));
    engine_factorize_layer (engine.get(), 2);
    ASSERT_EQ (layer->isFactorized.load(), 1);
    EXPECT_TRUE (engine->currentMix.names (engine->mixA));
    EXPECT_TRUE (engine->previousMix.names (engine->mixB));
    engine->mixA.left[longer - 1] = 1.0f; // in bounds for the sanitizer build
    engine->mixB.right[longer - 1] = 1.0f;
}
