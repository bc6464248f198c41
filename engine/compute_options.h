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

// The phases of one decomposition, in the order they run.
enum DecompositionPhase
{
    kPhaseAnalysis = 0,      // STFT of the signal
    kPhaseMagnitude,         // magnitude spectrogram V
    kPhaseFactorization,     // NMF
    kPhaseOrdering,          // centroid order and normalisation
    kPhaseModel,             // model spectrogram W.H
    kPhaseResynthesis,       // masks and inverse STFT of every component
    kNumDecompositionPhases
};

// What one decomposition went through, for the tests and the bench: the
// phase under way, which another thread may read while the decomposition
// runs, and the wall time of every phase it entered, with the processor time
// the whole process spent meanwhile (every thread, user and system; on a
// busy machine a steadier measure of the work than the wall time).
struct DecompositionPhases
{
    std::atomic<int> current { -1 }; // a DecompositionPhase; -1 before the first and after the last
    double seconds[kNumDecompositionPhases] = { -1.0, -1.0, -1.0, -1.0, -1.0, -1.0 }; // -1: never entered
    double processorSeconds[kNumDecompositionPhases] = { -1.0, -1.0, -1.0, -1.0, -1.0, -1.0 };
};

struct ComputeOptions
{
    int numThreads = 0;    // 0: the machine's hardware threads
    int kernelLevel = -1;  // a KlKernelLevel (numeric/kl_kernels.h); -1: the best available
    ParallelUse* use = nullptr; // when set, the pass records what it used
    DecompositionPhases* phases = nullptr; // when set, the decomposition records its phases
};

// engine_factorize_layer (decomposition.h) with explicit options, passed on
// to every phase.
void engine_factorize_layer_with (NmfEngine* engine, int K, const ComputeOptions* options);

// layer_compute_stft (stft.h) with explicit options.
int layer_compute_stft_with (NmfEngine* engine, NmfLayer* layer, const ComputeOptions* options);

// nmf_run (nmf.h) with explicit options; null options mean the defaults.
// Results depend neither on the thread count nor on the order in which the
// threads finish; they may differ by rounding between kernel levels.
int nmf_run_with (const float* V, int B, int T, const NmfParams* params, float* W, float* H,
                  std::atomic<double>* progress, const std::atomic<uint8_t>* cancelRequested,
                  const ComputeOptions* options);

// layer_synthesize_all (decomposition.h) with explicit options. The
// component signals do not depend on the thread count.
int layer_synthesize_all_with (NmfEngine* engine, NmfLayer* layer, const ComputeOptions* options);
