// A state block from the host, as setStateInformation receives it, and the
// whole restore it starts: the worker loads whatever path the block names
// (a sound from the corpus folder, a missing file, a FIFO, a device, a
// folder) and factorizes it, and the restore timer takes the result up.
// Afterwards the processor must still save its state and play finite audio.
//
// Run from tests/fuzz so that the corpus blocks' relative paths name the
// small sounds under corpus/sound_file.
#include "fuzz_support.h"

#include "nmf_engine.h"

#include <cmath>
#include <cstdint>

#include <sys/stat.h>

namespace
{
constexpr int kBlock = 256;

// A FIFO that some corpus blocks name: opening it for reading would block
// for ever, since nobody writes to it.
const char* const kFifoPath = "/tmp/sorvane-fuzz-fifo";
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    fuzzsupport::initialiseJuce();
    ::mkfifo (kFifoPath, 0600);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (size > (1u << 20))
        return 0;

    // One processor for the whole run, as a host keeps its plug-in while the
    // user loads one project after another; making and preparing a new one
    // for every input would cost most of the time.
    static SorvaneAudioProcessor& p = [] () -> SorvaneAudioProcessor& {
        auto* processor = new SorvaneAudioProcessor();
        processor->prepareToPlay (44100.0, kBlock);
        return *processor;
    }();

    p.setStateInformation (data, static_cast<int> (size));

    // The restore timer, ticked by hand: it may first wait for a cancelled
    // run, then start its own, then take the result up and stop.
    for (int tick = 0; tick < 6 && p.isTimerRunning(); ++tick)
    {
        fuzzsupport::waitForWorker (p);
        p.timerCallback();
    }
    fuzzsupport::waitForWorker (p);

    juce::MemoryBlock saved;
    p.getStateInformation (saved);
    if (saved.getSize() < 8)
        std::abort();

    juce::AudioBuffer<float> buffer (2, kBlock);
    juce::MidiBuffer midi;
    p.setPlaying (true);
    for (int b = 0; b < 4; ++b)
    {
        p.processBlock (buffer, midi);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < kBlock; ++i)
                if (! std::isfinite (buffer.getSample (ch, i)))
                    std::abort();
    }
    p.setPlaying (false);
    p.processBlock (buffer, midi);
    return 0;
}
