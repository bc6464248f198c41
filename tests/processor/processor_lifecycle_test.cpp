/*
 * Builds one processor under a live JUCE runtime, checks its name and destroys it.
 */
#include "SorvaneAudioProcessor.h"

#include <gtest/gtest.h>

TEST (ProcessorLifecycle, ConstructAndDestroy)
{
    juce::ScopedJuceInitialiser_GUI juceRuntime;
    auto processor = std::make_unique<SorvaneAudioProcessor>();
    EXPECT_EQ (processor->getName(), juce::String ("Sorvane"));
}
