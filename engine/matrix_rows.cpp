/*
 * Copies single rows and columns in and out of a row-major matrix, where element (r, c) sits at r
 * * columns + c. Indices are not checked, and the vector must hold one float per element copied.
 */
#include "matrix_rows.h"

#include <cstddef>

void matrix_get_column (const float* matrix, int rows, int columns, int j, float* vector)
{
    // Steps one full row per element: with 4 columns and j = 1 it reads indices 1, 5, 9. The
    // size_t casts keep the product from overflowing int.
    for (int r = 0; r < rows; ++r)
        vector[r] = matrix[static_cast<size_t> (r) * static_cast<size_t> (columns) + static_cast<size_t> (j)];
}

void matrix_get_row (const float* matrix, int columns, int i, float* vector)
{
    // A row is contiguous, so the row count is not needed.
    const float* row = matrix + static_cast<size_t> (i) * static_cast<size_t> (columns);
    for (int c = 0; c < columns; ++c)
        vector[c] = row[c];
}

void matrix_set_column (float* matrix, int rows, int columns, int j, const float* vector)
{
    for (int r = 0; r < rows; ++r)
        matrix[static_cast<size_t> (r) * static_cast<size_t> (columns) + static_cast<size_t> (j)] = vector[r];
}

void matrix_set_row (float* matrix, int columns, int i, const float* vector)
{
    float* row = matrix + static_cast<size_t> (i) * static_cast<size_t> (columns);
    for (int c = 0; c < columns; ++c)
        row[c] = vector[c];
}
