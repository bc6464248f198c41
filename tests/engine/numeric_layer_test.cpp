#include "numeric/blackman_window.h"
#include "numeric/crt_random.h"
#include "numeric/real_fft.h"

#include <gtest/gtest.h>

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
