// FlashTextButton: fires on press and flips its toggle on every click, fills
// its state colour inset by half a pixel, and raises its text on request.
#include "FlashTextButton.h"
#include "LumivexLookAndFeel.h"
#include "snapshots.h"
#include "widget_test_helpers.h"

#include <gtest/gtest.h>

#include <type_traits>

using editortest::coloursMatch;
using editortest::pixel;

namespace
{
// The two fills differ clearly, so a rendering shows which toggle state the button was painted in.
const juce::Colour offColour (0xff3b3b3b), onColour (0xff14b2a0);

// Gives each toggle state its own fill and text colour. The tests derive their expected hover,
// pressed and disabled fills from these two fills.
void styleButton (FlashTextButton& button)
{
    button.setColour (juce::TextButton::buttonColourId, offColour);
    button.setColour (juce::TextButton::buttonOnColourId, onColour);
    button.setColour (juce::TextButton::textColourOffId, juce::Colours::white);
    button.setColour (juce::TextButton::textColourOnId, juce::Colours::black);
}
} // namespace

TEST (FlashTextButton, FiresOnPressAndFlipsItsToggleOnEveryClick)
{
    // Checked at compile time: the class must not derive from a timer, so giving it one would stop
    // this test from building.
    static_assert (! std::is_base_of_v<juce::Timer, FlashTextButton>, "it has no flash of its own");
    FlashTextButton button ("ALL");
    EXPECT_TRUE (button.getClickingTogglesState());
    EXPECT_TRUE (button.getTriggeredOnMouseDown());
    // By default the corners are square and the text is not shifted, so a caller has to ask for
    // either effect.
    EXPECT_EQ (button.cornerSize, 0.0f);
    EXPECT_EQ (button.textOffsetY, 0);

    std::vector<bool> statesSeen;
    button.onClick = [&] { statesSeen.push_back (button.getToggleState()); };
    for (int click = 1; click <= 4; ++click)
    {
        button.triggerClick(); // the same path a press takes: toggle, then click
        // Waits for each posted click before the next is triggered, so every state in the list
        // belongs to one click.
        ASSERT_TRUE (widgettest::pumpUntil ([&] { return (int) statesSeen.size() == click; }));
    }
    // Comparing the whole list checks the number of clicks and their order along with the states.
    EXPECT_EQ (statesSeen, (std::vector<bool> { true, false, true, false }));
}

TEST (FlashTextButton, BackgroundIsInsetByHalfAPixelInTheStateColour)
{
    struct Case { const char* name; bool toggled, enabled; juce::Button::ButtonState state; juce::Colour fill; };
    // Hover and press shift the fill of the current toggle state: the pressed row is toggled on,
    // so its colour comes from onColour. The disabled row keeps the off colour at alpha 0x80,
    // about half.
    const Case cases[] = {
        { "normal", false, true, juce::Button::buttonNormal, offColour },
        { "toggled", true, true, juce::Button::buttonNormal, onColour },
        { "over", false, true, juce::Button::buttonOver, offColour.contrasting (0.05f) },
        { "down", true, true, juce::Button::buttonDown, onColour.contrasting (0.2f) },
        { "disabled", false, false, juce::Button::buttonNormal, offColour.withAlpha ((juce::uint8) 0x80) },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        FlashTextButton button;
        styleButton (button);
        button.setSize (40, 20);
        button.setToggleState (c.toggled, juce::dontSendNotification);
        button.setEnabled (c.enabled);
        button.setState (c.state);
        const auto image = editortest::render (button);

        EXPECT_TRUE (coloursMatch (pixel (image, 20, 10), c.fill));
        // Column 1 must already have the full fill, which limits the soft edge to a single pixel.
        EXPECT_TRUE (coloursMatch (pixel (image, 1, 10), c.fill));
        // The outermost pixels are half covered.
        for (auto p : { juce::Point<int> (0, 10), juce::Point<int> (39, 10), juce::Point<int> (20, 0),
                         juce::Point<int> (20, 19) })
        {
            const auto edge = pixel (image, p.x, p.y);
            // In a button 40 wide the fill runs from 0.5 to 39.5, so column 0 is half covered and
            // has half the alpha: 255 / 2 = 127 for an opaque fill and 128 / 2 = 64 for the
            // disabled one. The 3 allows for rounding in the renderer.
            EXPECT_NEAR (edge.getAlpha(), c.fill.getAlpha() / 2, 3) << p.toString();
        }
    }
}

TEST (FlashTextButton, TextIsRaisedByTextOffsetY)
{
    LumivexLookAndFeel lnf;
    auto textCentre = [&] (int offset) {
        FlashTextButton button (widgettest::solidGlyphs (2));
        button.setLookAndFeel (&lnf);
        styleButton (button);
        // With a transparent background the text is the only ink left, so the bounds measured
        // below are those of the text.
        button.setColour (juce::TextButton::buttonColourId, juce::Colours::transparentBlack);
        button.textOffsetY = offset;
        button.setSize (40, 24);
        const auto ink = widgettest::inkBounds (editortest::render (button), widgettest::visible);
        // Taken off before the bounds are returned, so the shared look-and-feel is not in use when
        // this button is destroyed.
        button.setLookAndFeel (nullptr);
        return ink;
    };

    // The unshifted text is the reference, so the test does not depend on where the font places
    // its glyphs.
    const auto centred = textCentre (0);
    ASSERT_FALSE (centred.isEmpty());
    for (int offset : { 1, 3, -2 })
    {
        SCOPED_TRACE (offset);
        const auto moved = textCentre (offset);
        // y grows downwards, so a positive offset raises the text: 3 gives a top edge 3 pixels
        // higher, and -2 one 2 pixels lower.
        EXPECT_EQ (moved.getY(), centred.getY() - offset);
        EXPECT_EQ (moved.getX(), centred.getX());
        // An unchanged height shows that the shifted text was moved whole and not cut off by the
        // edge of the button.
        EXPECT_EQ (moved.getHeight(), centred.getHeight());
    }
}

// Writes one picture per state for viewing. The test itself checks only that each snapshot is a
// valid image, so a change in looks does not fail it here.
TEST (FlashTextButton, Snapshots)
{
    LumivexLookAndFeel lnf;
    struct Case { const char* name; bool toggled, enabled; juce::Button::ButtonState state; float corner; int offset; };
    const Case cases[] = {
        { "flash-text-button-normal", false, true, juce::Button::buttonNormal, 9.0f, 0 },
        { "flash-text-button-over", false, true, juce::Button::buttonOver, 9.0f, 0 },
        { "flash-text-button-down", false, true, juce::Button::buttonDown, 9.0f, 0 },
        { "flash-text-button-toggled", true, true, juce::Button::buttonNormal, 9.0f, 0 },
        { "flash-text-button-disabled", false, false, juce::Button::buttonNormal, 9.0f, 0 },
        { "flash-text-button-raised-text", false, true, juce::Button::buttonNormal, 6.0f, 1 },
    };
    for (const auto& c : cases)
    {
        FlashTextButton button (c.offset != 0 ? "x2" : "ALL");
        button.setLookAndFeel (&lnf);
        styleButton (button);
        button.cornerSize = c.corner;
        button.textOffsetY = c.offset;
        // The row with an offset uses the shorter label, so it gets a narrower button, 24 pixels
        // instead of 40.
        button.setSize (c.offset != 0 ? 24 : 40, 18);
        button.setToggleState (c.toggled, juce::dontSendNotification);
        button.setEnabled (c.enabled);
        button.setState (c.state);
        EXPECT_TRUE (editortest::writeSnapshot (button, c.name).isValid());
        button.setLookAndFeel (nullptr);
    }
}
