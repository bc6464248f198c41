// Component states and the remix of the active components into the mix pair
// that is not playing.
//
// Threading: message thread only, never while a factorization runs. The
// remix never writes the pair playback reads: it writes the pair not last
// written and, while playing, only marks swapPending for the audio thread.
#pragma once

struct NmfEngine;
struct NmfLayer;

// The state-table helpers below work on the first K rows and columns, K being
// the layer's nmf.numComponents bounded to 0..8; an index outside 0..K-1 is
// ignored.

// Mixes the active components into the pair not last written and publishes it:
// at once into currentMix when stopped, through swapPending while playing.
// Does nothing on an unfactorized layer; sets remixRetry and writes nothing
// while a swap is still pending. A record that names no target buffers is
// left untouched; a component without signals is skipped.
void engine_remix (NmfEngine* engine);

// For a new result: diagonal Off -> On, off-diagonal On -> Off, others kept.
void layer_reset_matrix (NmfLayer* layer);

// Every On cell of the K x K matrix becomes Off; locked cells keep their value.
void layer_clear_active (NmfLayer* layer);

// Solo switch: on copies the K diagonal cells of stateMatrix into stateBackup,
// off brings them back, each keeping its current lock (cellFromBackup).
// Off-diagonal cells are neither saved nor restored.
void layer_set_solo_backup (NmfLayer* layer, bool on);

// Solo of component i (solo mode already on): clear the active cells, then
// make i On whatever it held.
void layer_solo_component (NmfLayer* layer, int i);

// Lock control: the diagonal cell of i changes On <-> LockedOn, Off <-> LockedOff.
void layer_toggle_lock (NmfLayer* layer, int i);

// True when any cell of row i is LockedOn or LockedOff.
bool layer_component_locked (const NmfLayer* layer, int i);
