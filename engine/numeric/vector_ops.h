// Element-wise single-precision vector primitives.
#pragma once

void vec_add (const float* a, const float* b, float* out, int n);  // out = a + b
void vec_mul (const float* a, const float* b, float* out, int n);  // out = a * b
void vec_div (const float* a, const float* b, float* out, int n);  // out = a / b
void vec_fill (float* x, int n, float value);
void vec_add_const (float* x, int n, float value);                 // x += value
// out[i] = sqrt(re[i]^2 + im[i]^2)
void vec_magnitude (const float* re, const float* im, float* out, int n);
// Largest element; n must be at least 1.
float vec_max (const float* x, int n);
// Largest absolute value; 0 for n < 1.
float vec_max_abs (const float* x, int n);
// Sorts x in place into decreasing order and writes, for each sorted position,
// the index the value had before sorting. Equal values keep their original
// order (a stable sort), so the result is deterministic.
void vec_sort_index_descend (float* x, int* index, int n);
