// Resynthesis of the components of a factorized layer, frame by frame and
// on several threads, without any bins x frames work array.
//
// For component i and frame t, bin b of the mask is
//   M = W[b, c] H[c, t] / (model[b, t] + 0.1)      (c the component's column)
// and the frame M * (real + i imaginary) is inverse-transformed and
// overlap-added exactly as stft_inverse does; the result equals masking
// whole spectrograms and calling stft_inverse, up to the order in which
// overlapping frames are added.
//
// The frames are cut into fixed chunks, long enough that chunks two apart
// never touch the same samples: the even chunks are overlap-added in one
// parallel round, the odd ones in the next, so no two threads ever write the
// same sample and the result does not depend on the thread count. Each
// chunk makes every component: the chunk's spectra and model are read from
// memory once and serve all of them from the cache.
//
// Threading: create, run and destroy on one thread (the factorization
// thread); run spreads its work over the set's own worker pool and returns
// when it is done. Reads the layer's W, H, order arrays, STFT and geometry
// and the engine's model spectrogram and FFT, which must not change
// meanwhile; writes only the component signals. Another thread may raise
// the cancel request and read the progress meanwhile.
#pragma once

#include <atomic>
#include <cstdint>

struct ComputeOptions;
struct ComponentSynthesis;
struct NmfEngine;
struct NmfLayer;

// Scratch for resynthesising the layer's components: a worker pool and, per
// worker, FFT frame buffers and the mask denominators of a group of frames.
// Null when memory runs out or the engine has no FFT.
ComponentSynthesis* component_synthesis_create (const NmfEngine* engine, const NmfLayer* layer,
                                                const ComputeOptions* options);

void component_synthesis_destroy (ComponentSynthesis* synthesis);

// Writes every component (in the layer's order) into componentOutL[i] and,
// for a stereo factorization, componentOutR[i]: S samples each, without
// fades. The frames are added into the signals, which must hold zeros on
// entry (as freshly allocated component signals do). While it works,
// *progress rises from where it is towards (but short of) 1.0 with the
// frames done, and *cancel is looked at before every few frames. Returns 0,
// or -1 when the cancel request was seen (the signals are then incomplete).
int component_synthesis_run (ComponentSynthesis* synthesis, std::atomic<double>* progress,
                             const std::atomic<uint8_t>* cancel);
