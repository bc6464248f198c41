// The engine's streaming, multi-threaded factorization against the plain
// one kept in reference_nmf.cpp, for every thread count and instruction set.

#include "compute_options.h"
#include "engine_fixture.h"
#include "nmf.h"
#include "nmf_params.h"
#include "numeric/kl_kernels.h"
#include "numeric/real_fft.h"
#include "reference_nmf.h"
#include "stft.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

namespace
{
// Magnitudes of tones and noise bursts, 257 bins by 301 frames: the bins
// fill four whole blocks and one single bin, and the frame count leaves a
// remainder after every vector width, so each edge of the kernels is used.
// A stretch of silent frames in the middle checks that nothing divides by 0.
Spectrogram test_spectrogram()
{
    const int fftSize = 512, frames = 301;
    const int S = (frames - 1) * (fftSize / 4);
    std::vector<float> x = make_tones_and_bursts (S, 16000.0, 3);
    for (int i = S / 3; i < S / 3 + 4 * fftSize; ++i)
        x[static_cast<size_t> (i)] = 0.0f;
    return magnitude_spectrogram (x, 16000, fftSize, frames);
}

struct Factors
{
    std::vector<float> W;
    std::vector<float> H;
    int status = -99;
    double progress = -1.0;
};

Factors run (const Spectrogram& s, int K, const ComputeOptions* options, bool reference = false)
{
    NmfParams params;
    params.numComponents = K;
    Factors f;
    f.W.assign (static_cast<size_t> (s.B) * static_cast<size_t> (K), 0.0f);
    f.H.assign (static_cast<size_t> (K) * static_cast<size_t> (s.T), 0.0f);
    std::atomic<double> progress { 0.0 };
    std::atomic<uint8_t> cancel { 0 };
    f.status = reference
                   ? reference_nmf_run (s.V.data(), s.B, s.T, &params, f.W.data(), f.H.data(), &progress, &cancel)
                   : nmf_run_with (s.V.data(), s.B, s.T, &params, f.W.data(), f.H.data(), &progress, &cancel, options);
    f.progress = progress.load();
    return f;
}

std::vector<double> model (const Spectrogram& s, const Factors& f, int K)
{
    std::vector<double> wh (static_cast<size_t> (s.B) * static_cast<size_t> (s.T), 0.0);
    for (int b = 0; b < s.B; ++b)
        for (int t = 0; t < s.T; ++t)
        {
            double sum = 0.0;
            for (int k = 0; k < K; ++k)
                sum += static_cast<double> (f.W[static_cast<size_t> (b * K + k)]) * f.H[static_cast<size_t> (k * s.T + t)];
            wh[static_cast<size_t> (b * s.T + t)] = sum;
        }
    return wh;
}

double kl_divergence (const Spectrogram& s, const std::vector<double>& wh)
{
    double d = 0.0;
    for (size_t i = 0; i < wh.size(); ++i)
    {
        const double v = s.V[i];
        d += (v > 0.0 ? v * std::log (v / wh[i]) : 0.0) - v + wh[i];
    }
    return d;
}
} // namespace

// Against the plain implementation: W.H within 1e-3 (relative to the
// model's norm, and for the largest single deviation relative to the largest
// value) and the final divergence within 1e-4 relative, for every
// instruction set this processor has and several thread counts; and for one
// instruction set, the factors do not depend on the thread count at all.
TEST (NmfStreaming, MatchesThePlainImplementationOnEveryThreadCountAndInstructionSet)
{
    const Spectrogram s = test_spectrogram();
    ASSERT_EQ (s.B, 257);

    for (int K : { 8, 3 })
    {
        const Factors ref = run (s, K, nullptr, true);
        ASSERT_EQ (ref.status, 0);
        const std::vector<double> refModel = model (s, ref, K);
        const double refKl = kl_divergence (s, refModel);
        double refNorm = 0.0, refMax = 0.0;
        for (double v : refModel)
        {
            refNorm += v * v;
            refMax = std::max (refMax, v);
        }
        refNorm = std::sqrt (refNorm);

        for (int level = 0; level < kKlNumLevels; ++level)
        {
            if (kl_kernels_for_level (level) == nullptr)
                continue;
            Factors oneThread;
            for (int threads : { 1, 2, 3, 8 })
            {
                SCOPED_TRACE (testing::Message() << "K " << K << ", " << kl_kernels_for_level (level)->name << ", "
                                                 << threads << " threads");
                ComputeOptions options;
                options.numThreads = threads;
                options.kernelLevel = level;
                const Factors f = run (s, K, &options);
                ASSERT_EQ (f.status, 0);
                EXPECT_EQ (f.progress, 0.495);

                const std::vector<double> m = model (s, f, K);
                double diffNorm = 0.0, diffMax = 0.0;
                for (size_t i = 0; i < m.size(); ++i)
                {
                    ASSERT_TRUE (std::isfinite (m[i]));
                    const double d = std::fabs (m[i] - refModel[i]);
                    diffNorm += d * d;
                    diffMax = std::max (diffMax, d);
                }
                EXPECT_LT (std::sqrt (diffNorm), 1e-3 * refNorm);
                EXPECT_LT (diffMax, 1e-3 * refMax);
                EXPECT_NEAR (kl_divergence (s, m), refKl, 1e-4 * refKl);

                if (threads == 1)
                    oneThread = f;
                else
                {
                    EXPECT_EQ (f.W, oneThread.W);
                    EXPECT_EQ (f.H, oneThread.H);
                }
            }
        }
    }
}

// The factors do not depend on the thread count, on a spectrogram large
// enough for every count compared: 513 bins make nine blocks of bins and
// 2100 frames nine chunks of frames, so each round has work for eight
// threads, and the run says it used them. A few iterations show it as well
// as a hundred.
TEST (NmfStreaming, FactorsDoNotDependOnTheThreadCountItReports)
{
    const int frames = 2100;
    const std::vector<float> x = make_tones_and_bursts ((frames + 3) * 256, 16000.0, 9);
    const Spectrogram s = magnitude_spectrogram (x, 16000, 1024, frames);
    ASSERT_EQ (s.B, 513);
    NmfParams params;
    params.iterations = 3;
    const int K = 8;

    for (int level = 0; level < kKlNumLevels; ++level)
    {
        if (kl_kernels_for_level (level) == nullptr)
            continue;
        std::vector<float> W1, H1;
        for (int threads : { 1, 2, 3, 8 })
        {
            SCOPED_TRACE (testing::Message() << kl_kernels_for_level (level)->name << ", " << threads << " threads");
            ParallelUse use;
            ComputeOptions options;
            options.numThreads = threads;
            options.kernelLevel = level;
            options.use = &use;
            std::vector<float> W (static_cast<size_t> (s.B * K)), H (static_cast<size_t> (K * s.T));
            std::atomic<double> progress { 0.0 };
            std::atomic<uint8_t> cancel { 0 };
            ASSERT_EQ (nmf_run_with (s.V.data(), s.B, s.T, &params, W.data(), H.data(), &progress, &cancel, &options), 0);
            EXPECT_EQ (use.workers, threads);
            EXPECT_GE (use.tasksPerRound, threads);
            if (threads == 1)
            {
                W1 = W;
                H1 = H;
            }
            else
            {
                EXPECT_EQ (W, W1);
                EXPECT_EQ (H, H1);
            }
        }
    }
}

// Two factorizations at once on two threads, as two plug-in instances do:
// each gets exactly what it gets alone.
TEST (NmfStreaming, ConcurrentRunsGiveTheirSoloResults)
{
    const Spectrogram s = test_spectrogram();
    ComputeOptions options;
    options.numThreads = 4;
    const Factors solo5 = run (s, 5, &options);
    const Factors solo8 = run (s, 8, &options);

    Factors a, b;
    std::thread first ([&] { a = run (s, 5, &options); });
    std::thread second ([&] { b = run (s, 8, &options); });
    first.join();
    second.join();
    EXPECT_EQ (a.W, solo5.W);
    EXPECT_EQ (a.H, solo5.H);
    EXPECT_EQ (b.W, solo8.W);
    EXPECT_EQ (b.H, solo8.H);
}

// Sizes the factorization cannot take leave W and H untouched.
TEST (NmfStreaming, RefusesEmptySizesAndMoreThanEightComponents)
{
    struct Case
    {
        int B, T, K;
    };
    const Case cases[] = { { 0, 10, 2 }, { 10, 0, 2 }, { 10, 10, 0 }, { 10, 10, 9 } };
    std::vector<float> V (100, 1.0f), W (100, 7.0f), H (100, 7.0f);
    for (const Case& c : cases)
    {
        NmfParams params;
        params.numComponents = c.K;
        std::atomic<double> progress { 0.25 };
        std::atomic<uint8_t> cancel { 0 };
        EXPECT_EQ (nmf_run (V.data(), c.B, c.T, &params, W.data(), H.data(), &progress, &cancel), -1);
        EXPECT_EQ (progress.load(), 0.25);
    }
    for (float v : W)
        ASSERT_EQ (v, 7.0f);
    for (float v : H)
        ASSERT_EQ (v, 7.0f);
}
