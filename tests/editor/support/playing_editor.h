// The whole editor on a processor with a real decomposition, its timer
// running, as a host shows it once the result is taken up (snapping on, no
// selection), with the gestures and presses a user makes on it and the
// loop range the state would save. Used with an audio thread of its own
// (real_time_audio.h).
#pragma once

#include "SorvaneAudioProcessorEditor.h"

#include "factorized_processor.h"
#include "mouse_events.h"
#include "real_time_audio.h"

#include "nmf_engine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace editortest
{
// Items of the quantization box.
constexpr int kGridNone = 1;
constexpr int kGridQuarter = 6;

struct PlayingEditor
{
    PlayingEditor (int K, double seconds) : p (K, seconds, 2), editor (*p, p->parameters)
    {
        const bool takenUp = testsupport::pumpUntil ([&] {
            return p->engine->resultReady.load() == 0 && wave().numShown == K && wave().snapToGrid;
        });
        EXPECT_TRUE (takenUp) << "the editor did not take the result up";
    }

    ~PlayingEditor() { p->releaseResources(); }

    OutWaveformComponent& wave() { return editor.controlPanel.outWaveform; }
    int length() { return p->engine->mainLayer->numSamples.load(); }

    void setGrid (int item)
    {
        editor.globalActivationPanel.quantizationBox.setSelectedId (item, juce::sendNotificationSync);
        const float q = p->engine->quantization.load();
        EXPECT_TRUE (testsupport::pumpUntil ([&] { return wave().quantization == q; }));
    }

    // A press as the user makes it: the button flips and acts from the
    // message loop.
    void press (juce::Button& button)
    {
        const bool before = button.getToggleState();
        button.triggerClick();
        EXPECT_TRUE (testsupport::pumpUntil ([&] { return button.getToggleState() != before; }));
    }

    // Starts playback with the play button.
    void play()
    {
        press (editor.transportPanel.playButton);
        EXPECT_TRUE (p->isPlaying.load());
    }

    void drag (float from, float to)
    {
        auto& w = wave();
        w.mouseDown (mouseEvent (w, from, 75.0f));
        w.mouseDrag (mouseEvent (w, to, 75.0f, { from, 75.0f }, 1, true));
        w.mouseUp (mouseEvent (w, to, 75.0f, { from, 75.0f }, 1, true));
    }

    void click (float x)
    {
        auto& w = wave();
        w.mouseDown (mouseEvent (w, x, 75.0f));
        w.mouseUp (mouseEvent (w, x, 75.0f));
    }

    // The sample a snapped pixel stands for, as the waveform computes it.
    int gridSample (int px)
    {
        const float sps = wave().samplesPerGridStep();
        const int t = (int) (std::round ((float) px / wave().gridStepPx) * sps);
        return std::clamp (t, 0, length());
    }

    // Waits until the read position is early in a grid step of `step`
    // samples, so that the next grid line is a good way ahead.
    void waitEarlyInStep (float step)
    {
        EXPECT_TRUE (testsupport::pumpUntil ([&] {
            const int32_t pos = p->playPosition.load();
            const float into = std::fmod ((float) pos, step);
            return pos > 4096 && into > 256.0f && into < 2048.0f;
        }));
    }

    juce::ValueTree saved()
    {
        juce::MemoryBlock block;
        p->getStateInformation (block);
        auto xml = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
        return xml != nullptr ? juce::ValueTree::fromXml (*xml) : juce::ValueTree();
    }

    FactorizedProcessor p;
    SorvaneAudioProcessorEditor editor;
};
} // namespace editortest
