// FlashImageButton: the 100 ms flash and its restart, the stretched image,
// the veil and the frame, and the toggle flipping on every click. A real
// mouse press is checked in flash_buttons_window_test.cpp.
#include "FlashImageButton.h"
#include "ResetIcon.h"
#include "snapshots.h"
#include "widget_test_helpers.h"

#include <gtest/gtest.h>

using editortest::coloursMatch;
using editortest::pixel;

namespace
{
// Red fills the button's own image and blue the alternate one, so any blue in a rendering would
// show that the wrong image was drawn.
const juce::Colour red (0xffff0000), blue (0xff0000ff), frameGrey (0xff808080);

juce::Image solid (juce::Colour colour, int w = 4, int h = 3)
{
    // The false leaves the pixels uninitialised, so the clear that follows has to cover the whole
    // image.
    juce::Image image (juce::Image::ARGB, w, h, false);
    image.clear (image.getBounds(), colour);
    return image;
}
} // namespace

TEST (FlashImageButton, StartsIdleFiringOnPressAndToggling)
{
    FlashImageButton button;
    EXPECT_TRUE (button.getClickingTogglesState());
    EXPECT_TRUE (button.getTriggeredOnMouseDown());
    EXPECT_TRUE (button.getName().isEmpty());
    EXPECT_TRUE (button.getButtonText().isEmpty());
    // Alpha 0x80 is about one half, so the image stays visible through the flash.
    EXPECT_EQ (button.flashColour, juce::Colour (0x80808080));
    EXPECT_FALSE (button.flashing);
    EXPECT_FALSE (button.drawBorder);
    EXPECT_FALSE (button.image.isValid());
    EXPECT_FALSE (button.alternateImage.isValid());
}

TEST (FlashImageButton, EachClickFlipsTheToggleAndFlashesUntilTheTimerEnds)
{
    FlashImageButton button;
    button.setSize (20, 20);
    std::vector<bool> statesSeen;
    button.onClick = [&] { statesSeen.push_back (button.getToggleState()); };

    for (int click = 1; click <= 3; ++click)
    {
        SCOPED_TRACE (click);
        // The click is posted, not made at once, so the loop waits for each one before checking
        // the button.
        button.triggerClick(); // the same path a press takes: toggle, then clicked
        ASSERT_TRUE (widgettest::pumpUntil ([&] { return (int) statesSeen.size() == click; }));
        // The toggle starts off, so clicks 1 and 3 see it on and click 2 sees it off.
        EXPECT_EQ (statesSeen.back(), click % 2 == 1);
        EXPECT_TRUE (button.flashing);
        EXPECT_TRUE (button.isTimerRunning());

        // Called by hand to end the flash without waiting for it. The callback has to stop the
        // timer as well as clear the flag.
        button.timerCallback();
        EXPECT_FALSE (button.flashing);
        EXPECT_FALSE (button.isTimerRunning());
    }
}

TEST (FlashImageButton, SecondClickDuringAFlashRestartsItsHundredMilliseconds)
{
    widgettest::TimerThreadKeepAwake keepAwake;
    FlashImageButton button;
    button.setSize (20, 20);

    // clicked() is called directly, which skips the posted message and lets the flash start at a
    // known moment.
    button.clicked();
    const auto firstClick = juce::Time::getMillisecondCounterHiRes();
    // 60 ms is well inside the 100 ms flash, so the second click is meant to land while the first
    // timer is still pending. With clicks at 0 and 60 ms, the restarted flash ends at about 160 ms
    // instead of 100.
    widgettest::pumpUntil ([&] { return juce::Time::getMillisecondCounterHiRes() - firstClick >= 60.0; });
    button.clicked();
    const auto secondClick = juce::Time::getMillisecondCounterHiRes();
    EXPECT_TRUE (button.flashing);

    // Asserted, because the time measured next means nothing if the flash never ended.
    ASSERT_TRUE (widgettest::pumpUntil ([&] { return ! button.flashing; }));
    const auto flashAfterSecond = juce::Time::getMillisecondCounterHiRes() - secondClick;
    // Without the restart the flash would end about 40 ms after the second
    // click; with it, no earlier than 100 ms (less the timer thread's
    // 2 ms and a millisecond of rounding).
    EXPECT_GE (flashAfterSecond, 97.0);
    EXPECT_FALSE (button.isTimerRunning());
}

TEST (FlashImageButton, PaintsStretchedImageThenVeilThenFrame)
{
    struct Case { const char* name; bool image, flashing, border; juce::Colour centre, edge; };
    // Half-transparent grey over opaque red: the red channel falls from 255 to about 191, and
    // green and blue rise from 0 to about 64.
    const auto veiledRed = red.overlaidWith (juce::Colour (0x80808080));
    // With no image beneath it, the veil lands on transparent pixels and keeps its own colour and
    // alpha.
    const auto veilOnly = juce::Colour (0x80808080);
    const Case cases[] = {
        { "flash-image-button-normal", true, false, false, red, red },
        { "flash-image-button-flashing", true, true, false, veiledRed, veiledRed },
        { "flash-image-button-bordered", true, false, true, red, frameGrey },
        { "flash-image-button-flashing-bordered", true, true, true, veiledRed, frameGrey },
        { "flash-image-button-no-image", false, false, false, juce::Colours::transparentBlack,
          juce::Colours::transparentBlack },
        { "flash-image-button-no-image-flashing-bordered", false, true, true, veilOnly, frameGrey },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        FlashImageButton button;
        if (c.image)
            button.setImage (solid (red));
        // Set in every row, including those without a main image, so the alternate must not appear
        // as a fallback either.
        button.alternateImage = solid (blue);
        // The flag is set directly and no timer is started, so the flash cannot end before the
        // button is rendered.
        button.flashing = c.flashing;
        button.drawBorder = c.border;
        button.setSize (40, 30);
        const auto image = editortest::render (button);

        // The 4 x 3 image covers all 40 x 30 pixels.
        for (auto p : { juce::Point<int> (20, 15), juce::Point<int> (1, 1), juce::Point<int> (38, 28) })
            EXPECT_TRUE (coloursMatch (pixel (image, p.x, p.y), c.centre)) << p.toString();
        // These points lie on the outermost pixels. Together with (1, 1) and (38, 28) above, which
        // must keep the centre colour, they fix the frame at one pixel wide.
        for (auto p : { juce::Point<int> (0, 0), juce::Point<int> (39, 29), juce::Point<int> (20, 0),
                        juce::Point<int> (0, 15) })
            EXPECT_TRUE (coloursMatch (pixel (image, p.x, p.y), c.edge)) << p.toString();

        // The same state with a real picture, for the eye.
        if (c.image)
            button.setImage (ResetIcon (juce::Colour (0xff14b2a0)).image);
        button.setSize (30, 30);
        editortest::writeSnapshot (button, c.name);
    }
}

TEST (FlashImageButton, ShowsItsImageInEveryStateAndNeverTheAlternate)
{
    FlashImageButton button;
    const auto picture = solid (red);
    button.setImage (picture);
    button.alternateImage = solid (blue);
    button.setSize (10, 10);
    EXPECT_EQ (button.image, picture);

    struct Case { bool toggled; juce::Button::ButtonState state; };
    for (const auto& c : { Case { false, juce::Button::buttonNormal }, Case { false, juce::Button::buttonOver },
                           Case { false, juce::Button::buttonDown }, Case { true, juce::Button::buttonNormal } })
    {
        button.setToggleState (c.toggled, juce::dontSendNotification);
        // Forces the hover and pressed states without a mouse. The exact comparison below then
        // rules out any tint for them.
        button.setState (c.state);
        EXPECT_EQ (pixel (editortest::render (button), 5, 5), red);
    }

    // Every pixel reacts, even where the image is transparent.
    button.setImage (solid (juce::Colours::transparentBlack));
    // Called through Component, where hitTest is public. The call is virtual, so an override in
    // the button's classes is still the one that runs.
    EXPECT_TRUE (static_cast<juce::Component&> (button).hitTest (5, 5));
}
