// Short-time Fourier analysis and synthesis with the square root of a
// symmetric Blackman window on both sides and an overlap-add divided by the
// window sum.
//
// A bins x frames matrix holds bin k of frame t at k*T + t. The FFT works in
// place on a frame buffer of N + 2 floats in the packed layout (element 2k
// real, 2k + 1 imaginary of bin k), unscaled both ways.
#pragma once

#include "stft_params.h"

struct NmfEngine;
struct NmfLayer;
struct RealFft;

// Geometry for window length windowSeconds (or an imposed fftSize > 0),
// overlap, integer sample rate and signal length; allocates the window
// arrays of the result. On allocation failure the arrays are null; a geometry
// too large for 32-bit indices comes back all zero (fftSize 0).
StftParams stft_setup (float windowSeconds, float overlap, int sampleRate, int numSamples,
                       int fftSize, int windowType);

// Releases the window arrays of a geometry and nulls them.
void stft_params_free (StftParams* params);

// Analyses the layer's signal (left, and right when factorizedChannels > 1)
// into its STFT matrices, replacing the layer's geometry and the engine's FFT.
// Returns 0, or -1 when the geometry has more than 8200 bins (refused before
// anything changes: geometry, matrices, numFrames, stftReady and the engine's
// FFT stay as they were), when a needed signal is missing, when memory runs
// out or when the engine's cancelRequested was raised during the analysis
// (in those three cases stftReady is clear and the matrices are released).
//
// Threading: factorization thread only; the frames are transformed on worker
// threads that the call creates and joins (parallel_spectra.h), which look
// at the cancel request before every group of frames.
int layer_compute_stft (NmfEngine* engine, NmfLayer* layer);

// Frame t of the analysis: N samples of the signal from t*hop - N/2 times
// the square-root window, positions outside the signal read as 0.
void stft_window_frame (const float* signal, const StftParams* geometry, int t, float* frame);

// Forward transform of S = geometry->numSamples samples into two B x T
// matrices. Positions outside the signal read as zero. Returns 0, or -2 when
// the frame buffer could not be allocated. Safe to run on several threads at
// once with the same FFT (each call has its own frame buffer).
int stft_forward (RealFft* fft, const float* signal, const StftParams* geometry, float* real,
                  float* imaginary);

// Inverse transform of two B x T matrices into S output samples: overlap-add
// of the windowed frames divided by the window sum. Nothing outside the S
// samples is written. Returns 0, or -2 when the frame buffer could not be
// allocated (the output is then all zero).
int stft_inverse (RealFft* fft, const float* real, const float* imaginary,
                  const StftParams* geometry, float* output);
