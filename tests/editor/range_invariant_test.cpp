// After any sequence of clicks, the loop range the audio thread plays is the
// range the waveform draws and the range the state saves. A fixed random
// sequence of a thousand steps on the whole editor, with an audio thread
// playing blocks eight times faster than real time: selections dragged with
// snapping on and off, clicks, rewind, ALL, x2 and /2, grid changes, play
// and stop, factorizations that finish (with gestures made while they run)
// and restores of states saved earlier. After every step the state saves
// what the waveform draws, and the audio thread plays it or has it on its
// way in the request it is about to take up.
#include "playing_editor.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <vector>

using editortest::PlayingEditor;
using editortest::RealTimeAudio;

namespace
{
// What the waveform draws, as a range of samples: the selection's pixels,
// cut to the area, as shares of the sound; the whole sound without one.
// A pixel stands for S / width samples, so a range drawn and a range played
// agree when they are less than one pixel apart.
struct Drawn
{
    bool selection;
    float start, end; // samples
};

Drawn drawnRange (OutWaveformComponent& w, int S)
{
    if (! w.hasSelection)
        return { false, 0.0f, (float) S };
    const int width = w.getWidth();
    const float perPixel = (float) S / (float) width;
    const int a = std::clamp (std::min (w.selectionDown, w.selectionDrag), 0, width);
    const int b = std::clamp (std::max (w.selectionDown, w.selectionDrag), 0, width);
    return { true, (float) a * perPixel, (float) b * perPixel };
}
} // namespace

TEST (RangeInvariant, RandomClicksKeepTheRangeThatPlaysTheRangeDrawnAndSaved)
{
    PlayingEditor win (2, 1.0);
    SorvaneAudioProcessor& p = *win.p;
    auto& editor = win.editor;
    auto& wave = win.wave();
    // Eight times real time: a jump waits a little for its grid line, long
    // enough for the next click to come first now and then.
    RealTimeAudio audio (p, 8.0);

    std::mt19937 random (21);
    const auto below = [&random] (int n) { return std::uniform_int_distribution<int> (0, n - 1) (random); };
    // Pointer positions reach a little beyond both edges of the area.
    const auto anyX = [&below] { return (float) (below (800) - 25); };

    std::vector<juce::MemoryBlock> savedStates;
    const auto gestures = [&] (int count) {
        for (int i = 0; i < count; ++i)
            if (below (2) == 0)
                win.drag (anyX(), anyX());
            else
                win.click (anyX());
    };
    const auto idle = [&] {
        return ! p.factorizationThread.isThreadRunning() && ! p.factorizing.load() && p.engine->resultReady.load() == 0
               && ! p.loadingState.load() && ! p.stateRestored.load() && ! p.isTimerRunning();
    };

    // What a user does, with how often (in a hundred steps). The two that
    // run the worker wait until it and the editor are done, with gestures
    // made meanwhile, which must do nothing.
    struct Action
    {
        int weight;
        const char* name;
        std::function<bool()> run; // false: the worker never finished
    };
    const Action actions[] = {
        { 25, "drag", [&] { win.drag (anyX(), anyX()); return true; } },
        { 10, "click", [&] { win.click (anyX()); return true; } },
        { 5, "snap", [&] { win.press (editor.controlPanel.snapButton); return true; } },
        { 10, "rewind", [&] { win.press (editor.transportPanel.rewindButton); return true; } },
        { 7, "ALL", [&] { win.press (editor.controlPanel.allButton); return true; } },
        { 5, "x2", [&] { win.press (editor.transportPanel.doubleButton); return true; } },
        { 5, "/2", [&] { win.press (editor.transportPanel.halveButton); return true; } },
        { 8, "grid", [&] { win.setGrid (1 + below (13)); return true; } },
        { 12, "play/stop", [&] { win.press (editor.transportPanel.playButton); return true; } },
        { 6, "listen", [&] { return audio.waitBlocks (1 + below (200)); } },
        { 3, "save",
          [&] {
              savedStates.emplace_back();
              p.getStateInformation (savedStates.back());
              return true;
          } },
        { 2, "factorize",
          [&] {
              editor.controlPanel.componentsBox.setSelectedId (2 + below (2), juce::sendNotificationSync);
              editor.startFactorization (true);
              gestures (1 + below (3));
              const bool done = testsupport::pumpUntil (idle, 120000);
              gestures (below (2));
              return done;
          } },
        { 2, "restore",
          [&] {
              if (savedStates.empty())
                  return true;
              const auto& state = savedStates[(size_t) below ((int) savedStates.size())];
              p.setStateInformation (state.getData(), (int) state.getSize());
              gestures (1 + below (3));
              return testsupport::pumpUntil (idle, 120000);
          } },
    };
    int totalWeight = 0;
    for (const Action& a : actions)
        totalWeight += a.weight;

    constexpr int kSteps = 1000;
    for (int step = 0; step < kSteps; ++step)
    {
        int roll = below (totalWeight);
        const Action* action = actions;
        while (roll >= action->weight)
            roll -= (action++)->weight;
        ASSERT_TRUE (action->run()) << "step " << step << ": " << action->name;
        SCOPED_TRACE (testing::Message() << "step " << step << ": " << action->name);

        // The state saves the range drawn and the selection at once, even
        // while the audio thread has yet to take a new range up.
        const int S = win.length();
        const float pixel = (float) S / (float) wave.getWidth() + 1.0f;
        const Drawn drawn = drawnRange (wave, S);
        const juce::ValueTree saved = win.saved();
        EXPECT_NEAR ((float) (int) saved.getProperty ("start_s"), drawn.start, pixel);
        EXPECT_NEAR ((float) (int) saved.getProperty ("end_s"), drawn.end, pixel);
        EXPECT_EQ ((bool) saved.getProperty ("is_sel"), wave.hasSelection);
        EXPECT_EQ ((int) saved.getProperty ("down_pos"), wave.selectionDown);
        EXPECT_EQ ((int) saved.getProperty ("drag_pos"), wave.selectionDrag);

        // The range that plays is the range drawn, or the range drawn is on
        // its way to the audio thread with the request it has yet to take
        // up. Every other step waits for it to do so, the rest go on at once,
        // so that requests meet requests still waiting (a rewind before the
        // grid line a selection waits for).
        const bool settle = below (2) == 0;
        if (settle)
            ASSERT_TRUE (testsupport::pumpUntil ([&] { return ! p.jumpRequestPending(); }));
        const JumpRequest last = p.lastJumpRequest();
        const bool onItsWay = p.jumpRequestPending() && last.withRange;
        const int start = onItsWay ? last.rangeStart : p.playStart.load();
        const int end = onItsWay ? last.rangeEnd : p.playEnd.load();
        if (drawn.selection)
        {
            EXPECT_NEAR ((float) start, drawn.start, pixel) << (onItsWay ? "on its way" : "playing");
            EXPECT_NEAR ((float) end, drawn.end, pixel) << (onItsWay ? "on its way" : "playing");
        }
        else
        {
            EXPECT_EQ (start, 0) << (onItsWay ? "on its way" : "playing");
            EXPECT_EQ (end, S) << (onItsWay ? "on its way" : "playing");
        }
        if (settle)
        {
            EXPECT_EQ ((int) saved.getProperty ("start_s"), start);
            EXPECT_EQ ((int) saved.getProperty ("end_s"), end);
        }
        if (testing::Test::HasFailure())
            break;
    }
    audio.stop();
}
