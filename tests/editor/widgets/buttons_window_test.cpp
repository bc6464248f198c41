// Real mouse presses on the buttons, on a real X server: JUCE's Button reads
// the real mouse, so whether a button fires on press or on release can only
// be seen this way. The pointer is moved and pressed with xdotool.
#include "FlashImageButton.h"
#include "FlashTextButton.h"
#include "HoldTextButton.h"
#include "LV_TextButton.h"
#include "ResetIcon.h"
#include "snapshots.h"
#include "widget_test_helpers.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace
{
bool xdotool (const juce::String& arguments)
{
    return std::system (("xdotool " + arguments).toRawUTF8()) == 0;
}

// A borderless desktop window holding one button that fills it.
class ButtonWindow : public juce::Component
{
public:
    explicit ButtonWindow (juce::Button& b) : button (b)
    {
        addAndMakeVisible (button);
        setBounds (200, 200, 120, 60);
        addToDesktop (juce::ComponentPeer::windowIsTemporary);
        setVisible (true);
        setAlwaysOnTop (true);
        toFront (true);
        widgettest::pumpUntil ([this] { return getPeer() != nullptr && isShowing(); });
        juce::MessageManager::getInstance()->runDispatchLoopUntil (150);
    }

    ~ButtonWindow() override
    {
        removeFromDesktop();
        removeChildComponent (&button);
    }

    void resized() override { button.setBounds (getLocalBounds()); }

    // Moves the real pointer to the button's centre. (xdotool's --sync waits
    // for the pointer to move, so it first goes somewhere else.)
    bool pointAtButton()
    {
        const auto centre = button.getScreenBounds().getCentre();
        return xdotool ("mousemove 0 0")
               && xdotool ("mousemove --sync " + juce::String (centre.x) + " " + juce::String (centre.y));
    }

private:
    juce::Button& button;
};

struct Clicks
{
    explicit Clicks (juce::Button& b) : button (b)
    {
        button.onClick = [this] { toggles.push_back (button.getToggleState()); };
    }
    int count() const { return (int) toggles.size(); }

    juce::Button& button;
    std::vector<bool> toggles;
};

// Presses the left button, waits until `pressed` holds (or the deadline),
// releases, and lets the release arrive.
template <typename Condition>
bool pressAndRelease (Condition pressed, int timeoutMs = 5000)
{
    if (! xdotool ("mousedown 1"))
        return false;
    const bool sawPress = widgettest::pumpUntil (pressed, timeoutMs);
    xdotool ("mouseup 1");
    juce::MessageManager::getInstance()->runDispatchLoopUntil (150);
    return sawPress;
}
} // namespace

TEST (ButtonsInAWindow, FlashButtonsFireOnPressAndFlipTheirToggleEveryClick)
{
    FlashImageButton imageButton;
    imageButton.setImage (ResetIcon (juce::Colour (0xff14b2a0)).image);
    FlashTextButton textButton ("ALL");

    for (auto* button : std::initializer_list<juce::Button*> { &imageButton, &textButton })
    {
        SCOPED_TRACE (button == &imageButton ? "FlashImageButton" : "FlashTextButton");
        Clicks clicks (*button);
        ButtonWindow window (*button);
        ASSERT_TRUE (window.pointAtButton());

        for (int n = 1; n <= 3; ++n)
        {
            // The click has arrived while the mouse button is still down.
            EXPECT_TRUE (pressAndRelease ([&] { return clicks.count() == n; })) << "press " << n;
            EXPECT_EQ (clicks.count(), n) << "no second click on release";
        }
        EXPECT_EQ (clicks.toggles, (std::vector<bool> { true, false, true }));
    }
}

TEST (ButtonsInAWindow, PlainTextButtonFiresOnRelease)
{
    LV_TextButton button ("SNAP");
    Clicks clicks (button);
    ButtonWindow window (button);
    ASSERT_TRUE (window.pointAtButton());

    // Held down for half a second, it has not fired; it fires once released.
    EXPECT_FALSE (pressAndRelease ([&] { return clicks.count() > 0; }, 500));
    EXPECT_TRUE (widgettest::pumpUntil ([&] { return clicks.count() == 1; }));
    EXPECT_FALSE (button.getToggleState());
}

TEST (ButtonsInAWindow, HoldButtonTakesRealPressesThroughItsOwnHandlers)
{
    HoldTextButton button ("<");
    Clicks clicks (button);
    ButtonWindow window (button);
    ASSERT_TRUE (window.pointAtButton());

    // Without hold: one click on press, nothing on release, toggle off after.
    button.holdEnabled = false;
    EXPECT_TRUE (pressAndRelease ([&] { return clicks.count() == 1; }));
    EXPECT_EQ (clicks.toggles, (std::vector<bool> { true }));
    EXPECT_FALSE (button.getToggleState());

    // With hold: the press click, at least one repeat while held, and the
    // release click with the toggle off.
    button.holdEnabled = true;
    EXPECT_TRUE (pressAndRelease ([&] { return clicks.count() >= 3; }));
    EXPECT_TRUE (widgettest::pumpUntil ([&] { return ! clicks.toggles.back(); }));
    EXPECT_GE (clicks.count(), 4);
    for (size_t i = 1; i + 1 < clicks.toggles.size(); ++i)
        EXPECT_TRUE (clicks.toggles[i]);
    EXPECT_FALSE (button.isTimerRunning());
    EXPECT_TRUE (button.getClickingTogglesState());
}
