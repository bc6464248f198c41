// The sound the user asks for, and how its path becomes the main sound's
// path once the worker has loaded it.
//
// mainSoundPath names the sound whose result the processor holds: the file
// name the editor shows, the export file names and the saved "MAIN_FILEPATH"
// all come from it. A dropped or chosen file is therefore kept apart as a
// request; the worker reports the path it has loaded, and the message thread
// takes it over. A file that does not open, a request nobody starts and a
// request made while the worker is busy leave the name of the sound that
// still plays.
#include "SorvaneAudioProcessor.h"

#include "nmf_engine.h"

bool SorvaneAudioProcessor::requestSoundFile (const juce::String& path)
{
    if (path.isEmpty())
        return false;

    // The running load and factorization keep their sound: a new file now
    // would either be dropped by the start or rename a result made from
    // another file.
    if (workerBusy())
        return false;

    requestedSoundPath = path;
    return true;
}

bool SorvaneAudioProcessor::workerBusy() const
{
    return factorizing.load() || factorizationThread.isThreadRunning();
}

void SorvaneAudioProcessor::stopWorker()
{
    if (! workerBusy())
        return;
    // The load looks only at the thread's exit request (and then hands the
    // previous result back); the decomposition polls the cancel flag, which
    // a run that has not begun yet clears, so both are raised. The next
    // start clears the exit request.
    factorizationThread.signalThreadShouldExit();
    engine->cancelRequested.store (1);
}

juce::String SorvaneAudioProcessor::soundPathToFactorize() const
{
    return requestedSoundPath.isNotEmpty() ? requestedSoundPath : mainSoundPath;
}

void SorvaneAudioProcessor::dropSoundRequest()
{
    requestedSoundPath = {};
}

void SorvaneAudioProcessor::forgetSoundRequests()
{
    requestedSoundPath = {};
    soundRequestSerial.fetch_add (1);
    const juce::SpinLock::ScopedLockType lock (loadedSoundLock);
    loadedSoundWaiting = false;
    loadedSoundPath = {};
}

void SorvaneAudioProcessor::soundFileLoaded (const juce::String& path)
{
    {
        const juce::SpinLock::ScopedLockType lock (loadedSoundLock);
        loadedSoundPath = path;
        loadedSoundSerial = runSoundSerial.load();
        loadedSoundWaiting = true;
    }
    soundAdoption.triggerAsyncUpdate();
}

void SorvaneAudioProcessor::adoptLoadedSound()
{
    juce::String path;
    {
        const juce::SpinLock::ScopedLockType lock (loadedSoundLock);
        if (! loadedSoundWaiting)
            return;
        loadedSoundWaiting = false;
        // A restore since the start of that run names its own sound.
        if (loadedSoundSerial != soundRequestSerial.load())
            return;
        path = loadedSoundPath;
    }
    mainSoundPath = path;
}
