// How the heavy loops of a decomposition run: on how many threads and with
// which instruction set. The product always uses the defaults (every core
// of the machine, the widest instructions it has); the tests and the bench
// pick other values to compare them.
#pragma once

#include <atomic>
#include <cstdint>

struct NmfEngine;
struct NmfLayer;
struct NmfParams;

// What a threaded pass really used: the workers of its pool (the calling
// thread included; 1 when it ran on the caller alone) and the tasks of its
// parallel rounds (the fewest of any round). A pass never makes more workers
// than it has tasks, so a comparison of thread counts needs inputs large
// enough for every count; the tests read this to prove they are.
struct ParallelUse
{
    int workers = 0;
    int tasksPerRound = 0;
};

struct ComputeOptions
{
    int numThreads = 0;    // 0: the machine's hardware threads
    int kernelLevel = -1;  // a KlKernelLevel (numeric/kl_kernels.h); -1: the best available
    ParallelUse* use = nullptr; // when set, the pass records what it used
};

// nmf_run (nmf.h) with explicit options; null options mean the defaults.
// Results depend neither on the thread count nor on the order in which the
// threads finish; they may differ by rounding between kernel levels.
int nmf_run_with (const float* V, int B, int T, const NmfParams* params, float* W, float* H,
                  std::atomic<double>* progress, const std::atomic<uint8_t>* cancelRequested,
                  const ComputeOptions* options);

// layer_synthesize_all (decomposition.h) with explicit options. The
// component signals do not depend on the thread count.
int layer_synthesize_all_with (NmfEngine* engine, NmfLayer* layer, const ComputeOptions* options);
