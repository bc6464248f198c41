// The factorization written the plain way, with whole B x T work arrays and
// library matrix products in the order the updates are defined: W.H, the
// quotient, Q.H^T and 1.H^T, then again with the new W, W^T.Q and W^T.1.
// The engine's streaming, multi-threaded nmf_run must give the same factors
// up to rounding; the tests use this one as its oracle.
//
// Same arguments, results and return values as nmf_run (nmf.h).
#pragma once

#include <atomic>
#include <cstdint>

struct NmfParams;

int reference_nmf_run (const float* V, int B, int T, const NmfParams* params, float* W, float* H,
                       std::atomic<double>* progress, const std::atomic<uint8_t>* cancelRequested);
