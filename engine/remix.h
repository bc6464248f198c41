// Component states and the remix of the active components into the mix pair
// that is not playing.
//
// Threading: message thread only, never while a factorization runs. The
// remix never writes the pair playback reads: it writes the pair not last
// written and, while playing, only marks swapPending for the audio thread.
#pragma once

struct NmfEngine;
struct NmfLayer;

// Mixes the active components into the pair not last written and publishes it.
void engine_remix (NmfEngine* engine);

// For a new result: diagonal Off -> On, off-diagonal On -> Off, others kept.
void layer_reset_matrix (NmfLayer* layer);

// Every On cell of the K x K matrix becomes Off; locked cells keep their value.
void layer_clear_active (NmfLayer* layer);

// Solo switch: on copies the K diagonal cells of stateMatrix into stateBackup,
// off copies them back. Off-diagonal cells are neither saved nor restored.
void layer_set_solo_backup (NmfLayer* layer, bool on);

// Solo of component i (solo mode already on): clear the active cells, then
// make i On whatever it held.
void layer_solo_component (NmfLayer* layer, int i);

// Lock control: the diagonal cell of i changes On <-> LockedOn, Off <-> LockedOff.
void layer_toggle_lock (NmfLayer* layer, int i);

// True when any cell of row i is LockedOn or LockedOff.
bool layer_component_locked (const NmfLayer* layer, int i);
