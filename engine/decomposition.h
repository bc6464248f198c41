// The whole decomposition of the main layer: STFT, magnitude spectrogram,
// NMF, centroid ordering, normalisation, model spectrogram and the
// resynthesis of every component by soft masking.
//
// Threading: runs on the factorization thread while the processor's busy flag
// keeps the message thread from remixing or shifting. Progress and the cancel
// flag are the only fields read by other threads meanwhile; both are written
// and polled by the calling thread alone. The STFT, the factorization and the
// resynthesis spread their loops over worker threads that each call creates
// and joins before it returns (worker_pool.h); none is left running.
#pragma once

#include <atomic>

struct NmfEngine;
struct NmfLayer;
struct StftParams;
struct RealFft;

// Decomposes the main layer into K components (0 <= K <= 8, bounded by the
// caller; any other K only clears isFactorized). The outcome shows in the
// flags: isFactorized, hasResult and resultReady on success; isFactorized
// clear and resultReady untouched otherwise. A cancel is seen within a few
// frames in the analysis, the magnitudes and the resynthesis and within an
// iteration in the factorization; whichever phase
// sees it, the layer is left with no component signals, the cancel flag is
// cleared and progress is 1.0 when the layer had held a result, else 0.0.
// Mix pairs are reallocated (zero-filled, currentMix naming mixA) only when
// reallocMixBuffers asks for it.
void engine_factorize_layer (NmfEngine* engine, int K);

// The phases engine_factorize_layer runs between the STFT and the
// resynthesis, open to callers that time or replace them.
//
// Magnitude spectrogram V (B x T, a new heap block the caller frees) of the
// layer's STFT: of the sum of both channels' complex spectra when a right
// channel was analysed. Null when memory runs out.
float* layer_magnitude_spectrogram (const NmfLayer* layer);

// Orders the components by the spectral centroid of their W columns, highest
// first (equal centroids keep their factorization order) into componentOrder
// and componentOrderH, then scales H so its largest element is 1 and W by the
// inverse (nothing is scaled when H is all zero). 0, -1 for a K outside
// 1 .. 8, -2 out of memory.
int layer_order_components (NmfLayer* layer);

// Resynthesises every component of the layer, taking the progress from 0.5
// to 1.0 as the frames are done (all components advance together). 0, -1
// when cancelled (signals released, cancel flag cleared, progress 1.0 or 0.0
// by hasResult), -2 when a component signal or a work array could not be
// allocated (signals released).
int layer_synthesize_all (NmfEngine* engine, NmfLayer* layer);

// Resynthesises component i into its output signals using the B x T work
// array, with linear fades over the first and last min(100, S) samples when
// fade is set. 0, or -2 when memory ran out.
int layer_synthesize_component (NmfEngine* engine, NmfLayer* layer, int i, float* work, bool fade);

// Soft mask C / (model + 0.1) applied to one channel's STFT, then inverted
// into output. 0, or -2 when memory ran out.
int mask_and_resynthesize (const float* component, const float* model, const float* real,
                           const float* imaginary, const StftParams* geometry, RealFft* fft,
                           float* output);

// Sum (k + 1) x[k] / Sum x[k], single precision, sums in index order; 0 when
// the sum of x is not positive (a silent template).
float spectral_centroid (const float* x, int length);

// Releases every component signal and both arrays; both counts and
// numComponentsOut become 0.
void layer_free_outputs (NmfLayer* layer);
