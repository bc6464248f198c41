// A component strip in a real window on a real X server, pressed with the
// real pointer: the shift buttons of a locked strip do nothing.
#include "strips_fixture.h"

#include "real_mouse.h"
#include "snapshots.h"

#include "cell_state.h"

#include <gtest/gtest.h>

namespace
{
// Counts what reaches a parameter: value changes and gestures.
struct ParameterWatch : juce::AudioProcessorParameter::Listener
{
    // The watch is registered for its whole lifetime and the parameter keeps only a raw pointer to
    // it, so the parameter must outlive the watch.
    explicit ParameterWatch (juce::AudioProcessorParameter& p) : parameter (p) { parameter.addListener (this); }
    ~ParameterWatch() override { parameter.removeListener (this); }
    // Counts notifications, so writing the same value again would still show up here, which
    // comparing values before and after could not reveal.
    void parameterValueChanged (int, float) override { ++changes; }
    // Called for the start and for the end, so one complete gesture adds two.
    void parameterGestureChanged (int, bool) override { ++gestures; }

    juce::AudioProcessorParameter& parameter;
    int changes = 0, gestures = 0;
};

juce::Image drawn (juce::Component& c)
{
    // Paints the component offscreen at scale 1, so the image holds only what the button itself
    // draws, not the pointer resting on it.
    return c.createComponentSnapshot (c.getLocalBounds(), true, 1.0f);
}

bool sameImage (const juce::Image& a, const juce::Image& b)
{
    // Unequal sizes count as different, which lets the loops below use a's size for both images.
    if (a.getBounds() != b.getBounds())
        return false;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                return false;
    return true;
}
} // namespace

// A locked strip's "<" and ">" are disabled. A real press on either, held
// for a while, neither shifts the component, writes or touches its
// parameter, nor draws the button pressed: with a grid (one click per
// press) and without one (repeats while held).
TEST (ComponentControlPanelWindow, LockedStripsShiftButtonsIgnoreRealPresses)
{
    if (! editortest::kRealInputIsReliable)
        GTEST_SKIP() << "real clicks and typing run in the Release build (see real_mouse.h)";
    editortest::FactorizedProcessor f (2);
    f.engine().resultReady.store (0);
    stripstest::Column column (*f);
    stripstest::takeUpNewResult (column.panel, *f);

    juce::DocumentWindow window ("strips", juce::Colours::darkgrey, 0);
    window.setUsingNativeTitleBar (false);
    // The window only borrows the panel, which stays a member of the column; the true sizes the
    // window to fit it.
    window.setContentNonOwned (&column.panel, true);
    window.addToDesktop();
    window.centreWithSize (window.getWidth(), window.getHeight());
    window.setVisible (true);
    window.toFront (true);
    // A real press needs a window that is on the screen, so the test stops here if it never
    // appears.
    ASSERT_TRUE (editortest::pumpUntil ([&] { return window.isShowing() && window.getPeer() != nullptr; }));

    auto& strip = column.strip (0);
    // Parameter ids count from 1 and strips from 0: "lock1" belongs to strip 0 and to the matrix
    // cell [0][0].
    stripstest::setParameter (*f, "lock1", 1.0f);
    ASSERT_TRUE (strip.locked);
    ASSERT_EQ (f.layer().stateMatrix[0][0], cellValue (CellState::LockedOn));
    editortest::writeSnapshot (window, "strips-window-locked");

    struct Case
    {
        const char* name;
        float quantization;
        bool hold;
    };
    for (const Case c : { Case { "grid", 0.25f, false }, Case { "no grid", 0.0f, true } })
        for (auto* button : { &strip.shiftLeftButton, &strip.shiftRightButton })
        {
            SCOPED_TRACE (juce::String (c.name) + " " + button->getButtonText());
            f.engine().quantization.store (c.quantization);
            button->holdEnabled = c.hold;
            ASSERT_FALSE (button->isEnabled());

            auto* parameter = f->parameters.getParameter (button == &strip.shiftLeftButton ? "shiftLeft1" : "shiftRight1");
            ParameterWatch watch (*parameter);
            // The baselines are taken anew in each pass, and the remix flag is cleared because the
            // setup may have left it set.
            const float value = parameter->getValue();
            const int32_t shift = f.engine().shiftSamples[0];
            f->mixChanged.store (false);

            juce::Point<int> screen;
            ASSERT_TRUE (editortest::pointAt (*button, button->getLocalBounds().getCentre(), screen));
            juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
            // Taken with the pointer already over the button, so any hover look is in both images
            // and only a pressed look can make them differ.
            const auto before = drawn (*button);

            // Created before the press so that it cannot miss it. Waiting for it proves that the
            // press arrived; without that, the checks for "nothing happened" would also pass on a
            // press that missed.
            editortest::PressWatcher presses (*button);
            ASSERT_TRUE (editortest::xdotool ({ "mousedown", "1" }));
            ASSERT_TRUE (editortest::pumpUntil ([&] { return presses.pressed(); }));
            // Held for more than three repeat periods.
            juce::MessageManager::getInstance()->runDispatchLoopUntil (350);
            const auto held = drawn (*button);
            EXPECT_EQ (button->getState(), juce::Button::buttonNormal);
            ASSERT_TRUE (editortest::xdotool ({ "mouseup", "1" }));
            ASSERT_TRUE (editortest::pumpUntil ([&] { return presses.released(); }));
            // Gives late messages and timers time to act before the checks that nothing changed.
            juce::MessageManager::getInstance()->runDispatchLoopUntil (150);

            EXPECT_EQ (f.engine().shiftSamples[0], shift);
            EXPECT_FALSE (f->mixChanged.load()) << "a remix";
            EXPECT_EQ (parameter->getValue(), value);
            EXPECT_EQ (watch.changes, 0);
            EXPECT_EQ (watch.gestures, 0);
            EXPECT_FALSE (button->getToggleState());
            EXPECT_FALSE (button->isTimerRunning());
            EXPECT_TRUE (sameImage (before, held)) << "drawn pressed";
        }

    // Lets go of the borrowed panel while both the window and the column still exist.
    window.clearContentComponent();
}
