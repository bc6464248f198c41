// New heap blocks faulted in on several threads at once.
//
// The first write to each page of a new block makes the kernel find and
// clear a page, which on a virtual machine costs more than the arithmetic
// the decomposition then does on it. A spectrogram written frame by frame
// from several threads wants every page of every row at the same moment, so
// the threads queue on the same faults; faulted in first by threads that each
// take their own stretch of the blocks, the clearing runs in parallel.
//
// Threading: called on one thread; the call makes its own worker pool and
// joins it before it returns. Nothing else may use the blocks meanwhile.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

struct ComputeOptions;

struct FreshBlock
{
    float* data;
    size_t count; // floats
};

// Writes a zero into every page of each block (null blocks are skipped).
// Only for blocks whose contents are zero already or not yet needed. Once
// *cancel (may be null) is raised the rest is left to fault in later.
void fault_in_blocks (const FreshBlock* blocks, int numBlocks, const ComputeOptions* options,
                      const std::atomic<uint8_t>* cancel = nullptr);
