// FactorizeButton: a press calls onClick, and the bar shows the value the
// editor's tick hands it, drawn by the look-and-feel on the bar's own timer.
#include "FactorizeButton.h"
#include "LumivexLookAndFeel.h"
#include "mouse_events.h"
#include "snapshots.h"
#include "widget_test_helpers.h"

#include <gtest/gtest.h>

using editortest::coloursMatch;
using editortest::pixel;

TEST (FactorizeButton, EveryPressCallsOnClickAndAPressWithoutOneIsHarmless)
{
    FactorizeButton button;
    button.setSize (100, 20);
    EXPECT_EQ (button.getProgress(), 0.0);

    button.mouseDown (editortest::mouseEvent (button, 10.0f, 10.0f)); // no onClick yet

    int presses = 0;
    button.onClick = [&] { ++presses; };
    for (int i = 0; i < 3; ++i)
    {
        button.mouseDown (editortest::mouseEvent (button, 10.0f, 10.0f));
        button.mouseUp (editortest::mouseEvent (button, 10.0f, 10.0f));
    }
    EXPECT_EQ (presses, 3);
}

TEST (FactorizeButton, ShowsTheProgressItIsGivenThroughTheLookAndFeel)
{
    LumivexLookAndFeel lnf;
    const juce::Colour background (0xff0f0f0f), teal (0xff14b2a0);
    FactorizeButton button;
    button.setLookAndFeel (&lnf);
    button.setColour (juce::ProgressBar::backgroundColourId, background);
    button.setColour (juce::ProgressBar::foregroundColourId, teal);
    button.setPercentageDisplay (false);
    button.setTextToDisplay ("FACTORIZE");
    button.setSize (200, 20);
    button.setVisible (true); // the bar's own timer runs while it is visible

    // The last teal column along row 2, above the text.
    auto lastFilledColumn = [&] {
        const auto image = editortest::render (button);
        int last = 0;
        for (int x = 0; x < 200; ++x)
            if (coloursMatch (pixel (image, x, 2), teal))
                last = x;
        return last;
    };

    // JUCE's bar glides upwards (about 0.8 of its width per second) and
    // jumps down; each value is waited for.
    struct Case { double progress; int lastColumn; const char* snapshot; };
    const Case cases[] = { { 0.0, 0, "factorize-button-0" },
                           { 0.37, 73, "factorize-button-0.37" },
                           { 1.0, 198, "factorize-button-1" },
                           { 0.0, 0, nullptr } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.progress);
        button.setProgress (c.progress);
        EXPECT_EQ (button.getProgress(), c.progress);
        EXPECT_TRUE (widgettest::pumpUntil ([&] { return lastFilledColumn() == c.lastColumn; }))
            << "last filled column " << lastFilledColumn();
        if (c.snapshot != nullptr)
            editortest::writeSnapshot (button, c.snapshot);
    }
    EXPECT_FALSE (button.isOpaque());
    button.setLookAndFeel (nullptr);
}
