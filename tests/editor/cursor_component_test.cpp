// The playback cursor: a white line at the read position over a transparent
// area that takes no mouse events, moved by its timer, which repaints only
// the strips the line leaves and enters.
#include "CursorComponent.h"
#include "OutWaveformComponent.h"

#include "repaint_recorder.h"
#include "snapshots.h"

#include "processor/processor_test_support.h"

#include <gtest/gtest.h>

using editortest::pixel;

TEST (CursorComponent, DrawsAWhiteLineAtThePlayPositionOnlyWithAResult)
{
    SorvaneAudioProcessor p;
    testsupport::installResult (p, 441000, 2, 2);
    CursorComponent cursor (p);
    cursor.setSize (750, 150);
    bool self = true, children = true;
    cursor.getInterceptsMouseClicks (self, children);
    EXPECT_FALSE (self || children) << "clicks go through to the waveform";
    EXPECT_TRUE (cursor.isTimerRunning());
    EXPECT_EQ (cursor.getTimerInterval(), 30);

    const struct
    {
        int position;
        bool factorized;
        int lineX; // -1: nothing drawn
    } cases[] = { { 220500, true, 375 }, { 44100, true, 75 }, { 220500, false, -1 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "position " << c.position << (c.factorized ? "" : ", no result"));
        p.playPosition = c.position;
        p.engine->mainLayer->isFactorized = c.factorized ? 1 : 0;
        cursor.timerCallback();
        const auto image = editortest::writeSnapshot (cursor, "cursor-at-" + juce::String (c.position)
                                                                  + (c.factorized ? "" : "-no-result"));
        if (c.lineX < 0)
        {
            EXPECT_EQ (pixel (image, 375, 75).getAlpha(), 0);
            continue;
        }
        for (const int y : { 0, 75, 149 })
        {
            EXPECT_TRUE (editortest::coloursMatch (pixel (image, c.lineX, y), juce::Colours::white)) << "y " << y;
            EXPECT_TRUE (editortest::coloursMatch (pixel (image, c.lineX - 1, y), juce::Colours::white)) << "y " << y;
        }
        EXPECT_EQ (pixel (image, c.lineX + 3, 75).getAlpha(), 0) << "transparent beside the line";
    }
}

TEST (CursorComponent, NoSoundNoLine)
{
    SorvaneAudioProcessor p;
    testsupport::installResult (p, 441000, 2, 2);
    p.engine->mainLayer->numSamples = 0;
    CursorComponent cursor (p);
    cursor.setSize (750, 150);
    EXPECT_LT (cursor.cursorX(), 0.0f);
    cursor.timerCallback(); // nothing to divide by: no line, no crash
    EXPECT_LT (cursor.paintedCursorX(), 0.0f);

    // A position far beyond a one-sample sound: the line is far outside
    // the area, and its strip is just outside it.
    p.engine->mainLayer->numSamples = 1;
    p.playPosition = 2000000000;
    cursor.timerCallback();
    for (const float x : { 1.0e12f, -1.0e12f, INFINITY, std::nanf ("") })
    {
        const auto strip = cursor.stripAt (x);
        EXPECT_FALSE (strip.intersects (cursor.getLocalBounds())) << x;
        EXPECT_LT (std::abs (strip.getX()), 800) << x;
    }
    const auto image = editortest::render (cursor);
    EXPECT_EQ (pixel (image, 0, 75).getAlpha(), 0);
}

// While playing, a tick repaints the strips the line leaves and enters and
// nothing else, and the picture painted in them alone is the whole picture:
// the waveform under them is painted again there, and no line stays behind.
TEST (CursorComponent, RepaintsOnlyTheStripsTheLineLeavesAndEnters)
{
    constexpr int S = 441000;
    SorvaneAudioProcessor p;
    testsupport::installResult (p, S, 2, 2);
    juce::Component panel;
    OutWaveformComponent wave (p);
    CursorComponent cursor (p);
    cursor.stopTimer(); // ticks come from the test
    for (auto* c : { &panel, static_cast<juce::Component*> (&wave), static_cast<juce::Component*> (&cursor) })
        c->setSize (750, 150);
    panel.addAndMakeVisible (wave);
    panel.addAndMakeVisible (cursor);
    panel.setVisible (true);
    wave.dropLabel.setVisible (false);
    wave.buildDisplayData();
    wave.setBeats (8);
    wave.setQuantization (0.25f);
    wave.snapToGrid = true;
    auto& recorder = editortest::RepaintRecorder::installOn (panel);

    p.playPosition = 220500;
    cursor.timerCallback();
    auto screen = editortest::render (panel);

    struct Case
    {
        const char* name;
        int position;
        bool factorized;
        int width;
        int afterTick;        // where the position is when the strips are painted; -1: unmoved
        bool whole;           // the whole area is repainted
        std::vector<int> xs;  // else: the strips are around these x
    };
    const Case cases[] = {
        { "30 ms on", 220500 + 1323, true, 750, -1, false, { 375, 377 } },
        { "a little more", 222000, true, 750, -1, false, { 377, 378 } },
        { "standing still", 222000, true, 750, -1, false, {} },
        { "back to the loop start", 0, true, 750, -1, false, { 378, 0 } },
        { "to the end", S, true, 750, -1, false, { 0, 750 } },
        { "on while the position moves on before the paint", 441000 / 2, true, 750, 300000, false, { 750, 375 } },
        { "the result goes", 100000, false, 750, -1, false, { 375 } },
        { "a result comes", 100000, true, 750, -1, false, { 170 } },
        { "a new width", 100000, true, 700, -1, true, {} },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        p.playPosition = c.position;
        p.engine->mainLayer->isFactorized = c.factorized ? 1 : 0;
        if (c.width != cursor.getWidth())
        {
            for (auto* comp : { &panel, static_cast<juce::Component*> (&wave), static_cast<juce::Component*> (&cursor) })
                comp->setSize (c.width, 150);
            screen = editortest::render (panel);
        }
        recorder.areas.clear();
        cursor.timerCallback();
        if (c.afterTick >= 0)
            p.playPosition = c.afterTick;

        if (c.whole)
        {
            EXPECT_TRUE (recorder.areas.containsRectangle (panel.getLocalBounds()));
        }
        else
        {
            // At most a few pixels either side of each line, full height.
            juce::RectangleList<int> allowed;
            for (const int x : c.xs)
                allowed.add ({ x - 4, 0, 8, 150 });
            for (const auto& r : recorder.areas)
                EXPECT_TRUE (allowed.containsRectangle (r)) << r.toString();
            for (const int x : c.xs)
                EXPECT_TRUE (recorder.areas.containsPoint (juce::Point<int> (std::min (x, c.width - 1), 75))) << x;
            EXPECT_EQ (recorder.areas.isEmpty(), c.xs.empty());
        }

        // The window paints the requested areas over what it showed.
        {
            juce::Graphics g (screen);
            g.reduceClipRegion (recorder.areas);
            panel.paintEntireComponent (g, false);
        }
        const auto whole = editortest::render (panel);
        EXPECT_EQ (editortest::differingPixels (screen, whole), 0) << "the strips alone give the whole picture";
        editortest::writeSnapshot (screen, juce::String ("cursor-strips-") + juce::String (c.name).replace (" ", "-"));
    }
}
