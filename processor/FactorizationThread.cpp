#include "FactorizationThread.h"

#include "SorvaneAudioProcessor.h"

#include "decomposition.h"
#include "nmf_engine.h"

#include <algorithm>

#include <cxxabi.h>

FactorizationThread::FactorizationThread (SorvaneAudioProcessor& o)
    : juce::Thread ("Factorization thread"), owner (o)
{
}

FactorizationThread::~FactorizationThread()
{
    // The processor cancels and waits for the run before anything the run
    // uses goes away; this only guards a thread object destroyed on its own.
    // Never a forced stop: a thread killed in the middle of a read unwinds
    // through code that cannot take it, and the whole host aborts.
    signalThreadShouldExit();
    waitForThreadToExit (-1);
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

    // A Cancel pressed after the previous run's last poll was never seen
    // by it; left standing, it would cancel this run at its first poll.
    // Whoever wants this run stopped asks again (the restore timer and the
    // destructor, which also asks the thread to exit, both do).
    owner.engine->cancelRequested.store (0);

    // Nothing may escape a JUCE thread: an exception here would end the
    // whole program. The loader reports its own failures; anything else
    // simply ends the run with the busy flag cleared and no result. The
    // unwinding of a cancelled thread is not an error to swallow: it must go
    // on, or the process aborts.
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
            owner.workerStage.store (SorvaneAudioProcessor::WorkerStage::factorizing);
            engine_factorize_layer (owner.engine.get(), K);
        }
    }
    catch (abi::__forced_unwind&)
    {
        owner.soundSwapHold.store (false);
        owner.workerStage.store (SorvaneAudioProcessor::WorkerStage::idle);
        owner.factorizing.store (false);
        throw;
    }
    catch (...)
    {
        owner.soundSwapHold.store (false);
    }

    owner.workerStage.store (SorvaneAudioProcessor::WorkerStage::idle);

    // A host that prepared at another rate while this run worked left the
    // comparison to it (prepareToPlay leaves the layer alone while the
    // worker is busy). The sound the layer holds, whether this run loaded
    // it or a failed load kept the previous one, is at the rate its load
    // began with. The comparison comes after the busy flag is cleared, and
    // prepareToPlay stores the new rate before it looks at that flag: of
    // two such calls at the same moment at least one sees the other's
    // write, so a change is never missed (at worst announced twice).
    const NmfLayer& layer = *owner.engine->mainLayer;
    const bool holdsSound = layer.signalLoaded != 0;
    const double soundRate = layer.sampleRate;
    owner.factorizing.store (false);
    if (holdsSound && owner.sampleRate.load() != soundRate)
        owner.sampleRateChanged.store (true);
}
