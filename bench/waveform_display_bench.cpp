// Time of the waveform area's two jobs for a 3-minute stereo result with 8
// components at 44.1 kHz: building the display data after a remix, and one
// full paint of the area (envelopes, selection and the beat grid), as the
// playback cursor asks for every 30 ms. Prints figures only.
#include "CursorComponent.h"
#include "OutWaveformComponent.h"
#include "SorvaneAudioProcessor.h"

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
constexpr int kRuns = 25;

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

template <typename F>
double medianMs (F&& run)
{
    std::vector<double> times;
    for (int r = 0; r < kRuns; ++r)
    {
        const auto start = std::chrono::steady_clock::now();
        run();
        const auto end = std::chrono::steady_clock::now();
        times.push_back (std::chrono::duration<double, std::milli> (end - start).count());
    }
    std::sort (times.begin(), times.end());
    return times[times.size() / 2];
}

// Component i: a tone of its own pitch whose loudness follows a rhythm of
// its own (a beat every 0.5 s / (i + 1)), with a short click on each beat,
// slightly different on the right; roughly what a decomposition of a drum
// loop with a bass line gives.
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
} // namespace

int main()
{
    juce::ScopedJuceInitialiser_GUI juce;
    SorvaneAudioProcessor processor;
    NmfEngine& engine = *processor.engine;
    NmfLayer& L = *engine.mainLayer;
    L.numSamples = kSamples;
    L.numChannels = 2;
    L.factorizedChannels = 2;
    L.sampleRate = kSampleRate;
    L.nmf.numComponents = kComponents;
    L.componentOutL = static_cast<float**> (std::calloc (kComponents, sizeof (float*)));
    L.componentOutR = static_cast<float**> (std::calloc (kComponents, sizeof (float*)));
    L.numOutL = L.numOutR = L.numComponentsOut = kComponents;
    for (int i = 0; i < kComponents; ++i)
    {
        L.componentOutL[i] = allocSignal (kSamples);
        L.componentOutR[i] = allocSignal (kSamples);
        makeComponent (L.componentOutL[i], L.componentOutR[i], i);
        L.stateMatrix[i][i] = cellValue (CellState::On);
        L.gainMatrix[i][i] = 1.0f + 0.25f * static_cast<float> (i);
    }
    L.isFactorized.store (1);
    processor.playEnd = kSamples;
    processor.playPosition = kSamples / 3;

    OutWaveformComponent wave (processor);
    CursorComponent cursor (processor);
    wave.setSize (750, 150);
    cursor.setSize (750, 150);
    wave.dropLabel.setVisible (false);

    // After a new result every sample is read; after a remix that changed
    // gains or states only the scaling is redone; after a time shift of one
    // component its two channels are read again.
    wave.buildDisplayData(); // touch every page once
    const double buildNewMs = medianMs ([&] {
        engine.resultVersion.fetch_add (1);
        wave.buildDisplayData();
    });
    const double buildRemixMs = medianMs ([&] {
        L.gainMatrix[3][3] *= 1.01f;
        wave.buildDisplayData();
    });
    const double buildShiftMs = medianMs ([&] {
        ++engine.signalVersion[5];
        wave.buildDisplayData();
    });

    wave.setBeats (16);
    wave.setQuantization (0.25f);
    wave.snapToGrid = true;
    wave.hasSelection = true;
    wave.selectionDown = 200;
    wave.selectionDrag = 430;

    juce::Image image (juce::Image::ARGB, 750, 150, true);
    const auto paintOnce = [&] {
        juce::Graphics g (image);
        wave.paintEntireComponent (g, false);
        cursor.paintEntireComponent (g, false);
    };
    paintOnce();
    const double paintMs = medianMs (paintOnce);

    std::printf ("sound: %d samples (3 min at 44.1 kHz), %d stereo components, area 750 x 150\n", kSamples, kComponents);
    std::printf ("buildDisplayData, new result:        %8.3f ms (median of %d)\n", buildNewMs, kRuns);
    std::printf ("buildDisplayData, gain or state:     %8.3f ms (median of %d)\n", buildRemixMs, kRuns);
    std::printf ("buildDisplayData, one time shift:    %8.3f ms (median of %d)\n", buildShiftMs, kRuns);
    std::printf ("full paint, envelopes, grid, cursor: %8.3f ms (median of %d)\n", paintMs, kRuns);
    std::printf ("one editor timer tick:               %8.3f ms\n", 30.0);
    return 0;
}
