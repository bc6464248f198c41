// Geometry of one short-time Fourier transform: FFT size, hop, padding and
// the window arrays it owns. Filled by stft_setup (stft.h).
#pragma once

#include <cstdint>

struct StftParams
{
    float windowSeconds = 0.0f;  // given length, or N / rate when N was imposed
    float overlap = 0.0f;        // overlap of successive frames
    int32_t sampleRate = 0;      // integer rate the geometry was computed for
    int32_t windowType = 0;      // 2 = Blackman
    int32_t fftSize = 0;         // N
    int32_t hop = 0;             // samples between frames
    int32_t numBins = 0;         // B = N/2 + 1
    int32_t numFrames = 0;       // T
    int32_t numSamples = 0;      // S the geometry was computed for
    int32_t paddedLength = 0;    // N/2 + S + tailPad, a whole number of hops
    int32_t halfWindowPad = 0;   // zeros before the signal: N/2
    int32_t tailPad = 0;         // zeros after the signal

    float* sqrtWindow = nullptr; // owned, N values
    float* window = nullptr;     // owned, N values
    float* windowSum = nullptr;  // owned, paddedLength values
};
