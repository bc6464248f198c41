// The spectrogram-wide passes of a decomposition spread over worker
// threads: the forward STFT of a signal and the magnitude spectrogram. Each
// gives exactly what its single-threaded form gives (stft_forward,
// element-wise magnitudes), whatever the thread count.
//
// Threading: each call makes its own worker pool and joins it before it
// returns; the inputs must not change meanwhile. Another thread may raise
// *cancel at any time: every task looks at it before it starts, so a pass
// ends within one task of the request, its output then incomplete.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

struct ComputeOptions;
struct RealFft;
struct StftParams;

// stft_forward on several threads. 0, -1 when *cancel was raised (cancel
// may be null), or -2 when memory runs out.
int stft_forward_threaded (RealFft* fft, const float* signal, const StftParams* geometry, float* real,
                           float* imaginary, const ComputeOptions* options,
                           const std::atomic<uint8_t>* cancel = nullptr);

// V[i] = |(reL + reR) + i (imL + imR)| over n elements, or |reL + i imL|
// when reR is null. 0, or -1 when *cancel was raised (cancel may be null).
int magnitude_threaded (const float* reL, const float* imL, const float* reR, const float* imR, float* V,
                        size_t n, const ComputeOptions* options, const std::atomic<uint8_t>* cancel = nullptr);

