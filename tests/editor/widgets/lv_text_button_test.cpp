// LV_TextButton: its background in every state, its corners, and that it
// stays a plain JUCE text button otherwise.
#include "LV_TextButton.h"
#include "LumivexLookAndFeel.h"
#include "snapshots.h"

#include <gtest/gtest.h>

using editortest::coloursMatch;
using editortest::pixel;

namespace
{
// Both are opaque, and the fills expected below are derived from them, so changing one here moves
// the expectations along with it.
const juce::Colour offColour (0xff2a4d6e), onColour (0xffe0ac23);

// Sets the colours on the button itself, where JUCE looks before asking the look-and-feel. The
// expected fills therefore do not depend on that class's own colour table.
void styleButton (LV_TextButton& button)
{
    button.setColour (juce::TextButton::buttonColourId, offColour);
    button.setColour (juce::TextButton::buttonOnColourId, onColour);
    button.setColour (juce::TextButton::textColourOffId, juce::Colours::white);
    button.setColour (juce::TextButton::textColourOnId, juce::Colours::black);
}
} // namespace

TEST (LV_TextButton, BackgroundFollowsToggleHoverPressAndEnablement)
{
    // Declared outside the loop because the buttons only borrow it, so it has to outlive each of
    // them.
    LumivexLookAndFeel lnf;
    // 0x80 is 128 of 255, about half opacity. The cast picks the overload taking a byte rather
    // than the one taking a fraction from 0 to 1.
    const auto halfOff = offColour.withAlpha ((juce::uint8) 0x80);

    struct Case { const char* name; bool toggled; juce::Button::ButtonState state; bool enabled, parentEnabled;
                  juce::Colour fill; };
    // The toggle state picks the base colour, disabling halves its opacity, and then hover adds a
    // contrast of 0.05 or a press 0.2. The last row traces the order: offColour becomes halfOff
    // first, and the hover contrast is applied to that.
    const Case cases[] = {
        { "normal", false, juce::Button::buttonNormal, true, true, offColour },
        { "toggled", true, juce::Button::buttonNormal, true, true, onColour },
        { "over", false, juce::Button::buttonOver, true, true, offColour.contrasting (0.05f) },
        { "down", false, juce::Button::buttonDown, true, true, offColour.contrasting (0.2f) },
        { "toggled down", true, juce::Button::buttonDown, true, true, onColour.contrasting (0.2f) },
        { "disabled", false, juce::Button::buttonNormal, false, true, halfOff },
        { "parent disabled", false, juce::Button::buttonNormal, true, false, halfOff },
        { "disabled over", false, juce::Button::buttonOver, false, true, halfOff.contrasting (0.05f) },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // A component counts as enabled only while its parents are, so this parent lets one row
        // disable the button from above.
        juce::Component parent;
        parent.setSize (80, 24);
        LV_TextButton button ("");
        button.setLookAndFeel (&lnf);
        styleButton (button);
        button.setSize (80, 24);
        parent.addAndMakeVisible (button);
        button.setToggleState (c.toggled, juce::dontSendNotification);
        button.setEnabled (c.enabled);
        parent.setEnabled (c.parentEnabled);
        // Has to come last: a change of enablement makes a JUCE button work out its state again
        // from the real mouse, which would undo a state set earlier.
        button.setState (c.state);

        const auto image = editortest::render (button);
        // The centre and two opposite corners of the 80 by 24 button. With the default corner size
        // the corners must carry the fill too.
        for (auto p : { juce::Point<int> (40, 12), juce::Point<int> (0, 0), juce::Point<int> (79, 23) })
            EXPECT_TRUE (coloursMatch (pixel (image, p.x, p.y), c.fill)) << p.toString();
        // Lets go of the shared look-and-feel before the button is destroyed, so nothing refers to
        // it when it dies after the loop.
        button.setLookAndFeel (nullptr);
    }
}

TEST (LV_TextButton, CornerSizeRoundsTheBackgroundWithoutAnOutline)
{
    struct Case { float corner; bool cornerPixelFilled; };
    // At a height of 20 a radius of 9 is just under half, so the left edge is still straight from
    // y = 9 to 11. That is why the edge pixel (0, 10) checked below is filled in each case.
    const Case cases[] = { { 0.0f, true }, { 9.0f, false }, { 6.0f, false } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.corner);
        LV_TextButton button;
        styleButton (button);
        button.cornerSize = c.corner;
        button.setSize (60, 20);
        const auto image = editortest::render (button);
        // Compares two bools, so a rounded corner that is filled fails just as a square corner
        // that is empty does.
        EXPECT_EQ (coloursMatch (pixel (image, 0, 0), offColour), c.cornerPixelFilled);
        EXPECT_EQ (coloursMatch (pixel (image, 59, 19), offColour), c.cornerPixelFilled);
        // Exactly zero is right even for the smaller radius of 6: the pixel's nearest point to the
        // arc's centre is (1, 1), about 7.07 away from (6, 6), so not even antialiasing reaches
        // it.
        if (! c.cornerPixelFilled)
            EXPECT_EQ (pixel (image, 0, 0).getAlpha(), 0);
        // The straight edges are filled right to the border: no outline.
        EXPECT_TRUE (coloursMatch (pixel (image, 30, 0), offColour));
        EXPECT_TRUE (coloursMatch (pixel (image, 0, 10), offColour));
    }
    // Buttons are square unless a caller asks for rounding, which the background test relies on
    // for its corner pixels.
    EXPECT_EQ (LV_TextButton().cornerSize, 0.0f);
}

TEST (LV_TextButton, ClicksOnReleaseAndTogglesOnlyWhenAsked)
{
    // A default LV_TextButton keeps JUCE's click on release: a synthetic press
    // alone never fires it, and a triggered click does not toggle it.
    LV_TextButton button ("B");
    button.setSize (40, 20);
    int clicks = 0;
    button.onClick = [&] { ++clicks; };
    EXPECT_FALSE (button.getClickingTogglesState());
    EXPECT_FALSE (button.getTriggeredOnMouseDown());

    // JUCE posts this click as a message, so onClick runs only once the loop below dispatches it.
    button.triggerClick();
    // Ends the wait after five seconds, so a click that never arrives fails the count below
    // instead of hanging the run.
    const auto deadline = juce::Time::getMillisecondCounter() + 5000;
    while (clicks == 0 && juce::Time::getMillisecondCounter() < deadline)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
    EXPECT_EQ (clicks, 1);
    EXPECT_FALSE (button.getToggleState());
}

TEST (LV_TextButton, Snapshots)
{
    LumivexLookAndFeel lnf;
    struct Case { const char* name; bool toggled; juce::Button::ButtonState state; bool enabled; float corner; };
    const Case cases[] = {
        { "lv-text-button-normal", false, juce::Button::buttonNormal, true, 0.0f },
        { "lv-text-button-over", false, juce::Button::buttonOver, true, 0.0f },
        { "lv-text-button-down", false, juce::Button::buttonDown, true, 0.0f },
        { "lv-text-button-toggled", true, juce::Button::buttonNormal, true, 0.0f },
        { "lv-text-button-disabled", false, juce::Button::buttonNormal, false, 0.0f },
        { "lv-text-button-rounded", true, juce::Button::buttonNormal, true, 9.0f },
    };
    // State is set in the same order as in the background test, with setState after setEnabled for
    // the same reason.
    for (const auto& c : cases)
    {
        LV_TextButton button ("SNAP");
        button.setLookAndFeel (&lnf);
        styleButton (button);
        button.cornerSize = c.corner;
        button.setSize (60, 20);
        button.setToggleState (c.toggled, juce::dontSendNotification);
        button.setEnabled (c.enabled);
        button.setState (c.state);
        const auto image = editortest::writeSnapshot (button, c.name);
        // Checks only that an image came back; the colours themselves are verified pixel by pixel
        // in the tests above.
        EXPECT_TRUE (image.isValid());
        button.setLookAndFeel (nullptr);
    }
}
