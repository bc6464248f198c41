// Time of the editor's 30 ms timer tick: with nothing changed (flag tests,
// the meters and Cancel), and when a new result of eight components of a
// 3-minute stereo sound at 44.1 kHz is taken up (eight new strips, the
// return to the state after a factorization with its remixes, the waveform
// display rebuilt from every sample). The result is installed by hand, as a
// finished decomposition leaves it. Prints figures only.
#include "SorvaneAudioProcessor.h"
#include "SorvaneAudioProcessorEditor.h"

#include "cell_state.h"
#include "nmf_engine.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace
{
constexpr int kSampleRate = 44100;
constexpr int kSamples = 3 * 60 * kSampleRate;
constexpr int kComponents = 8;

float* allocSignal (int S)
{
    auto* p = static_cast<float*> (std::calloc (static_cast<size_t> (S), sizeof (float)));
    if (p == nullptr)
    {
        std::fprintf (stderr, "out of memory\n");
        std::exit (1);
    }
    return p;
}

template <typename Prepare, typename Run>
std::vector<double> timesMs (int runs, Prepare&& prepare, Run&& run)
{
    std::vector<double> times;
    for (int r = 0; r < runs; ++r)
    {
        prepare();
        const auto start = std::chrono::steady_clock::now();
        run();
        const auto end = std::chrono::steady_clock::now();
        times.push_back (std::chrono::duration<double, std::milli> (end - start).count());
    }
    std::sort (times.begin(), times.end());
    return times;
}

// Component i: a tone of its own pitch with a rhythm of its own and a click
// on each beat, a little quieter on the right.
void makeComponent (float* left, float* right, int i)
{
    const double pi2 = 2.0 * 3.14159265358979323846;
    const double freq = 55.0 * std::pow (1.5, i);
    const int period = kSampleRate / (2 * (i + 1));
    for (int j = 0; j < kSamples; ++j)
    {
        const int phase = j % period;
        const double envelope = std::exp (-6.0 * phase / period);
        const double click = phase < 40 ? 0.6 * (1.0 - phase / 40.0) : 0.0;
        const double v = 0.4 * envelope * std::sin (pi2 * freq * j / kSampleRate) + click;
        left[j] = static_cast<float> (v);
        right[j] = static_cast<float> (0.8 * v);
    }
}

// What a finished decomposition leaves in the processor: the component
// signals, zeroed mix pairs of the sound's length, every component on.
void installResult (SorvaneAudioProcessor& p)
{
    NmfEngine& e = *p.engine;
    NmfLayer& L = *e.mainLayer;
    L.numSamples = kSamples;
    L.sourceNumSamples = kSamples;
    L.numChannels = 2;
    L.factorizedChannels = 2;
    L.sampleRate = kSampleRate;
    L.signalLoaded = 1;
    L.nmf.numComponents = kComponents;
    L.stft.hop = 882;
    L.stft.numSamples = kSamples;
    L.stft.numFrames = kSamples / 882 + 5;
    L.componentOutL = static_cast<float**> (std::calloc (kComponents, sizeof (float*)));
    L.componentOutR = static_cast<float**> (std::calloc (kComponents, sizeof (float*)));
    L.numOutL = L.numOutR = L.numComponentsOut = kComponents;
    for (int i = 0; i < kComponents; ++i)
    {
        L.componentOutL[i] = allocSignal (kSamples);
        L.componentOutR[i] = allocSignal (kSamples);
        makeComponent (L.componentOutL[i], L.componentOutR[i], i);
        L.stateMatrix[i][i] = cellValue (CellState::On);
        L.stateBackup[i][i] = cellValue (CellState::On);
    }
    e.mixA = { allocSignal (kSamples), allocSignal (kSamples) };
    e.mixB = { allocSignal (kSamples), allocSignal (kSamples) };
    e.currentMix.set (e.mixB);
    e.lastWrittenPairIsA.store (0);
    e.beats.store (96);
    L.isFactorized.store (1);
    L.hasResult = 1;
    p.playEnd = kSamples;
}
} // namespace

int main()
{
    juce::ScopedJuceInitialiser_GUI juce;
    SorvaneAudioProcessor processor;
    processor.prepareToPlay (kSampleRate, 512);
    installResult (processor);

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
