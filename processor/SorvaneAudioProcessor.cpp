// Construction, destruction and the fixed answers of the processor.
#include "SorvaneAudioProcessor.h"

#include "Mpg123AudioFormat.h"
#include "SorvaneAudioProcessorEditor.h"

#include "StretcherLog.h"
#include "engine_setup.h"
#include "nmf_engine.h"

#include <rubberband/RubberBandStretcher.h>

#include <new>

SorvaneAudioProcessor::SorvaneAudioProcessor()
    : juce::AudioProcessor (makeBusesProperties()),
      stretcherLog (std::make_shared<StretcherLog>()),
      factorizationThread (*this),
      parameters (*this, nullptr, juce::Identifier ("Sorvane"), createParameterLayout())
{
    // WAV, AIFF, FLAC and Ogg Vorbis through JUCE; MP3 through libmpg123,
    // where JUCE's basic set would have put its own decoder.
    formatManager.registerBasicFormats();
    formatManager.registerFormat (new Mpg123AudioFormat(), false);

    auto record = std::make_unique<NmfEngine>();
    record->bitsPerSample = 16;
    record->resnapPending = 0;
    record->reallocMixBuffers = 0;
    record->remixRetry = 0;
    engine = std::move (record);

    // Every other part of the processor relies on the main layer existing.
    // Failing to allocate a few small tables is the same condition as a
    // failing operator new, and is reported the same way; engineRelease
    // frees whatever engine_init got as far as allocating.
    if (engine_init (engine.get()) != 0)
        throw std::bad_alloc();

    lastBarStartPpq = -1.0;
    looping.store (true);
    stretchBlockSize = 2048;
    levelLeftDb.store (-100.0f);
    levelRightDb.store (-100.0f);
}

SorvaneAudioProcessor::~SorvaneAudioProcessor()
{
    // The restore timer must not fire into a half-destroyed processor.
    stopTimer();

    // The worker is asked to end (the decomposition polls the cancel flag,
    // the load the thread's exit request, both every few milliseconds) and
    // then waited for to the end. It is never killed after a time-out: a
    // thread killed in the middle of a long read or a decomposition unwinds
    // through code that cannot take it and the host aborts, and a worker
    // still running would use the members destroyed below.
    if (factorizationThread.isThreadRunning())
    {
        engine->cancelRequested.store (1);
        factorizationThread.signalThreadShouldExit();
        factorizationThread.waitForThreadToExit (-1);
    }
    // The members go next (the parameter tree first, the worker thread
    // object after the buffers and formats); engineRelease then frees the
    // stretcher and the engine record.
}

SorvaneAudioProcessor::EngineRelease::~EngineRelease()
{
    owner.stretcher.reset();
    for (auto& channel : owner.stretchIn)
        channel.reset();
    for (auto& channel : owner.stretchOut)
        channel.reset();

    if (owner.engine != nullptr)
    {
        engine_release (owner.engine.get());
        owner.engine.reset();
    }
}

juce::AudioProcessor::BusesProperties SorvaneAudioProcessor::makeBusesProperties()
{
    // No input bus: neither the VST3 plug-in nor the standalone program
    // takes audio in (only an Audio Unit build would add one).
    return BusesProperties().withOutput ("Output", juce::AudioChannelSet::stereo(), true);
}

const juce::String SorvaneAudioProcessor::getName() const { return "Sorvane"; }

double SorvaneAudioProcessor::getTailLengthSeconds() const { return 0.0; }

bool SorvaneAudioProcessor::acceptsMidi() const { return false; }

bool SorvaneAudioProcessor::producesMidi() const { return false; }

bool SorvaneAudioProcessor::isMidiEffect() const { return false; }

juce::AudioProcessorEditor* SorvaneAudioProcessor::createEditor()
{
    // No exception may reach the host. An editor that cannot be built
    // (memory exhausted) is no editor: JUCE's VST3 wrapper then shows an
    // empty view and asks again the next time the window is opened, and the
    // standalone program shows its window without one.
    try
    {
        return new SorvaneAudioProcessorEditor (*this, parameters);
    }
    catch (...)
    {
        return nullptr;
    }
}

bool SorvaneAudioProcessor::hasEditor() const { return true; }

int SorvaneAudioProcessor::getNumPrograms() { return 1; }

int SorvaneAudioProcessor::getCurrentProgram() { return 0; }

void SorvaneAudioProcessor::setCurrentProgram (int) {}

// Hosts list the one program by this name; a nameless program shows as a
// blank entry and fails the VST3 format's conformance checks.
const juce::String SorvaneAudioProcessor::getProgramName (int) { return "Default"; }

void SorvaneAudioProcessor::changeProgramName (int, const juce::String&) {}

bool SorvaneAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    // Only the output decides: a host may offer any input.
    return layouts.getMainOutputChannelSet() == juce::AudioChannelSet::stereo();
}

// The entry that JUCE's plug-in wrappers call.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new SorvaneAudioProcessor();
}
