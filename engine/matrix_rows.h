// Copies of one row or one column between a row-major float matrix and a
// vector, element by element.
#pragma once

void matrix_get_column (const float* matrix, int rows, int columns, int j, float* vector);
void matrix_get_row (const float* matrix, int columns, int i, float* vector);
void matrix_set_column (float* matrix, int rows, int columns, int j, const float* vector);
void matrix_set_row (float* matrix, int columns, int i, const float* vector);
