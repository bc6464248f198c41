// A processor that holds a real decomposition, for panel and editor tests:
// a short structured sound (two alternating tones and clicks) is written to
// a temporary WAV file, loaded and factorized by the processor's own worker
// with K components, and the new result is left for the editor to take up
// (the engine's resultReady stays set).
#pragma once

#include "processor/processor_test_support.h"

#include "nmf_engine.h"
#include "nmf_layer.h"

#include <gtest/gtest.h>

#include <memory>

namespace editortest
{
class FactorizedProcessor
{
public:
    // seconds of sound at 44.1 kHz; channels 1 or 2.
    explicit FactorizedProcessor (int numComponents, double seconds = 1.0, int channels = 2)
    {
        processor = std::make_unique<SorvaneAudioProcessor>();
        processor->prepareToPlay (44100.0, 512);
        sound = testsupport::writeWav (folder.file ("loop.wav"),
                                       testsupport::makeMusic (channels, static_cast<int> (seconds * 44100.0), 44100.0),
                                       44100.0, 16);
        factorize (numComponents);
    }

    ~FactorizedProcessor()
    {
        if (processor != nullptr)
            processor->releaseResources();
    }

    // Loads and factorizes the sound again with K components and waits for
    // the worker; the test fails when no result comes.
    void factorize (int numComponents)
    {
        processor->mainSoundPath = sound.getFullPathName();
        processor->startFactorization (sound.getFullPathName(), numComponents);
        const bool finished = testsupport::waitForWorker (*processor);
        EXPECT_TRUE (finished) << "the worker did not finish";
        EXPECT_EQ (processor->engine->mainLayer->isFactorized.load(), 1) << "no result";
        EXPECT_EQ (processor->engine->mainLayer->nmf.numComponents, numComponents);
    }

    SorvaneAudioProcessor& operator*() { return *processor; }
    SorvaneAudioProcessor* operator->() { return processor.get(); }
    NmfEngine& engine() { return *processor->engine; }
    NmfLayer& layer() { return *processor->engine->mainLayer; }

    testsupport::TempFolder folder;
    juce::File sound;
    std::unique_ptr<SorvaneAudioProcessor> processor;
};
} // namespace editortest
