#include "decomposition.h"

#include "nmf_layer.h"

#include <cstdlib>

void layer_free_outputs (NmfLayer* layer)
{
    if (layer->componentOutL != nullptr)
    {
        for (int i = 0; i < layer->numOutL; ++i)
            std::free (layer->componentOutL[i]);
        std::free (layer->componentOutL);
        layer->componentOutL = nullptr;
    }
    if (layer->componentOutR != nullptr)
    {
        for (int i = 0; i < layer->numOutR; ++i)
            std::free (layer->componentOutR[i]);
        std::free (layer->componentOutR);
        layer->componentOutR = nullptr;
    }
    layer->numOutL = 0;
    layer->numOutR = 0;
}
