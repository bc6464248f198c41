// Vectorised inner loops of the Kullback-Leibler factorization, compiled
// once per instruction set and chosen at run time from what the processor
// offers.
//
// Layouts as everywhere in the engine: V is B x T, W is B x K, H is K x T,
// all row-major. K lies in 1 .. kKlMaxComponents.
//
// Threading: the functions keep no state; several threads may call them at
// once on disjoint outputs.
#pragma once

constexpr int kKlMaxComponents = 8;

// Largest number of bins handed to one rows_pass call. The numerators of the
// H update are summed per block of bins and the blocks' partials are then
// added in block order, so a caller that cuts the bins into fixed blocks gets
// one summation order whatever the number of threads.
constexpr int kKlRowBlock = 64;

struct KlKernels
{
    const char* name;

    // One iteration's work on the bins b0 .. b1-1 (b1 - b0 <= kKlRowBlock):
    //  1. W update of each of these rows with the current W and H:
    //     lambda = W[b].H[:, t] + eps, q = V[b, t] / lambda,
    //     W[b, k] *= (sum_t q H[k, t]) / wDenominator[k].
    //  2. With the new rows and the same (current) H, the share of these rows
    //     in the numerators of the H update, written (not added) into
    //     hNumerator (K x T): sum_b W[b, k] V[b, t] / (W[b].H[:, t] + eps).
    //  3. columnSums[k] = sum over these rows of the new W[b, k], in bin order.
    void (*rows_pass) (const float* V, const float* H, float* W, const float* wDenominator,
                       float* hNumerator, float* columnSums, int T, int K, int b0, int b1);

    // H update of the frames t0 .. t1-1 from the numPartials row-block
    // partials (each K x T, added in order): H[k, t] *= (sum_p partial_p[k, t])
    // / hDenominator[k]. rowSums[k] receives the sum of the new H[k, t0..t1-1]
    // (a fixed order for given t0 and t1).
    void (*finish_h) (const float* partials, int numPartials, float* H, const float* hDenominator,
                      float* rowSums, int T, int K, int t0, int t1);
};

// Instruction-set levels, lowest first. Each level's kernels give the same
// results up to rounding.
enum KlKernelLevel
{
    kKlBaseline = 0, // SSE2, every x86-64 processor
    kKlAvx2 = 1,     // AVX2 with FMA
    kKlAvx512 = 2,   // AVX-512F
    kKlNumLevels = 3
};

// The kernels of a level, or nullptr when this processor lacks it.
const KlKernels* kl_kernels_for_level (int level);

// The kernels of the highest level this processor offers.
const KlKernels* kl_kernels_best();

// Entry points of each compiled level (defined in kl_kernels_<level>.cpp).
const KlKernels* kl_kernels_baseline();
const KlKernels* kl_kernels_avx2();
const KlKernels* kl_kernels_avx512();
