// The worker thread that loads the main sound and decomposes it.
//
// The starter (message thread) writes the sound path and the component count
// and then starts the thread; run() takes its own copy of the path when it
// begins and reads the count when the decomposition begins. Both are handed
// over whole: the count is an atomic, the path is exchanged under a small
// lock that only the message thread and this thread ever take.
#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <cstdint>

class SorvaneAudioProcessor;

class FactorizationThread : public juce::Thread
{
public:
    explicit FactorizationThread (SorvaneAudioProcessor& owner);
    ~FactorizationThread() override;

    void run() override;

    void setSoundPath (const juce::String& path);
    juce::String getSoundPath() const;

    std::atomic<int32_t> numComponents { 8 };
    SorvaneAudioProcessor& owner;

private:
    juce::String soundPath;
    mutable juce::SpinLock soundPathLock;

    JUCE_DECLARE_NON_COPYABLE (FactorizationThread)
};
