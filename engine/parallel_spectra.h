// The spectrogram-wide passes of a decomposition spread over worker
// threads: the forward STFT of a signal and the magnitude spectrogram. Each
// gives exactly what its single-threaded form gives (stft_forward,
// element-wise magnitudes), whatever the thread count.
//
// Threading: each call makes its own worker pool and joins it before it
// returns; the inputs must not change meanwhile.
#pragma once

#include <cstddef>

struct ComputeOptions;
struct RealFft;
struct StftParams;

// stft_forward on several threads. 0, or -2 when memory runs out.
int stft_forward_threaded (RealFft* fft, const float* signal, const StftParams* geometry, float* real,
                           float* imaginary, const ComputeOptions* options);

// V[i] = |(reL + reR) + i (imL + imR)| over n elements, or |reL + i imL|
// when reR is null.
void magnitude_threaded (const float* reL, const float* imL, const float* reR, const float* imR, float* V,
                         size_t n, const ComputeOptions* options);

