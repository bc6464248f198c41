// Kullback-Leibler non-negative matrix factorization by multiplicative
// updates: V (B x T) ~ W (B x K) . H (K x T).
//
// Threading: runs on the calling (factorization) thread. Another thread may
// set *cancelRequested at any time and read *progress while it is written.
#pragma once

#include <atomic>
#include <cstdint>

struct NmfParams;

// W and H are caller-allocated and overwritten. Returns 0 when every
// iteration ran, 1 when a cancel request stopped it (W and H hold the last
// complete iteration), -2 when the work arrays could not be allocated.
int nmf_run (const float* V, int B, int T, const NmfParams* params, float* W, float* H,
             std::atomic<double>* progress, const std::atomic<uint8_t>* cancelRequested);
