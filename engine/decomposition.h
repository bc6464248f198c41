// The whole decomposition of the main layer: STFT, magnitude spectrogram,
// NMF, centroid ordering, normalisation, model spectrogram and the
// resynthesis of every component by soft masking.
//
// Threading: runs on the factorization thread while the processor's busy flag
// keeps the message thread from remixing or shifting. Progress and the cancel
// flag are the only fields read by other threads meanwhile.
#pragma once

#include <atomic>

struct NmfEngine;
struct NmfLayer;
struct StftParams;
struct RealFft;

// Decomposes the main layer into K components (0 <= K <= 8, bounded by the
// caller). The outcome shows in the flags: isFactorized, hasResult and
// resultReady on success; isFactorized clear and resultReady untouched
// otherwise.
void engine_factorize_layer (NmfEngine* engine, int K);

// Resynthesises every component of the layer. 0, -1 when cancelled, -2 when a
// component signal could not be allocated.
int layer_synthesize_all (NmfEngine* engine, NmfLayer* layer);

// Resynthesises component i into its output signals using the B x T work array.
void layer_synthesize_component (NmfEngine* engine, NmfLayer* layer, int i, float* work, bool fade);

// Soft mask C / (model + 0.1) applied to one channel's STFT, then inverted into output.
void mask_and_resynthesize (const float* component, const float* model, const float* real,
                            const float* imaginary, const StftParams* geometry, RealFft* fft,
                            float* output);

// Sum (k + 1) x[k] / Sum x[k], single precision, sums in index order.
float spectral_centroid (const float* x, int length);

// Releases every component signal and both arrays; both counts become 0.
void layer_free_outputs (NmfLayer* layer);
