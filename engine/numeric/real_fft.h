// Real one-dimensional single-precision FFT of length N, transforming one
// buffer of N + 2 floats in place in the packed layout: after forward,
// element 2k holds the real and 2k + 1 the imaginary part of bin k,
// k = 0 .. N/2; backward reads the same layout and leaves N real samples in
// elements 0 .. N-1. Neither direction scales.
//
// Threading: creation and destruction may run on any thread; FFTW's own
// planner lock serialises them with every other planner call in the process.
// forward/backward may run on several threads at once on different buffers.
// Buffers must come from real_fft_alloc_buffer.
#pragma once

struct RealFft;

// nullptr when n < 2 or memory runs out.
RealFft* real_fft_create (int n);
void real_fft_destroy (RealFft* fft);
int real_fft_size (const RealFft* fft);

// A zeroed buffer of N + 2 floats aligned as the transforms expect.
float* real_fft_alloc_buffer (const RealFft* fft);
void real_fft_free_buffer (float* buffer);

void real_fft_forward (const RealFft* fft, float* buffer);
void real_fft_backward (const RealFft* fft, float* buffer);
