// One decomposed sound: its signal, STFT, factors, component state tables and
// resynthesised component signals.
//
// Threading: the factorization thread fills the signal, STFT, factors and
// component signals; the message thread mixes, shifts and edits the tables,
// never while a factorization runs (the processor's busy flag and a clear
// isFactorized keep them apart). isFactorized and progress cross threads and
// are atomic.
#pragma once

#include "nmf_params.h"
#include "stft_params.h"

#include <atomic>
#include <cstdint>

constexpr int kMaxComponents = 8;

struct NmfLayer
{
    double sampleRate = 0.0;         // processing rate the loader stored the signal at
    std::atomic<int32_t> numSamples { 0 };  // S, after resampling; read by the audio and message threads
    int32_t sourceNumSamples = 0;    // file length before resampling
    std::atomic<int32_t> numChannels { 1 }; // channel count of the loaded file
    int32_t factorizedChannels = 0;  // numChannels when the last factorization started

    float* signalL = nullptr;        // owned, S floats
    float* signalR = nullptr;        // owned, S floats, only for more than one channel

    float* stftReL = nullptr;        // owned, B x T each
    float* stftImL = nullptr;
    float* stftReR = nullptr;        // right pair only for a stereo factorization
    float* stftImR = nullptr;

    StftParams stft;                 // geometry of the last STFT

    uint8_t signalLoaded = 0;
    uint8_t stftReady = 0;
    int32_t numFrames = 0;           // T of the last STFT

    NmfParams nmf;

    float* W = nullptr;              // owned, B x K
    float* H = nullptr;              // owned, K x T
    int32_t* componentOrder = nullptr;   // owned, K: W column of the i-th component
    int32_t* componentOrderH = nullptr;  // owned, K: H row of the i-th component

    float** gainMatrix = nullptr;    // owned, 8 rows of 8; diagonal = remix gain
    float componentGains[kMaxComponents] = { 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f };

    float** componentOutL = nullptr; // owned, K signals of S floats, centroid order
    float** componentOutR = nullptr; // owned, only for a stereo factorization
    int32_t numOutL = 0;
    int32_t numOutR = 0;
    int32_t numComponentsOut = 0;    // K of the last synthesis

    std::atomic<uint8_t> isFactorized { 0 };

    int32_t** stateMatrix = nullptr; // owned, 8 x 8 CellState cells
    int32_t** stateBackup = nullptr; // owned, 8 x 8 CellState cells

    float layerGain = 1.0f;
    std::atomic<double> progress { 0.0 };
    uint8_t hasResult = 0;
};
