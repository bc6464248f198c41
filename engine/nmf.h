// Kullback-Leibler non-negative matrix factorization by multiplicative
// updates: V (B x T) ~ W (B x K) . H (K x T).
//
// Threading: called on the factorization thread, which also polls the cancel
// flag and writes the progress; the heavy loops run on a team of worker
// threads that the call creates and joins before it returns (worker_pool.h).
// Another thread may set *cancelRequested at any time and read *progress
// while it is written.
#pragma once

#include <atomic>
#include <cstdint>

struct NmfParams;

// W (B x K) and H (K x T) are caller-allocated and overwritten: first filled
// from the run-time generator reseeded with 0 (W, then H), then refined by
// params->iterations multiplicative updates (W with the current H, then H
// with the new W). After iteration i, *progress becomes i / iterations * 0.5;
// a cancel request is read once per iteration, after the H update.
// The work arrays are allocated once per call and released on every exit.
//
// Returns 0 when every iteration ran, 1 when a cancel request stopped it (W
// and H hold the last complete iteration; clearing the flag is the caller's
// business), -1 when B, T or K is not positive or K exceeds the engine's 8
// components (nothing written), -2 when the work arrays could not be
// allocated (nothing written).
//
// The factors do not depend on the number of threads.
//
// The generator state is per thread, so runs on different threads do not
// disturb each other's starting point.
int nmf_run (const float* V, int B, int T, const NmfParams* params, float* W, float* H,
             std::atomic<double>* progress, const std::atomic<uint8_t>* cancelRequested);
