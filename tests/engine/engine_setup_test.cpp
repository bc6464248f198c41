/*
 * Builds one engine with engine_init, compares the defaults of the engine and its main layer with
 * literal values, then releases it and checks that the layer pointer is cleared.
 */
#include "cell_state.h"
#include "engine_setup.h"
#include "nmf_engine.h"

#include <gtest/gtest.h>

#include <memory>

TEST (EngineSetup, NewEngineAndLayerHoldTheirCreationValues)
{
    auto engine = std::make_unique<NmfEngine>();
    // The ASSERT forms end the test here on failure, because everything below reads through engine
    // and layer.
    ASSERT_EQ (engine_init (engine.get()), 0);
    const NmfLayer* layer = engine->mainLayer;
    ASSERT_NE (layer, nullptr);

    // Runs to kMaxComponents, not the default 8 components, so slots beyond the active count must
    // hold defaults too.
    for (int i = 0; i < kMaxComponents; ++i)
    {
        EXPECT_EQ (engine->panLeft[i], 1.0f);
        EXPECT_EQ (engine->panRight[i], 1.0f);
        EXPECT_EQ (engine->shiftSamples[i], 0);
        EXPECT_EQ (layer->componentGains[i], 1.0f);
        for (int c = 0; c < kMaxComponents; ++c)
        {
            EXPECT_EQ (layer->gainMatrix[i][c], 1.0f);
            // Off is expected on the diagonal as well, where i equals c.
            EXPECT_EQ (layer->stateMatrix[i][c], cellValue (CellState::Off));
            EXPECT_EQ (layer->stateBackup[i][c], cellValue (CellState::Off));
        }
    }
    EXPECT_EQ (engine->beats.load(), 8);
    EXPECT_EQ (engine->quantization.load(), 0.25f);
    EXPECT_EQ (engine->bitsPerSample, 16);
    EXPECT_EQ (engine->mixA.left, nullptr);
    EXPECT_EQ (engine->mixA.right, nullptr);
    EXPECT_EQ (engine->mixB.left, nullptr);
    EXPECT_EQ (engine->mixB.right, nullptr);
    EXPECT_EQ (engine->currentMix.get().left, nullptr);
    // EXPECT_EQ compares floats exactly, so the stored value must be the same float as 0.08f, with
    // no tolerance.
    EXPECT_EQ (engine->windowSeconds, 0.08f);
    EXPECT_EQ (engine->overlap, 0.75f);
    EXPECT_EQ (engine->windowType, 2);
    EXPECT_EQ (engine->normalizePeak, 1);

    EXPECT_EQ (layer->isFactorized.load(), 0);
    EXPECT_EQ (layer->hasResult, 0);
    EXPECT_EQ (layer->numChannels, 1);
    EXPECT_EQ (layer->numSamples, 0);
    EXPECT_EQ (layer->layerGain, 1.0f);
    EXPECT_EQ (layer->nmf.method, 1);
    EXPECT_EQ (layer->nmf.numComponents, 8);
    EXPECT_EQ (layer->nmf.iterations, 100);
    EXPECT_EQ (layer->nmf.updateW, 1);
    EXPECT_EQ (layer->nmf.initMode, 1);

    // The unique_ptr here has the default deleter, which doesn't call engine_release, so the test
    // calls it while the struct still exists.
    engine_release (engine.get());
    EXPECT_EQ (engine->mainLayer, nullptr);
}
