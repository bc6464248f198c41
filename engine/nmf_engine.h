// The engine context record: the main layer, the STFT settings, the FFT, the
// double-buffered mix pairs, pans, time shifts and the flags shared between
// the message thread, the audio thread and the factorization thread.
//
// Threading contract:
//  - isPlaying, swapPending, cancelRequested, resultReady are one-byte atomics,
//    each set by one side and cleared by the other.
//  - beats and quantization are written by the message thread and read by the
//    audio thread at bar starts; lastWrittenPairIsA is written by the remix and
//    read by the audio thread when it takes a pending swap: all atomic.
//  - currentMix / previousMix are views (see mix_pair.h).
//  - Everything else belongs to one thread at a time, handed over through
//    those flags; no lock guards the record.
#pragma once

#include "mix_pair.h"
#include "nmf_layer.h"

#include <atomic>
#include <cstdint>

struct RealFft;

struct NmfEngine
{
    int32_t numBins = 0;                       // B of the last STFT
    std::atomic<uint8_t> isPlaying { 0 };      // mirror of the processor's playing flag
    NmfLayer* mainLayer = nullptr;             // owned
    int32_t bitsPerSample = 16;                // bit depth of the last loaded file
    float* modelSpectrogram = nullptr;         // owned, B x T product W.H
    RealFft* dftDescriptor = nullptr;          // owned FFT of length N

    MixPair mixA;                              // owned buffers, S floats per channel
    MixPair mixB;
    MixView currentMix;                        // the pair playback reads
    MixView previousMix;                       // the pair being faded out

    float windowSeconds = 0.08f;
    float overlap = 0.75f;
    int32_t windowType = 2;                    // Blackman
    uint8_t normalizePeak = 1;
    std::atomic<uint8_t> lastWrittenPairIsA { 0 };
    std::atomic<uint8_t> swapPending { 0 };

    float panLeft[kMaxComponents] = { 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f };
    float panRight[kMaxComponents] = { 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f };

    std::atomic<uint8_t> cancelRequested { 0 };
    std::atomic<uint8_t> resultReady { 0 };
    std::atomic<int32_t> beats { 8 };
    std::atomic<float> quantization { 0.25f };  // grid step in beats, 0 = no grid
    int32_t shiftSamples[kMaxComponents] = { 0, 0, 0, 0, 0, 0, 0, 0 };
    uint8_t resnapPending = 0;
    int32_t pendingFrameShift = 0;
    uint8_t reallocMixBuffers = 0;
    uint8_t remixRetry = 0;

    // Versions of the component signals, so that a view of them can tell
    // whether they changed since it last read them: every decomposition run
    // advances resultVersion before it rewrites them (worker thread), every
    // rotation of component i advances signalVersion[i] (message thread).
    std::atomic<uint32_t> resultVersion { 0 };
    uint32_t signalVersion[kMaxComponents] = { 0, 0, 0, 0, 0, 0, 0, 0 };
};
