// Time of the waveform area's two jobs for a 3-minute stereo result with 8
// components at 44.1 kHz: building the display data after a remix, and one
// full paint of the area (envelopes, selection and the beat grid), as the
// playback cursor asks for every 30 ms. Prints figures only.
#include "CursorComponent.h"
#include "OutWaveformComponent.h"
#include "installed_result.h"

#include <cstdio>

namespace
{
constexpr int kSampleRate = 44100;
constexpr int kSamples = 3 * 60 * kSampleRate;
constexpr int kComponents = 8;
constexpr int kRuns = 25;

template <typename F>
double medianMs (F&& run)
{
    const auto times = bench::timesMs (kRuns, [] {}, run);
    return times[times.size() / 2];
}
} // namespace

int main()
{
    juce::ScopedJuceInitialiser_GUI juce;
    SorvaneAudioProcessor processor;
    bench::installResult (processor, kSamples, kComponents, kSampleRate);
    NmfEngine& engine = *processor.engine;
    NmfLayer& L = *engine.mainLayer;
    for (int i = 0; i < kComponents; ++i)
        L.gainMatrix[i][i] = 1.0f + 0.25f * static_cast<float> (i);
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
