#include "numeric/blackman_window.h"
#include "numeric/crt_random.h"
#include "numeric/real_fft.h"

#include "engine_fixture.h"
#include "decomposition.h"

#include <fftw3.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

namespace
{
const double kPi = 3.14159265358979323846;

std::vector<int> draw (int count)
{
    std::vector<int> values (static_cast<size_t> (count));
    for (int& v : values)
        v = crt_rand();
    return values;
}
} // namespace

// The packed layout (element 2k real, 2k + 1 imaginary of bin k, k = 0..N/2)
// and the absence of scaling in both directions, against a direct DFT.
TEST (RealFft, PackingAndScalingMatchADirectDft)
{
    for (int N : { 8, 16, 64 })
    {
        SCOPED_TRACE (N);
        RealFft* fft = real_fft_create (N);
        ASSERT_NE (fft, nullptr);
        EXPECT_EQ (real_fft_size (fft), N);
        float* buffer = real_fft_alloc_buffer (fft);
        ASSERT_NE (buffer, nullptr);

        std::vector<double> x (static_cast<size_t> (N));
        for (int n = 0; n < N; ++n)
            x[static_cast<size_t> (n)] = std::sin (0.7 * n) + 0.25 * n - 0.1 * (n % 3);
        for (int n = 0; n < N; ++n)
            buffer[n] = static_cast<float> (x[static_cast<size_t> (n)]);

        real_fft_forward (fft, buffer);
        for (int k = 0; k <= N / 2; ++k)
        {
            double re = 0.0, im = 0.0;
            for (int n = 0; n < N; ++n)
            {
                re += x[static_cast<size_t> (n)] * std::cos (2.0 * kPi * k * n / N);
                im -= x[static_cast<size_t> (n)] * std::sin (2.0 * kPi * k * n / N);
            }
            EXPECT_NEAR (buffer[2 * k], re, 1e-4) << "bin " << k;
            EXPECT_NEAR (buffer[2 * k + 1], im, 1e-4) << "bin " << k;
        }
        EXPECT_EQ (buffer[1], 0.0f);
        EXPECT_EQ (buffer[N + 1], 0.0f);

        // Backward of the forward result gives N times the input.
        real_fft_backward (fft, buffer);
        for (int n = 0; n < N; ++n)
            EXPECT_NEAR (buffer[n], N * x[static_cast<size_t> (n)], 1e-4 * N) << "sample " << n;

        real_fft_free_buffer (buffer);
        real_fft_destroy (fft);
    }
}

// FFTW is one shared library for the whole process: a host or another
// plug-in that made its own plans must keep them, whatever our transforms do.
// Here "another party" plans a transform, our engine factorizes twice (each
// analysis replaces its transform, so for a moment none of ours exists) and
// a bare transform of ours comes and goes, and then the other party's plan
// must still give the right answer and be destroyed cleanly.
TEST (RealFft, AnotherPartysPlanOutlivesOurTransforms)
{
    const int N = 32;
    float* in = static_cast<float*> (fftwf_malloc (sizeof (float) * N));
    auto* out = static_cast<fftwf_complex*> (fftwf_malloc (sizeof (fftwf_complex) * (N / 2 + 1)));
    ASSERT_NE (in, nullptr);
    ASSERT_NE (out, nullptr);
    fftwf_plan theirs = fftwf_plan_dft_r2c_1d (N, in, out, FFTW_ESTIMATE);
    ASSERT_NE (theirs, nullptr);

    {
        EnginePtr engine = make_engine();
        std::vector<float> signal (22050);
        TestNoise noise (5);
        for (float& v : signal)
            v = 0.3f * noise.next();
        for (int round = 0; round < 2; ++round)
        {
            load_signal (engine.get(), 22050.0, signal);
            engine_factorize_layer (engine.get(), 2);
            EXPECT_EQ (engine->mainLayer->isFactorized.load(), 1);
        }
    }
    for (int round = 0; round < 2; ++round)
        real_fft_destroy (real_fft_create (64));

    for (int n = 0; n < N; ++n)
        in[n] = static_cast<float> (std::cos (2.0 * kPi * 3.0 * n / N));
    fftwf_execute (theirs);
    for (int k = 0; k <= N / 2; ++k)
    {
        EXPECT_NEAR (out[k][0], k == 3 ? N / 2.0 : 0.0, 1e-4) << "bin " << k;
        EXPECT_NEAR (out[k][1], 0.0, 1e-4) << "bin " << k;
    }
    fftwf_destroy_plan (theirs);
    fftwf_free (in);
    fftwf_free (out);
}

// FFTW's planner is not reentrant. Another party in the process plans and
// destroys its own transforms on its own thread, without any lock of ours,
// while ours are made and released: planning must go through FFTW's own
// planner lock, not only a lock that our calls share.
TEST (RealFft, PlanningAlongsideAnotherPartysPlannerThread)
{
    // Our module is set up (its first transform made) before the other
    // party's thread starts, as when a host runs a loaded plug-in.
    real_fft_destroy (real_fft_create (32));

    std::atomic<bool> stop { false };
    std::atomic<int> theirFailures { 0 };
    std::thread other ([&] {
        float* buffer = static_cast<float*> (fftwf_malloc (sizeof (float) * 2 * (1024 + 2)));
        for (int i = 0; ! stop.load(); ++i)
        {
            const int n = 16 << (i % 7);
            fftwf_plan plan = fftwf_plan_dft_r2c_1d (n, buffer, reinterpret_cast<fftwf_complex*> (buffer), FFTW_ESTIMATE);
            if (plan == nullptr)
                ++theirFailures;
            else
                fftwf_destroy_plan (plan);
        }
        fftwf_free (buffer);
    });

    for (int i = 0; i < 3000; ++i)
    {
        RealFft* fft = real_fft_create (24 << (i % 6));
        ASSERT_NE (fft, nullptr);
        real_fft_destroy (fft);
    }
    stop.store (true);
    other.join();
    EXPECT_EQ (theirFailures.load(), 0);
}

TEST (BlackmanWindow, MatchesTheSymmetricFormula)
{
    for (int N : { 2, 5, 64, 4096 })
    {
        SCOPED_TRACE (N);
        std::vector<float> w (static_cast<size_t> (N), 2.0f);
        window_blackman_inplace (w.data(), N);
        for (int n = 0; n < N; ++n)
        {
            const double expected = 0.42 - 0.5 * std::cos (2.0 * kPi * n / (N - 1)) + 0.08 * std::cos (4.0 * kPi * n / (N - 1));
            // The window multiplies what the vector held (2.0 here).
            EXPECT_NEAR (w[static_cast<size_t> (n)], 2.0 * expected, 1e-6) << "n " << n;
        }
        EXPECT_NEAR (w.front(), 0.0f, 1e-6);
        EXPECT_NEAR (w.back(), 0.0f, 1e-6);
    }
}

TEST (CrtRandom, StaysInRangeAndRepeatsAfterReseeding)
{
    crt_srand (0);
    const std::vector<int> first = draw (200000);
    int lowest = CRT_RAND_MAX, highest = 0;
    for (int v : first)
    {
        lowest = std::min (lowest, v);
        highest = std::max (highest, v);
    }
    EXPECT_EQ (lowest, 0);
    EXPECT_EQ (highest, CRT_RAND_MAX);

    crt_srand (0);
    EXPECT_EQ (draw (200000), first);

    crt_srand (1);
    EXPECT_NE (draw (100), std::vector<int> (first.begin(), first.begin() + 100));
}

TEST (CrtRandom, ThreadsKeepTheirOwnSequence)
{
    crt_srand (0);
    const std::vector<int> reference = draw (20000);

    // This thread is seeded and half-way through its sequence while two other
    // threads seed and draw at the same time; nobody disturbs anybody.
    crt_srand (0);
    const std::vector<int> head = draw (10000);

    std::vector<int> a, b;
    std::thread ta ([&a] { crt_srand (0); a = draw (20000); });
    std::thread tb ([&b] { crt_srand (0); b = draw (20000); });
    const std::vector<int> tail = draw (10000);
    ta.join();
    tb.join();

    EXPECT_EQ (a, reference);
    EXPECT_EQ (b, reference);
    std::vector<int> mine = head;
    mine.insert (mine.end(), tail.begin(), tail.end());
    EXPECT_EQ (mine, reference);
}
