/*
 * Row-major wrappers over CBLAS that deal with empty sizes themselves, so CBLAS sees only positive
 * dimensions.
 */
#include "blas_ops.h"

#include <cblas.h>

void mat_mul (const float* A, const float* B, float* C, int m, int n, int k)
{
    if (m <= 0 || n <= 0)
        return;
    // With no inner dimension each sum is empty, so C must still be overwritten with zeros.
    if (k <= 0)
    {
        for (long i = 0; i < static_cast<long> (m) * n; ++i)
            C[i] = 0.0f;
        return;
    }
    cblas_sgemm (CblasRowMajor, CblasNoTrans, CblasNoTrans, m, n, k, 1.0f, A, k, B, n, 0.0f, C, n);
}

void vec_scale (float* x, int n, float a)
{
    if (n > 0)
        cblas_sscal (n, a, x, 1);
}

void vec_axpy (float* y, const float* x, int n, float a)
{
    if (n > 0)
        cblas_saxpy (n, a, x, 1, y, 1);
}

void mat_transpose (const float* src, float* dst, int rows, int cols)
{
    if (rows <= 0 || cols <= 0)
        return;
    // Leading dimensions are row lengths: cols in src, rows in dst.
    cblas_somatcopy (CblasRowMajor, CblasTrans, rows, cols, 1.0f, src, cols, dst, rows);
}
