// Heap blocks for spectrogram-sized arrays and long signals.
//
// They are plain malloc/calloc blocks (released with std::free), but the
// kernel is asked to back them with huge pages where it can: a 3-minute
// spectrogram is tens of megabytes, and touching it for the first time page
// by page costs more than a pass of arithmetic over it.
#pragma once

#include <cstddef>

// Uninitialised block of count floats; null when memory runs out.
float* large_alloc_floats (size_t count);

// Zero-filled block of count floats; null when memory runs out.
float* large_calloc_floats (size_t count);

// Asks for huge pages under the bytes of a block made elsewhere (say by a
// library's own buffer), before anything is written into it. Advice only.
void large_block_advise (void* block, size_t bytes);

// A block for count floats, contents not kept: the given block itself when
// it already holds count floats and not much more (its pages are then in
// place already), otherwise a new one, the given block released. Null when
// memory runs out (the given block is then released too). Null is a valid
// block to give.
float* large_reuse_floats (float* block, size_t count);
