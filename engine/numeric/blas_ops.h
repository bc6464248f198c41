// Single-precision matrix products and vector scaling over CBLAS.
// All matrices are row-major.
#pragma once

// C (m x n) = A (m x k) . B (k x n); no transposes, alpha 1, beta 0.
void mat_mul (const float* A, const float* B, float* C, int m, int n, int k);

// x *= a over n elements.
void vec_scale (float* x, int n, float a);

// y += a . x over n elements.
void vec_axpy (float* y, const float* x, int n, float a);

// Out-of-place transpose: dst (cols x rows) = src (rows x cols) transposed.
void mat_transpose (const float* src, float* dst, int rows, int cols);
