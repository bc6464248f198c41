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

// Component index i is taken among the first K = nmf.numComponents (at most 8);
// any other index is ignored. Locked components and an unfactorized layer are
// never rotated. Totals are kept as remainders of a truncating division by S,
// so they carry the sign of the last remainder (a first shift of -100 gives
// -100).

// Rotates component i's signals (both channels of a stereo sound) by n rem S
// and adds that to shiftSamples[i] (rem S).
void engine_shift_component_signal (NmfEngine* engine, int i, int32_t n);

// The shift controls' request: steps +1 right, -1 left. Without a grid the
// steps collect in pendingFrameShift and a call with 0 commits them as hops;
// with a grid each step is Q = trunc(q * (S div beats)) samples, and the first
// step after a quantization change snaps to the grid anchored at -S instead.
void engine_shift_component (NmfEngine* engine, int i, int steps);

// Adds ((rand() mod T) * step) rem S to every unlocked component, one draw per
// component (locked ones included); step is the hop without a grid, else
// round(q * (S / beats)). A pending quantization change resets all shifts first.
void engine_randomize_shifts (NmfEngine* engine);

// Rotates every unlocked component back to 0, then zeroes all eight totals
// (those of locked components too; their signals stay shifted).
void engine_reset_shifts (NmfEngine* engine);

// Applies eight saved totals on top of the current ones (a state restore),
// to locked components too: the restored state matrix locks them first.
void engine_apply_shifts (NmfEngine* engine, const int32_t saved[8]);

// Stores a different grid step (0 = no grid) and arms the next snap; an equal
// value changes nothing.
void engine_set_quantization (NmfEngine* engine, float quantization);
