#include "reference_nmf.h"

#include "nmf_params.h"
#include "numeric/blas_ops.h"
#include "numeric/crt_random.h"
#include "numeric/vector_ops.h"

#include <cfloat>
#include <cstdlib>

namespace
{
// Added to every denominator so that a silent bin or frame divides by a tiny
// positive number instead of zero: its quotient is then 0, not NaN.
constexpr float kEpsilon = FLT_EPSILON;

struct WorkArrays
{
    float* quotient = nullptr; // B x T: W.H + eps, then V / (W.H + eps)
    float* ones = nullptr;     // B x T of 1
    float* bk1 = nullptr;      // B x K: numerator of the W update, then W transposed (K x B)
    float* bk2 = nullptr;      // B x K: denominator of the W update
    float* kt1 = nullptr;      // K x T: H transposed (T x K), then numerator of the H update
    float* kt2 = nullptr;      // K x T: denominator of the H update

    bool allocate (size_t bt, size_t bk, size_t kt)
    {
        quotient = static_cast<float*> (std::malloc (sizeof (float) * bt));
        ones = static_cast<float*> (std::malloc (sizeof (float) * bt));
        bk1 = static_cast<float*> (std::malloc (sizeof (float) * bk));
        bk2 = static_cast<float*> (std::malloc (sizeof (float) * bk));
        kt1 = static_cast<float*> (std::malloc (sizeof (float) * kt));
        kt2 = static_cast<float*> (std::malloc (sizeof (float) * kt));
        return quotient != nullptr && ones != nullptr && bk1 != nullptr && bk2 != nullptr && kt1 != nullptr
               && kt2 != nullptr;
    }

    void release()
    {
        std::free (quotient);
        std::free (ones);
        std::free (bk1);
        std::free (bk2);
        std::free (kt1);
        std::free (kt2);
        *this = WorkArrays {};
    }
};

// Fills W (B x K) and then H (K x T) in storage order from the run-time
// generator reseeded with 0, so a factorization of the same V and K always
// starts, and therefore ends, at the same place.
void initialise (float* W, int bk, float* H, int kt)
{
    crt_srand (0);
    for (int i = 0; i < bk; ++i)
        W[i] = static_cast<float> (crt_rand()) / 32767.0f;
    for (int i = 0; i < kt; ++i)
        H[i] = static_cast<float> (crt_rand()) / 32767.0f;
}
} // namespace

int reference_nmf_run (const float* V, int B, int T, const NmfParams* params, float* W, float* H,
                       std::atomic<double>* progress, const std::atomic<uint8_t>* cancelRequested)
{
    const int K = params->numComponents;
    if (B <= 0 || T <= 0 || K <= 0)
        return -1;

    const int bt = B * T; // bounded by the STFT to fit an int
    const int bk = B * K;
    const int kt = K * T;

    WorkArrays work;
    if (! work.allocate (static_cast<size_t> (bt), static_cast<size_t> (bk), static_cast<size_t> (kt)))
    {
        work.release();
        return -2;
    }

    initialise (W, bk, H, kt);
    vec_fill (work.ones, bt, 1.0f);

    const int iterations = params->iterations;
    for (int i = 0; i < iterations; ++i)
    {
        // W update, with the current H.
        mat_mul (W, H, work.quotient, B, T, K);                 // W.H
        vec_add_const (work.quotient, bt, kEpsilon);
        vec_div (V, work.quotient, work.quotient, bt);          // V / (W.H + eps)
        mat_transpose (H, work.kt1, K, T);                      // H^T, T x K
        mat_mul (work.quotient, work.kt1, work.bk1, B, K, T);   // numerator
        mat_mul (work.ones, work.kt1, work.bk2, B, K, T);       // row sums of H in every row
        vec_add_const (work.bk2, bk, kEpsilon);
        vec_div (work.bk1, work.bk2, work.bk1, bk);
        vec_mul (W, work.bk1, W, bk);

        // H update, with the new W.
        mat_mul (W, H, work.quotient, B, T, K);
        vec_add_const (work.quotient, bt, kEpsilon);
        vec_div (V, work.quotient, work.quotient, bt);
        mat_transpose (W, work.bk1, B, K);                      // W^T, K x B
        mat_mul (work.bk1, work.quotient, work.kt1, K, T, B);   // numerator
        mat_mul (work.bk1, work.ones, work.kt2, K, T, B);       // column sums of W in every column
        vec_add_const (work.kt2, kt, kEpsilon);
        vec_div (work.kt1, work.kt2, work.kt1, kt);
        vec_mul (H, work.kt1, H, kt);

        // W and H now hold a complete iteration, so this is where a cancel
        // may stop the run.
        if (cancelRequested != nullptr && cancelRequested->load() == 1)
        {
            work.release();
            return 1;
        }
        if (progress != nullptr)
            progress->store (static_cast<double> (i) / static_cast<double> (iterations) * 0.5);
    }

    work.release();
    return 0;
}
