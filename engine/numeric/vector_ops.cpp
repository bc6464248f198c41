#include "vector_ops.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>

void vec_add (const float* a, const float* b, float* out, int n)
{
    for (int i = 0; i < n; ++i)
        out[i] = a[i] + b[i];
}

void vec_mul (const float* a, const float* b, float* out, int n)
{
    for (int i = 0; i < n; ++i)
        out[i] = a[i] * b[i];
}

void vec_div (const float* a, const float* b, float* out, int n)
{
    for (int i = 0; i < n; ++i)
        out[i] = a[i] / b[i];
}

void vec_fill (float* x, int n, float value)
{
    for (int i = 0; i < n; ++i)
        x[i] = value;
}

void vec_add_const (float* x, int n, float value)
{
    for (int i = 0; i < n; ++i)
        x[i] += value;
}

void vec_magnitude (const float* re, const float* im, float* out, int n)
{
    for (int i = 0; i < n; ++i)
        out[i] = std::sqrt (re[i] * re[i] + im[i] * im[i]);
}

float vec_max (const float* x, int n)
{
    float m = x[0];
    for (int i = 1; i < n; ++i)
        if (x[i] > m)
            m = x[i];
    return m;
}

float vec_max_abs (const float* x, int n)
{
    float m = 0.0f;
    for (int i = 0; i < n; ++i)
    {
        const float a = std::fabs (x[i]);
        if (a > m)
            m = a;
    }
    return m;
}

void vec_sort_index_descend (float* x, int* index, int n)
{
    if (n <= 0)
        return;
    for (int i = 0; i < n; ++i)
        index[i] = i;

    // NaN sorts last so that the comparison stays a strict weak ordering.
    auto key = [x] (int i) { return std::isnan (x[i]) ? -std::numeric_limits<float>::infinity() : x[i]; };
    std::stable_sort (index, index + n, [&] (int a, int b) { return key (a) > key (b); });

    float* sorted = x;
    // Permute in place through a small copy; n is the component count (<= 8)
    // or some other short list, so a stack buffer suffices for the common case.
    constexpr int kStack = 64;
    float stackCopy[kStack];
    float* copy = n <= kStack ? stackCopy : new (std::nothrow) float[static_cast<size_t> (n)];
    if (copy == nullptr)
        return; // out of memory: the index array is still complete
    std::copy (x, x + n, copy);
    for (int i = 0; i < n; ++i)
        sorted[i] = copy[index[i]];
    if (copy != stackCopy)
        delete[] copy;
}
