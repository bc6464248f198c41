// Settings of the factorization. They hold fixed values apart from the
// component count, which each factorization writes.
#pragma once

#include <cstdint>

struct NmfParams
{
    int32_t method = 1;         // 1 = Kullback-Leibler divergence (also selects the normalisation)
    int32_t numComponents = 8;  // K
    int32_t iterations = 100;   // multiplicative-update iterations
    uint8_t updateW = 1;        // W is initialised and updated together with H
    int32_t initMode = 1;       // 1 = srand(0), then W and H from rand()
};
