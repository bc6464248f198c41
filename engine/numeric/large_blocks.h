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
