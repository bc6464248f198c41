#include "stft.h"

#include <cstdlib>

void stft_params_free (StftParams* params)
{
    if (params == nullptr)
        return;
    std::free (params->sqrtWindow);
    std::free (params->window);
    std::free (params->windowSum);
    params->sqrtWindow = nullptr;
    params->window = nullptr;
    params->windowSum = nullptr;
}
