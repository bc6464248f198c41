// The gain box on a real desktop: a real drag changes the value, hides the
// pointer and puts it back where the press happened.
#include "PanBox.h"

#include "mouse_events.h"
#include "real_mouse.h"

#include <gtest/gtest.h>

namespace
{
// A window holding one gain box, set up as a component strip sets it up.
struct GainBoxWindow
{
    GainBoxWindow()
    {
        box.minValue = 0;
        box.maxValue = 200;
        box.defaultValue = 100;
        box.value = 100;
        box.setColour (juce::Label::backgroundColourId, juce::Colours::black);
        box.setColour (juce::Label::textColourId, juce::Colours::white);
        box.refresh (juce::dontSendNotification);
        // The content needs its size before it goes into the window, because the true passed to
        // setContentNonOwned makes the window fit itself to the content.
        content.setSize (200, 120);
        box.setBounds (75, 50, 50, 20);
        content.addAndMakeVisible (box);
        window.setUsingNativeTitleBar (false);
        window.setContentNonOwned (&content, true);
        window.addToDesktop();
        window.centreWithSize (window.getWidth(), window.getHeight());
        window.setVisible (true);
        window.toFront (true);
        // Screen positions mean something only once the window is up, so this waits for it and
        // then gives the desktop another 100 ms to deliver what is still queued.
        editortest::pumpUntil ([this] { return window.isShowing() && window.getPeer() != nullptr; });
        juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
    }

    juce::Point<int> boxCentreOnScreen() { return box.localPointToGlobal (box.getLocalBounds().getCentre()); }

    // Members are destroyed in reverse order, so the box goes first, then the content, then the
    // window. The window does not own the content and will not delete it.
    juce::DocumentWindow window { "gain box", juce::Colours::darkgrey, 0 };
    juce::Component content;
    PanBox box;
};
} // namespace

TEST (PanBoxWindow, ReleaseAfterADragPutsThePointerBackAtThePress)
{
    GainBoxWindow f;
    const auto press = f.boxCentreOnScreen();
    // Moves the real pointer well away from the box, so that finding it at the press later proves
    // the box put it there.
    juce::Desktop::setMousePosition (press + juce::Point<int> (300, 200));

    // Synthetic events, so the press position is known exactly.
    const auto local = f.box.getLocalBounds().getCentre().toFloat();
    f.box.mouseDown (editortest::mouseEvent (f.box, local.x, local.y));
    EXPECT_EQ (f.box.pressScreenPosition, press);
    f.box.mouseDrag (editortest::mouseEvent (f.box, local.x, local.y - 30.0f, local, 1, true));
    f.box.mouseUp (editortest::mouseEvent (f.box, local.x, local.y - 30.0f, local, 1, true));

    EXPECT_EQ (f.box.value, 130);
    // The desktop may report the moved pointer a little late, so the position is polled while
    // messages are pumped.
    EXPECT_TRUE (editortest::pumpUntil ([&] { return juce::Desktop::getMousePosition() == press; }))
        << juce::Desktop::getMousePosition().toString();
}

TEST (PanBoxWindow, RealDragRaisesTheValueAndReturnsThePointer)
{
    GainBoxWindow f;
    // Filled in by the drag helper with the screen position of the press, which the pointer is
    // compared with below.
    juce::Point<int> press;
    ASSERT_TRUE (editortest::drag (f.box, 0, -30, press));
    // The value reaches 130 while the button is still down, so waiting for dragged to clear as
    // well makes sure the release has been handled before the text, pointer and cursor are
    // checked.
    EXPECT_TRUE (editortest::pumpUntil ([&] { return f.box.value == 130 && ! f.box.dragged; }))
        << f.box.value;
    EXPECT_EQ (f.box.getText(), "130");
    EXPECT_TRUE (editortest::pumpUntil ([&] { return juce::Desktop::getMousePosition() == press; }))
        << juce::Desktop::getMousePosition().toString();
    EXPECT_EQ (f.box.getMouseCursor(), juce::MouseCursor (juce::MouseCursor::NormalCursor));
}
