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
// same sample and the result does not depend on the thread count.
//
// Threading: create, run and destroy on one thread (the factorization
// thread); run spreads its work over the set's own worker pool and returns
// when it is done. Reads the layer's W, H, order arrays, STFT and geometry
// and the engine's model spectrogram and FFT, which must not change
// meanwhile; writes only the output signals of the component it is given.
#pragma once

struct ComputeOptions;
struct ComponentSynthesis;
struct NmfEngine;
struct NmfLayer;

// Scratch for resynthesising the layer's components: a worker pool and one
// set of FFT frame buffers per worker. Null when memory runs out or the
// engine has no FFT.
ComponentSynthesis* component_synthesis_create (const NmfEngine* engine, const NmfLayer* layer,
                                                const ComputeOptions* options);

void component_synthesis_destroy (ComponentSynthesis* synthesis);

// Writes component i (0 .. K-1, in the layer's order) into componentOutL[i]
// and, for a stereo factorization, componentOutR[i]: S samples each, without
// fades. The frames are added into the signals, which must hold zeros on
// entry (as freshly allocated component signals do).
void component_synthesis_run (ComponentSynthesis* synthesis, int i);
