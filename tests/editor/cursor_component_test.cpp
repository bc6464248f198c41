// The playback cursor: a white line at the read position over a transparent
// area that takes no mouse events.
#include "CursorComponent.h"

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
    const auto image = editortest::render (cursor);
    EXPECT_EQ (pixel (image, 0, 75).getAlpha(), 0);
    cursor.timerCallback(); // nothing to divide by: no line, no crash
}
