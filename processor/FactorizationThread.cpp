#include "FactorizationThread.h"

#include "SorvaneAudioProcessor.h"

#include "decomposition.h"
#include "nmf_engine.h"

#include <algorithm>

FactorizationThread::FactorizationThread (SorvaneAudioProcessor& o)
    : juce::Thread ("Factorization thread"), owner (o)
{
}

FactorizationThread::~FactorizationThread()
{
    // The processor cancels and stops the run before anything the run uses
    // goes away; this only guards a thread object destroyed on its own.
    stopThread (1000);
}

void FactorizationThread::setSoundPath (const juce::String& path)
{
    const juce::SpinLock::ScopedLockType lock (soundPathLock);
    soundPath = path;
}

juce::String FactorizationThread::getSoundPath() const
{
    const juce::SpinLock::ScopedLockType lock (soundPathLock);
    return soundPath;
}

void FactorizationThread::run()
{
    owner.factorizing.store (true);

    // Nothing may escape a JUCE thread: an exception here would end the
    // whole program. The loader reports its own failures; anything else
    // simply ends the run with the busy flag cleared and no result.
    try
    {
        const juce::String path = getSoundPath();

        const bool loaded = owner.loadSoundFile (path) == 0;
        // Only a sound that really loaded takes over the main sound's name.
        if (loaded)
            owner.soundFileLoaded (path);
        if (loaded && ! threadShouldExit())
        {
            // The engine's tables hold at most eight components.
            const int K = std::clamp (static_cast<int> (numComponents.load()), 0, kMaxComponents);
            engine_factorize_layer (owner.engine.get(), K);
        }

        // A host that prepared at another rate while this run worked left
        // the comparison to it: the sound is at the rate the load began with.
        if (loaded && owner.sampleRate.load() != owner.engine->mainLayer->sampleRate)
            owner.sampleRateChanged.store (true);
    }
    catch (...)
    {
        owner.soundSwapHold.store (false);
    }

    owner.factorizing.store (false);
}
