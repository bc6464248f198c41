// Time of the waveform area's jobs for a 3-minute stereo result with 8
// components at 44.1 kHz: building the display data after a remix; one full
// paint of the area (envelopes, selection, the beat grid and the cursor) at
// 8, 64 and 256 beats on quarter and twelfth beats, once with its picture to
// draw anew (after a remix or a change of grid) and once as the cursor's
// ticks find it; and one tick of the playback cursor while playing: the
// timer's callback, then the areas it asked to repaint painted as a window
// paints them. Prints figures only, each beside its goal.
#include "CursorComponent.h"
#include "OutWaveformComponent.h"
#include "installed_result.h"
#include "repaint_recorder.h"

#include <cstdio>

namespace
{
constexpr int kSampleRate = 44100;
constexpr int kSamples = 3 * 60 * kSampleRate;
constexpr int kComponents = 8;
constexpr int kRuns = 25;
constexpr int kTicks = 400;
constexpr double kFullPaintGoalMs = 2.0;
constexpr double kCursorTickGoalMs = 0.5;

template <typename Prepare, typename F>
double medianMs (int runs, Prepare&& prepare, F&& run)
{
    const auto times = bench::timesMs (runs, prepare, run);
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

    // The two areas on one parent, as in the control panel; the parent
    // takes what they ask to repaint.
    juce::Component panel;
    OutWaveformComponent wave (processor);
    CursorComponent cursor (processor);
    cursor.stopTimer(); // the bench runs the ticks itself
    panel.setSize (750, 150);
    wave.setSize (750, 150);
    cursor.setSize (750, 150);
    panel.addAndMakeVisible (wave);
    panel.addAndMakeVisible (cursor);
    panel.setVisible (true);
    auto& recorder = editortest::RepaintRecorder::installOn (panel);
    wave.dropLabel.setVisible (false);

    // After a new result every sample is read; after a remix that changed
    // gains or states only the scaling is redone; after a time shift of one
    // component its two channels are read again.
    wave.buildDisplayData(); // touch every page once
    const double buildNewMs = medianMs (kRuns, [] {}, [&] {
        engine.resultVersion.fetch_add (1);
        wave.buildDisplayData();
    });
    const double buildRemixMs = medianMs (kRuns, [] {}, [&] {
        L.gainMatrix[3][3] *= 1.01f;
        wave.buildDisplayData();
    });
    const double buildShiftMs = medianMs (kRuns, [] {}, [&] {
        ++engine.signalVersion[5];
        wave.buildDisplayData();
    });

    std::printf ("sound: %d samples (3 min at 44.1 kHz), %d stereo components, area 750 x 150\n", kSamples, kComponents);
    std::printf ("buildDisplayData, new result:        %8.3f ms (median of %d)\n", buildNewMs, kRuns);
    std::printf ("buildDisplayData, gain or state:     %8.3f ms (median of %d)\n", buildRemixMs, kRuns);
    std::printf ("buildDisplayData, one time shift:    %8.3f ms (median of %d)\n", buildShiftMs, kRuns);

    wave.snapToGrid = true;
    wave.hasSelection = true;
    wave.selectionDown = 200;
    wave.selectionDrag = 430;

    juce::Image image (juce::Image::ARGB, 750, 150, true);
    const auto paintAll = [&] {
        juce::Graphics g (image);
        panel.paintEntireComponent (g, false);
    };
    // A remix between paints: the envelopes changed, so whatever the area
    // keeps of them is drawn again.
    const auto remix = [&] {
        L.gainMatrix[3][3] *= 1.01f;
        wave.buildDisplayData();
    };

    std::printf ("\none full paint of the area with grid, selection and cursor (median of %d; goal <= %.1f ms):\n",
                 kRuns, kFullPaintGoalMs);
    std::printf ("  beats  grid   after a remix   unchanged\n");
    const struct
    {
        const char* name;
        float q;
    } grids[] = { { "1/4", 0.25f }, { "1/12", static_cast<float> (1.0 / 12.0) } };
    for (const int beats : { 8, 64, 256 })
        for (const auto& grid : grids)
        {
            wave.setBeats (beats);
            wave.setQuantization (grid.q);
            paintAll();
            const double redrawnMs = medianMs (kRuns, remix, paintAll);
            paintAll();
            const double unchangedMs = medianMs (kRuns, [] {}, paintAll);
            std::printf ("  %5d  %-4s  %9.3f ms  %9.3f ms\n", beats, grid.name, redrawnMs, unchangedMs);
        }

    // Playing at 256 beats on quarter beats: the position moves on by 30 ms
    // of sound per tick; the tick is the timer's callback and the painting
    // of what it asked to repaint.
    wave.setBeats (256);
    wave.setQuantization (0.25f);
    paintAll();
    recorder.areas.clear();
    int64_t repaintedPixels = 0;
    const auto tick = [&] {
        processor.playPosition = (processor.playPosition.load() + kSampleRate * 30 / 1000) % kSamples;
        cursor.timerCallback();
        if (! recorder.areas.isEmpty())
        {
            juce::Graphics g (image);
            g.reduceClipRegion (recorder.areas);
            panel.paintEntireComponent (g, false);
        }
        for (const auto& r : recorder.areas)
            repaintedPixels += static_cast<int64_t> (r.getWidth()) * r.getHeight();
        recorder.areas.clear();
    };
    const double tickMs = medianMs (kTicks, [] {}, tick);
    std::printf ("\none cursor tick while playing, 256 beats on 1/4: %8.4f ms (median of %d; goal <= %.1f ms), "
                 "%lld of %d pixels repainted per tick\n",
                 tickMs, kTicks, kCursorTickGoalMs, static_cast<long long> (repaintedPixels / kTicks), 750 * 150);
    std::printf ("one editor timer tick:               %8.3f ms\n", 30.0);
    return 0;
}
