// What every fuzz target shares: JUCE's run-time set up once for the whole
// process, and a bounded wait for the worker thread.
#pragma once

#include "SorvaneAudioProcessor.h"

#include <juce_events/juce_events.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace fuzzsupport
{
// Never shut down: libFuzzer ends the process with exit(), and JUCE's own
// statics may already be gone by the time a static initialiser's
// destructor would run.
inline void initialiseJuce()
{
    static juce::ScopedJuceInitialiser_GUI* const runtime = new juce::ScopedJuceInitialiser_GUI();
    (void) runtime;
}

// The worker's run always ends; one that does not within the limit is a
// hang, reported as a crash so that libFuzzer keeps the input.
inline void waitForWorker (SorvaneAudioProcessor& p, int limitMs = 20000)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds (limitMs);
    while (p.factorizationThread.isThreadRunning() || p.factorizing.load())
    {
        if (std::chrono::steady_clock::now() > deadline)
        {
            std::fprintf (stderr, "worker did not end within %d ms\n", limitMs);
            std::abort();
        }
        // A short run ends in well under a millisecond; polling in whole
        // milliseconds would cost most of every input's time.
        std::this_thread::sleep_for (std::chrono::microseconds (20));
    }
}

// Iterations of each factorization a fuzz target runs. Every path of the
// decomposition runs from the first iteration on, and the full hundred would
// make each input cost a thousand times more than its parsing and loading.
constexpr int kFuzzIterations = 2;
} // namespace fuzzsupport
