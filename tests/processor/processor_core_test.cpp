// Construction, destruction, the fixed answers a host queries, and the bus
// layout negotiation.
#include "SorvaneAudioProcessor.h"

#include "nmf_engine.h"
#include "nmf_layer.h"

#include <rubberband/RubberBandStretcher.h>

#include <gtest/gtest.h>

namespace
{
class ProcessorCore : public ::testing::Test
{
protected:
    // A member of the fixture, so JUCE's message manager is running before a test body starts and
    // outlives the processors local to that body.
    juce::ScopedJuceInitialiser_GUI juceRuntime;
};
} // namespace

// Neither prepareToPlay nor a load runs here, so the destructor has to cope with a null stretcher
// and a worker thread that was never started.
TEST_F (ProcessorCore, DestroyedRightAfterConstruction)
{
    auto processor = std::make_unique<SorvaneAudioProcessor>();
    processor.reset();
}

TEST_F (ProcessorCore, TwoProcessorsAtOnceOwnSeparateEngines)
{
    auto first = std::make_unique<SorvaneAudioProcessor>();
    auto second = std::make_unique<SorvaneAudioProcessor>();

    ASSERT_NE (first->engine, nullptr);
    ASSERT_NE (second->engine, nullptr);
    EXPECT_NE (first->engine.get(), second->engine.get());
    // Two distinct engines could still point at one layer, so the layer addresses are compared as
    // well.
    EXPECT_NE (first->engine->mainLayer, second->engine->mainLayer);

    // A parameter change in one does not reach the other.
    auto* volume = first->parameters.getParameter ("volume");
    // setValueNotifyingHost takes a value from 0 to 1, so 10 is first converted through the
    // parameter's own range.
    volume->setValueNotifyingHost (volume->convertTo0to1 (10.0f));
    // The raw value is in the parameter's own units; 50 is what an unchanged volume holds.
    EXPECT_FLOAT_EQ (*second->parameters.getRawParameterValue ("volume"), 50.0f);

    // The first processor goes while the second is alive, which would expose state shared between
    // them.
    first.reset();
    // The survivor is untouched by its sibling's destruction.
    ASSERT_NE (second->engine->mainLayer, nullptr);
    EXPECT_NE (second->engine->mainLayer->stateMatrix, nullptr);
    second.reset();
}

TEST_F (ProcessorCore, NewProcessorHoldsItsStartingValues)
{
    SorvaneAudioProcessor p;

    EXPECT_EQ (p.getName(), "Sorvane");
    EXPECT_EQ (p.getTailLengthSeconds(), 0.0);
    EXPECT_FALSE (p.acceptsMidi());
    EXPECT_FALSE (p.producesMidi());
    EXPECT_FALSE (p.isMidiEffect());
    EXPECT_TRUE (p.hasEditor());
    EXPECT_EQ (p.getNumPrograms(), 1);
    EXPECT_EQ (p.getCurrentProgram(), 0);
    EXPECT_EQ (p.getProgramName (0), "Default");

    // These two assertions end the test on a null pointer, before the lines below dereference it.
    ASSERT_NE (p.engine, nullptr);
    ASSERT_NE (p.engine->mainLayer, nullptr);
    EXPECT_EQ (p.engine->bitsPerSample, 16);
    EXPECT_EQ (p.engine->resnapPending, 0);
    EXPECT_EQ (p.engine->reallocMixBuffers, 0);
    EXPECT_EQ (p.engine->remixRetry, 0);
    EXPECT_EQ (p.engine->cancelRequested.load(), 0);

    // Construction creates the worker but does not start it; 8 is the component count it holds
    // until then.
    EXPECT_EQ (p.factorizationThread.getThreadName(), "Factorization thread");
    EXPECT_EQ (p.factorizationThread.numComponents.load(), 8);
    EXPECT_FALSE (p.factorizationThread.isThreadRunning());

    // The lookup goes by extension alone and needs no file. Which formats are registered depends
    // on how JUCE was built, MP3 in particular.
    for (auto* extension : { ".wav", ".aiff", ".flac", ".ogg", ".mp3" })
        EXPECT_NE (p.formatManager.findFormatForFileExtension (extension), nullptr) << extension;

    EXPECT_EQ (p.stretcher, nullptr);
    EXPECT_EQ (p.stretchIn[0], nullptr);
    EXPECT_EQ (p.stretchOut[1], nullptr);
    EXPECT_EQ (p.stretchBlockSize, 2048);
    EXPECT_EQ (p.lastBarStartPpq, -1.0);
    // -100 dB is a gain of 0.00001, the level JUCE's decibel conversion treats as silence by
    // default.
    EXPECT_EQ (p.levelLeftDb.load(), -100.0f);
    EXPECT_EQ (p.levelRightDb.load(), -100.0f);
    EXPECT_TRUE (p.looping.load());
    EXPECT_TRUE (p.bypassStretch.load());
    EXPECT_TRUE (p.mixChanged.load());
    EXPECT_FALSE (p.isPlaying.load());
    EXPECT_FALSE (p.factorizing.load());
    EXPECT_FALSE (p.jumpRequestPending());
    EXPECT_EQ (p.sampleRate, 44100.0);
    EXPECT_EQ (p.outputBuffer.getNumSamples(), 0);
    // No restore is under way, so the timer that finishes one is idle.
    EXPECT_FALSE (p.isTimerRunning());
}

TEST_F (ProcessorCore, ABuiltStretcherIsReleasedWithTheProcessor)
{
    // The stretcher and its channel arrays are freed after everything else;
    // under the sanitizer build a leak or double free here fails the run.
    auto p = std::make_unique<SorvaneAudioProcessor>();
    using RB = RubberBand::RubberBandStretcher;
    p->stretcher = std::make_unique<RB> (44100, 2, RB::OptionProcessRealTime);
    // The buffers are installed by hand, without prepareToPlay, and match the starting
    // stretchBlockSize of 2048.
    for (int ch = 0; ch < 2; ++ch)
    {
        p->stretchIn[ch] = std::make_unique<float[]> (2048);
        p->stretchOut[ch] = std::make_unique<float[]> (2048);
    }
    p.reset();
}

TEST_F (ProcessorCore, BusesAreOneStereoOutputAndNoInput)
{
    SorvaneAudioProcessor p;
    EXPECT_EQ (p.getBusCount (true), 0);
    // An assertion, because getBus returns null for a missing bus and the result is dereferenced
    // below.
    ASSERT_EQ (p.getBusCount (false), 1);
    auto* out = p.getBus (false, 0);
    EXPECT_EQ (out->getName(), "Output");
    EXPECT_EQ (out->getCurrentLayout(), juce::AudioChannelSet::stereo());
    EXPECT_TRUE (out->isEnabled());
    EXPECT_EQ (p.getTotalNumInputChannels(), 0);
    EXPECT_EQ (p.getTotalNumOutputChannels(), 2);
}

TEST_F (ProcessorCore, BusLayoutDependsOnlyOnTheMainOutput)
{
    using Set = juce::AudioChannelSet;
    struct Case
    {
        const char* what;
        Set input; // disabled() = no input bus offered at all
        Set output;
        bool accepted;
    };
    // The first four rows keep a stereo output and vary the input, and all pass. The last four
    // change the output and all fail, even with a stereo input beside a mono output.
    const Case cases[] {
        { "stereo out, no input", Set::disabled(), Set::stereo(), true },
        { "stereo out, mono in", Set::mono(), Set::stereo(), true },
        { "stereo out, stereo in", Set::stereo(), Set::stereo(), true },
        { "stereo out, 5.1 in", Set::create5point1(), Set::stereo(), true },
        { "mono out", Set::disabled(), Set::mono(), false },
        { "disabled out", Set::disabled(), Set::disabled(), false },
        { "5.1 out", Set::disabled(), Set::create5point1(), false },
        { "mono out, stereo in", Set::stereo(), Set::mono(), false },
    };

    SorvaneAudioProcessor p;
    for (const auto& c : cases)
    {
        juce::AudioProcessor::BusesLayout layout;
        if (! c.input.isDisabled())
            layout.inputBuses.add (c.input);
        // Unlike the input, a disabled output is still added, so that row offers a bus that is
        // present but switched off.
        layout.outputBuses.add (c.output);
        EXPECT_EQ (p.isBusesLayoutSupported (layout), c.accepted) << c.what;
    }

    // Here the output list itself is empty, which must be refused just like a disabled bus.
    juce::AudioProcessor::BusesLayout noOutputBus;
    EXPECT_FALSE (p.isBusesLayoutSupported (noOutputBus));
}
