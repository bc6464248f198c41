// Circular time shifts of the component signals, on a beat grid, in hops
// without a grid, or at random; each component keeps its total shift so it
// can be undone, saved and applied again. The operations never remix.
//
// Threading: message thread only, never while a factorization runs.
#pragma once

#include <cstdint>

struct NmfEngine;

// In-place rotation: position j moves to (j + k) mod length. Returns 0, or
// -2 when the temporary buffer could not be allocated (buffer unchanged).
int rotate_samples (float* buffer, int length, int64_t k);

void engine_shift_component_signal (NmfEngine* engine, int i, int32_t n);
void engine_shift_component (NmfEngine* engine, int i, int steps);
void engine_randomize_shifts (NmfEngine* engine);
void engine_reset_shifts (NmfEngine* engine);
void engine_apply_shifts (NmfEngine* engine, const int32_t saved[8]);
void engine_set_quantization (NmfEngine* engine, float quantization);
