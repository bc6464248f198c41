#include "engine_fixture.h"
#include "nmf.h"
#include "nmf_params.h"
#include "numeric/crt_random.h"
#include "numeric/real_fft.h"
#include "stft.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cfloat>
#include <cmath>
#include <thread>
#include <vector>

namespace
{
// The magnitude STFT of tones and noise bursts with an imposed FFT size,
// cut to the wanted number of frames: a small spectrogram that looks like
// the ones the driver factorizes.
Spectrogram real_spectrogram (int fftSize, int frames, uint32_t seed = 11)
{
    const int hop = fftSize / 4;
    const int S = (frames - 1) * hop; // enough for the wanted number of frames
    return magnitude_spectrogram (make_tones_and_bursts (S, 8000.0, seed), 8000, fftSize, frames);
}

struct Factors
{
    std::vector<float> W;
    std::vector<float> H;
    int status = 0;
};

Factors run_nmf (const Spectrogram& s, int K, int iterations, std::atomic<double>* progress = nullptr,
                 const std::atomic<uint8_t>* cancel = nullptr)
{
    NmfParams params;
    params.numComponents = K;
    params.iterations = iterations;
    Factors f;
    f.W.assign (static_cast<size_t> (s.B) * static_cast<size_t> (K), 0.0f);
    f.H.assign (static_cast<size_t> (K) * static_cast<size_t> (s.T), 0.0f);
    std::atomic<double> localProgress { 0.0 };
    std::atomic<uint8_t> noCancel { 0 };
    f.status = nmf_run (s.V.data(), s.B, s.T, &params, f.W.data(), f.H.data(),
                        progress != nullptr ? progress : &localProgress, cancel != nullptr ? cancel : &noCancel);
    return f;
}

// A plain double-precision implementation of the same multiplicative
// updates, element by element with no library calls: the oracle for nmf_run.
// It starts where nmf_run starts (the generator's values as floats).
void reference_nmf (const Spectrogram& s, int K, int iterations, std::vector<double>& W, std::vector<double>& H)
{
    const int B = s.B, T = s.T;
    const double eps = FLT_EPSILON;
    W.assign (static_cast<size_t> (B * K), 0.0);
    H.assign (static_cast<size_t> (K * T), 0.0);
    crt_srand (0);
    for (double& w : W)
        w = static_cast<float> (crt_rand()) / 32767.0f;
    for (double& h : H)
        h = static_cast<float> (crt_rand()) / 32767.0f;

    std::vector<double> Q (static_cast<size_t> (B * T));
    auto quotient = [&] {
        for (int b = 0; b < B; ++b)
            for (int t = 0; t < T; ++t)
            {
                double wh = 0.0;
                for (int k = 0; k < K; ++k)
                    wh += W[static_cast<size_t> (b * K + k)] * H[static_cast<size_t> (k * T + t)];
                Q[static_cast<size_t> (b * T + t)] = s.V[static_cast<size_t> (b * T + t)] / (wh + eps);
            }
    };

    for (int i = 0; i < iterations; ++i)
    {
        quotient();
        for (int b = 0; b < B; ++b)
            for (int k = 0; k < K; ++k)
            {
                double num = 0.0, den = 0.0;
                for (int t = 0; t < T; ++t)
                {
                    num += Q[static_cast<size_t> (b * T + t)] * H[static_cast<size_t> (k * T + t)];
                    den += H[static_cast<size_t> (k * T + t)];
                }
                W[static_cast<size_t> (b * K + k)] *= num / (den + eps);
            }
        quotient();
        for (int k = 0; k < K; ++k)
            for (int t = 0; t < T; ++t)
            {
                double num = 0.0, den = 0.0;
                for (int b = 0; b < B; ++b)
                {
                    num += W[static_cast<size_t> (b * K + k)] * Q[static_cast<size_t> (b * T + t)];
                    den += W[static_cast<size_t> (b * K + k)];
                }
                H[static_cast<size_t> (k * T + t)] *= num / (den + eps);
            }
    }
}

// The generalised Kullback-Leibler divergence D(V | W.H), in double.
double kl_divergence (const Spectrogram& s, const Factors& f, int K)
{
    double d = 0.0;
    for (int b = 0; b < s.B; ++b)
        for (int t = 0; t < s.T; ++t)
        {
            double wh = 0.0;
            for (int k = 0; k < K; ++k)
                wh += static_cast<double> (f.W[static_cast<size_t> (b * K + k)]) * f.H[static_cast<size_t> (k * s.T + t)];
            const double v = s.V[static_cast<size_t> (b * s.T + t)];
            d += (v > 0.0 ? v * std::log (v / wh) : 0.0) - v + wh;
        }
    return d;
}

double max_abs (const std::vector<double>& x)
{
    double m = 0.0;
    for (double v : x)
        m = std::max (m, std::fabs (v));
    return m;
}
} // namespace

// nmf_run against the double-precision oracle on a 65 x 40 spectrogram with
// three components. The single-precision run drifts from the oracle by
// rounding that the 100 multiplicative updates carry along (about 5e-6 of
// the largest value is observed); 1e-4 of the largest value leaves room for
// another summation order (a blocked or multi-threaded product) while any
// wrong update, order of updates or initialisation is off by far more.
TEST (Nmf, MatchesADoublePrecisionReference)
{
    const Spectrogram s = real_spectrogram (128, 40);
    ASSERT_EQ (s.B, 65);
    const int K = 3;

    std::atomic<double> progress { 0.0 };
    const Factors f = run_nmf (s, K, 100, &progress);
    ASSERT_EQ (f.status, 0);
    EXPECT_EQ (progress.load(), 0.495);

    std::vector<double> W, H;
    reference_nmf (s, K, 100, W, H);
    const double wScale = max_abs (W), hScale = max_abs (H);
    double wErr = 0.0, hErr = 0.0;
    for (size_t i = 0; i < W.size(); ++i)
        wErr = std::max (wErr, std::fabs (W[i] - f.W[i]));
    for (size_t i = 0; i < H.size(); ++i)
        hErr = std::max (hErr, std::fabs (H[i] - f.H[i]));
    EXPECT_LT (wErr, 1e-4 * wScale);
    EXPECT_LT (hErr, 1e-4 * hScale);
}

// The multiplicative updates never increase the divergence. Each run below
// is reseeded, so a run of n iterations is the state after iteration n.
// Values are single precision, so near convergence another summation order
// may move the divergence by rounding noise (none is seen with this one): a
// rise of more than 1e-6 of its value counts as an increase.
TEST (Nmf, DivergenceNeverIncreases)
{
    const Spectrogram s = real_spectrogram (128, 40, 5);
    const int K = 4;
    double previous = kl_divergence (s, run_nmf (s, K, 0), K);
    const double initial = previous;
    for (int n = 1; n <= 100; ++n)
    {
        const double d = kl_divergence (s, run_nmf (s, K, n), K);
        EXPECT_LE (d, previous * (1.0 + 1e-6)) << "after iteration " << n;
        previous = d;
    }
    EXPECT_LT (previous, 0.5 * initial);
}

TEST (Nmf, SameInputGivesTheSameFactors)
{
    const Spectrogram s = real_spectrogram (128, 40);
    const Factors a = run_nmf (s, 3, 100);
    const Factors b = run_nmf (s, 3, 100);
    EXPECT_EQ (a.W, b.W);
    EXPECT_EQ (a.H, b.H);

    // Another thread's generator use in between changes nothing either.
    std::thread other ([] { crt_srand (123); for (int i = 0; i < 1000; ++i) crt_rand(); });
    other.join();
    crt_srand (99);
    const Factors c = run_nmf (s, 3, 100);
    EXPECT_EQ (a.W, c.W);
    EXPECT_EQ (a.H, c.H);
}

// With one component every iteration lands on the rank-one optimum of the
// divergence: W.H = (row sums x column sums) / total.
TEST (Nmf, OneComponentGivesTheRankOneOptimum)
{
    const Spectrogram s = real_spectrogram (128, 40);
    const Factors f = run_nmf (s, 1, 100);
    ASSERT_EQ (f.status, 0);
    std::vector<double> rows (static_cast<size_t> (s.B), 0.0), columns (static_cast<size_t> (s.T), 0.0);
    double total = 0.0;
    for (int b = 0; b < s.B; ++b)
        for (int t = 0; t < s.T; ++t)
        {
            const double v = s.V[static_cast<size_t> (b * s.T + t)];
            rows[static_cast<size_t> (b)] += v;
            columns[static_cast<size_t> (t)] += v;
            total += v;
        }
    for (int b = 0; b < s.B; ++b)
        for (int t = 0; t < s.T; ++t)
        {
            const double expected = rows[static_cast<size_t> (b)] * columns[static_cast<size_t> (t)] / total;
            const double got = static_cast<double> (f.W[static_cast<size_t> (b)]) * f.H[static_cast<size_t> (t)];
            ASSERT_NEAR (got, expected, 1e-4 * expected + 1e-6) << "bin " << b << " frame " << t;
        }
}

TEST (Nmf, SilenceGivesZeroFactorsAfterTheFirstIteration)
{
    Spectrogram s;
    s.B = 65;
    s.T = 30;
    s.V.assign (static_cast<size_t> (s.B * s.T), 0.0f);
    for (int iterations : { 1, 100 })
    {
        SCOPED_TRACE (iterations);
        const Factors f = run_nmf (s, 3, iterations);
        ASSERT_EQ (f.status, 0);
        for (float w : f.W)
            ASSERT_EQ (w, 0.0f);
        for (float h : f.H)
            ASSERT_EQ (h, 0.0f);
    }
}

// A cancel already raised stops the run after its first complete iteration;
// progress keeps the value it had (it is written only after the poll).
TEST (Nmf, CancelRaisedBeforeTheRunStopsAfterOneIteration)
{
    const Spectrogram s = real_spectrogram (128, 40);
    std::atomic<double> progress { 1.0 };
    std::atomic<uint8_t> cancel { 1 };
    const Factors f = run_nmf (s, 3, 100, &progress, &cancel);
    EXPECT_EQ (f.status, 1);
    EXPECT_EQ (progress.load(), 1.0);
    EXPECT_EQ (cancel.load(), 1); // clearing it is the driver's business
    const Factors one = run_nmf (s, 3, 1);
    EXPECT_EQ (f.W, one.W);
    EXPECT_EQ (f.H, one.H);
}

// A cancel raised from another thread in the middle of a run: the run stops
// after the iteration in which it sees the flag, with W and H exactly as a
// run of that many iterations leaves them. The run is asked for so many
// iterations (minutes of work) that the watching thread gets its cancel in
// long before the run could end by itself, however busy the machine is.
TEST (Nmf, CancelDuringTheRunStopsAtTheNextIteration)
{
    const Spectrogram s = real_spectrogram (1024, 1000);
    const int K = 8;
    constexpr int kIterations = 20000;
    constexpr double kStep = 0.5 / kIterations; // progress of one iteration
    std::atomic<double> progress { 0.0 };
    std::atomic<uint8_t> cancel { 0 };
    std::thread watcher ([&] {
        while (progress.load() < kStep) // iteration 1 finished
            std::this_thread::yield();
        cancel.store (1);
    });
    const Factors f = run_nmf (s, K, kIterations, &progress, &cancel);
    watcher.join();
    ASSERT_EQ (f.status, 1);

    // The last progress written belongs to iteration j; the run then did
    // iteration j + 1, saw the flag and stopped: j + 2 iterations in all.
    const int j = static_cast<int> (std::lround (progress.load() / kStep));
    EXPECT_GE (j, 1);
    const Factors same = run_nmf (s, K, j + 2);
    EXPECT_EQ (f.W, same.W);
    EXPECT_EQ (f.H, same.H);
}
