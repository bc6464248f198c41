// Time of the editor's 30 ms timer tick: with nothing changed (flag tests,
// the meters and Cancel), and when a new result of eight components of a
// 3-minute stereo sound at 44.1 kHz is taken up (eight new strips, the
// return to the state after a factorization with its remixes, the waveform
// display rebuilt from every sample). The result is installed by hand, as a
// finished decomposition leaves it. Prints figures only.
#include "SorvaneAudioProcessorEditor.h"
#include "installed_result.h"

#include <cstdio>
#include <vector>

namespace
{
constexpr int kSampleRate = 44100;
constexpr int kSamples = 3 * 60 * kSampleRate;
constexpr int kComponents = 8;
using bench::timesMs;
} // namespace

int main()
{
    juce::ScopedJuceInitialiser_GUI juce;
    SorvaneAudioProcessor processor;
    processor.prepareToPlay (kSampleRate, 512);
    bench::installResult (processor, kSamples, kComponents, kSampleRate);

    SorvaneAudioProcessorEditor editor (processor, processor.parameters);
    editor.stopTimer(); // the bench runs the ticks itself
    processor.engine->resultReady.store (1);
    editor.timerCallback(); // the first take-up touches every page
    editor.timerCallback();

    // A tick with nothing to take up: the flags, both meters and Cancel.
    const auto idle = timesMs (2000, [] {}, [&] { editor.timerCallback(); });

    // A new result each time: the decomposition advanced its version (so
    // the display reads every sample again) and left its flag.
    const auto takeUp = timesMs (
        15,
        [&] {
            processor.engine->resultVersion.fetch_add (1);
            processor.engine->resultReady.store (1);
        },
        [&] { editor.timerCallback(); });

    // Its two largest parts on their own: one remix of every component, and
    // the display read from every sample.
    const auto remix = timesMs (15, [] {}, [&] { processor.remixIfIdle(); });
    const auto display = timesMs (
        15, [&] { processor.engine->resultVersion.fetch_add (1); },
        [&] { editor.controlPanel.outWaveform.buildDisplayData(); });

    const auto strips = timesMs (
        15, [] {},
        [&] {
            processor.holdRemixes();
            editor.refreshAfterFactorization (true);
            editor.componentPanel.resetStrips();
            processor.releaseRemixes();
        });

    const auto median = [] (const std::vector<double>& t) { return t[t.size() / 2]; };
    std::printf ("sound: %d samples (3 min at 44.1 kHz), %d stereo components\n", kSamples, kComponents);
    std::printf ("idle tick:                    median %8.4f ms, slowest %8.4f ms (%zu ticks)\n", median (idle),
                 idle.back(), idle.size());
    std::printf ("tick taking up a new result:  median %8.3f ms, slowest %8.3f ms (%zu results)\n", median (takeUp),
                 takeUp.back(), takeUp.size());
    std::printf ("  of which one remix:         median %8.3f ms\n", median (remix));
    std::printf ("  and the display data:       median %8.3f ms\n", median (display));
    std::printf ("  and the strips rebuilt:     median %8.3f ms\n", median (strips));
    std::printf ("one editor timer tick:               %8.3f ms\n", 30.0);
    return 0;
}
