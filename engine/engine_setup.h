// Creation and release of the engine and its layer.
//
// Records are allocated by the caller (new NmfEngine / new NmfLayer) and
// filled here; every buffer the records own is a plain heap block released
// by engine_release / layer_release. Nothing here throws.
#pragma once

struct NmfEngine;
struct NmfLayer;

// Fills a freshly allocated engine with its creation values and creates the
// main layer (numChannels 1). Returns 0, or -2 when the layer or its tables
// could not be allocated (the engine then holds no layer).
int engine_init (NmfEngine* engine);

// Fills a freshly allocated layer with its creation values and allocates its
// tables. Returns 0, or -2 when a table could not be allocated.
int layer_init (NmfLayer* layer);

// Allocates gainMatrix (8 x 8 of 1.0), sets the eight componentGains to 1.0
// and allocates stateMatrix and stateBackup (8 x 8 of Off).
// Returns 0, or -2 on allocation failure (nothing is left half-allocated).
int layer_alloc_tables (NmfLayer* layer);

// Releases every buffer the layer owns (signals, STFT, factors, order arrays,
// component signals, tables, window arrays) and leaves the pointers null.
// The record itself stays the caller's.
void layer_release (NmfLayer* layer);

// Releases everything the engine owns, its layer record included, the FFT
// and both mix pairs; safe on an engine whose init failed part-way.
// The engine record itself stays the caller's (delete it afterwards).
void engine_release (NmfEngine* engine);
