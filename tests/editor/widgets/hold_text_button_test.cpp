// HoldTextButton: the click contracts the strips and the transport rely on.
// Exact counts come from calling the repeat tick directly (with a repeat
// period too long for the real timer to fire); one test holds the button
// for 350 ms on the real timer and checks the counts and their order.
#include "HoldTextButton.h"
#include "LumivexLookAndFeel.h"
#include "mouse_events.h"
#include "snapshots.h"
#include "widget_test_helpers.h"

#include <gtest/gtest.h>

using editortest::coloursMatch;
using editortest::pixel;

namespace
{
// Records every click as the toggle state the listeners saw, and checks
// JUCE's order: clicked() runs before the listeners and onClick.
struct ClickLog : juce::Button::Listener
{
    explicit ClickLog (juce::Button& b) : button (b)
    {
        button.addListener (this);
        button.onClick = [this] { ++onClicks; };
    }
    ~ClickLog() override { button.removeListener (this); }

    void buttonClicked (juce::Button*) override { toggles.push_back (button.getToggleState()); }

    int clicks() const { return (int) toggles.size(); }

    juce::Button& button;
    std::vector<bool> toggles;
    int onClicks = 0;
};

void press (HoldTextButton& b) { b.mouseDown (editortest::mouseEvent (b, 5.0f, 5.0f)); }
void release (HoldTextButton& b) { b.mouseUp (editortest::mouseEvent (b, 5.0f, 5.0f)); }

// Lets every click posted so far arrive: posted messages are delivered in
// order, so once a marker posted now has run, they all have.
void settle()
{
    bool markerRan = false;
    juce::MessageManager::callAsync ([&markerRan] { markerRan = true; });
    ASSERT_TRUE (widgettest::pumpUntil ([&] { return markerRan; }));
}

bool idle (const HoldTextButton& b)
{
    return ! b.getToggleState() && ! b.isTimerRunning() && b.getClickingTogglesState()
           && b.getState() == juce::Button::buttonNormal;
}
} // namespace

TEST (HoldTextButton, StartsIdleWithTheDefaultsOwnersRelyOn)
{
    HoldTextButton button ("<");
    EXPECT_EQ (button.repeatIntervalMs, 100);
    EXPECT_TRUE (button.holdEnabled);
    EXPECT_EQ (button.cornerSize, 0);
    EXPECT_TRUE (button.getTriggeredOnMouseDown());
    EXPECT_TRUE (idle (button));
}

TEST (HoldTextButton, HeldItClicksOnPressOnEachRepeatAndOnRelease)
{
    HoldTextButton button ("<");
    button.setSize (20, 20);
    button.repeatIntervalMs = 60 * 1000; // the real timer stays out of the way
    ClickLog log (button);

    press (button);
    EXPECT_EQ (log.toggles, (std::vector<bool> { true }));
    EXPECT_TRUE (button.isTimerRunning());
    EXPECT_EQ (button.getTimerInterval(), 60 * 1000);
    EXPECT_FALSE (button.getClickingTogglesState());
    EXPECT_EQ (button.getState(), juce::Button::buttonDown);

    // Each tick posts one click, delivered later, as a plain click: the
    // toggle stays on.
    for (int tick = 1; tick <= 3; ++tick)
    {
        button.timerCallback();
        EXPECT_EQ (log.clicks(), tick); // not yet delivered
        ASSERT_TRUE (widgettest::pumpUntil ([&] { return log.clicks() == tick + 1; }));
        EXPECT_TRUE (button.getToggleState());
        EXPECT_TRUE (button.isTimerRunning());
    }

    release (button);
    settle();
    EXPECT_EQ (log.toggles, (std::vector<bool> { true, true, true, true, false }));
    EXPECT_EQ (log.onClicks, 5);
    EXPECT_TRUE (idle (button));

    // The next hold behaves the same: toggling was restored.
    press (button);
    button.timerCallback();
    ASSERT_TRUE (widgettest::pumpUntil ([&] { return log.clicks() == 7; }));
    release (button);
    settle();
    EXPECT_EQ (log.clicks(), 8);
    EXPECT_FALSE (log.toggles.back());
    EXPECT_TRUE (idle (button));
}

TEST (HoldTextButton, WithoutHoldEachPressClicksOnceAndTheReleaseIsSilent)
{
    HoldTextButton button (">");
    button.setSize (20, 20);
    button.holdEnabled = false;
    ClickLog log (button);
    int stateChanges = 0;
    button.onStateChange = [&] { ++stateChanges; };

    for (int n = 1; n <= 3; ++n)
    {
        SCOPED_TRACE (n);
        press (button);
        EXPECT_EQ (log.clicks(), n);
        EXPECT_TRUE (log.toggles.back());
        EXPECT_FALSE (button.isTimerRunning());

        const int changesBeforeRelease = stateChanges;
        release (button);
        settle();
        EXPECT_EQ (log.clicks(), n);
        EXPECT_FALSE (button.getToggleState());
        EXPECT_FALSE (button.isTimerRunning());
        // Only the button-state change (down to normal) is reported; the
        // toggle goes off without a notification.
        EXPECT_EQ (stateChanges, changesBeforeRelease + 1);
    }
    EXPECT_EQ (log.onClicks, 3);
}

TEST (HoldTextButton, ARepeatArrivingAfterTheReleaseIsDropped)
{
    // The tick posts its click just before the release is handled: the click
    // arrives with toggling already restored and must not switch the button
    // on again and start a hold nobody holds.
    HoldTextButton button ("<");
    button.setSize (20, 20);
    button.repeatIntervalMs = 60 * 1000;
    ClickLog log (button);

    press (button);
    button.timerCallback();
    release (button);
    settle();
    EXPECT_EQ (log.toggles, (std::vector<bool> { true, false }));
    EXPECT_TRUE (idle (button));

    // Released and pressed again before the old repeat arrives: the new
    // hold gets only its own press click.
    press (button);
    button.timerCallback();
    release (button);
    press (button);
    settle();
    EXPECT_EQ (log.toggles, (std::vector<bool> { true, false, true, false, true }));
    EXPECT_TRUE (button.isTimerRunning());
    release (button);
    settle();
    EXPECT_TRUE (idle (button));

    // The owner switches holding off mid-hold and stops the repeat timer, as
    // the editor does when a grid is set: a repeat already posted stays away.
    press (button);
    button.timerCallback();
    button.holdEnabled = false;
    button.stopTimer();
    button.setState (juce::Button::buttonNormal);
    settle();
    EXPECT_EQ (log.clicks(), 7); // six before, and this press
    EXPECT_TRUE (log.toggles.back());
}

// Disabled (a locked strip), the button takes no press, in either mode. One
// disabled while it is held ends the hold at the release without a last
// click; enabled again, it works as before.
TEST (HoldTextButton, DisabledItTakesNoPressAndAHoldEndsWithoutALastClick)
{
    HoldTextButton button ("<");
    button.setSize (20, 20);
    button.repeatIntervalMs = 60 * 1000;
    ClickLog log (button);

    button.setEnabled (false);
    for (const bool hold : { false, true })
    {
        SCOPED_TRACE (hold ? "hold" : "no hold");
        button.holdEnabled = hold;
        press (button);
        EXPECT_EQ (button.getState(), juce::Button::buttonNormal);
        EXPECT_FALSE (button.getToggleState());
        release (button);
        settle();
        EXPECT_EQ (log.clicks(), 0);
        EXPECT_TRUE (idle (button));
    }

    for (const bool hold : { false, true })
    {
        SCOPED_TRACE (hold ? "disabled while held" : "disabled while pressed");
        button.setEnabled (true);
        button.holdEnabled = hold;
        const int before = log.clicks();
        press (button);
        if (hold)
            button.timerCallback();
        settle();
        button.setEnabled (false);
        release (button);
        settle();
        EXPECT_EQ (log.clicks(), before + (hold ? 2 : 1)); // the press (and the repeat), no last click
        EXPECT_TRUE (idle (button));
    }

    button.setEnabled (true);
    button.holdEnabled = true;
    const int before = log.clicks();
    press (button);
    release (button);
    settle();
    EXPECT_EQ (log.clicks(), before + 2);
    EXPECT_TRUE (idle (button));
}

TEST (HoldTextButton, HeldForThreeHundredFiftyMillisecondsOnTheRealTimer)
{
    widgettest::TimerThreadKeepAwake keepAwake;
    HoldTextButton button ("<");
    button.setSize (20, 20);
    ClickLog log (button);
    std::vector<double> clickTimes;
    button.onClick = [&] { clickTimes.push_back (juce::Time::getMillisecondCounterHiRes()); };
    settle(); // the keep-awake timer is running before the press

    // Held for 350 ms, or on a machine so busy that no tick has come by then,
    // until the first repeat has arrived.
    const auto pressedAt = juce::Time::getMillisecondCounterHiRes();
    press (button);
    widgettest::pumpUntil ([&] {
        return juce::Time::getMillisecondCounterHiRes() - pressedAt >= 350.0 && log.clicks() >= 2;
    }, 10000);
    const auto heldFor = juce::Time::getMillisecondCounterHiRes() - pressedAt;
    release (button);
    settle();

    // One click at the press, a repeat for each period that ended while
    // held (three for 350 ms; late ticks only make fewer), one at the
    // release with the toggle off.
    const int repeats = log.clicks() - 2;
    EXPECT_GE (repeats, 1);
    EXPECT_LE (repeats, (int) ((heldFor + 15.0) / 100.0));
    if (heldFor < 395.0)
        EXPECT_LE (repeats, 3);
    ASSERT_GE (log.clicks(), 2);
    EXPECT_TRUE (log.toggles.front());
    EXPECT_FALSE (log.toggles.back());
    for (size_t i = 1; i + 1 < log.toggles.size(); ++i)
        EXPECT_TRUE (log.toggles[i]) << "repeat " << i;

    // Repeat k comes at about k periods after the press, never much sooner
    // (JUCE keeps a timer on its schedule, so late ticks do not add up).
    for (size_t k = 1; k + 1 < clickTimes.size(); ++k)
        EXPECT_GE (clickTimes[k] - pressedAt, 100.0 * (double) k - 15.0) << "repeat " << k;
    EXPECT_TRUE (idle (button));
}

TEST (HoldTextButton, PaintsItsStateColourWithWholePixelCorners)
{
    LumivexLookAndFeel lnf;
    const juce::Colour off (0xff3b3b3b), on (0xffe0ac23);
    struct Case { const char* name; bool held; bool enabled; int corner; juce::Colour centre; bool cornerFilled; };
    const Case cases[] = {
        { "hold-text-button-normal", false, true, 0, off, true },
        { "hold-text-button-held", true, true, 0, on.contrasting (0.2f), true },
        { "hold-text-button-rounded", false, true, 6, off, false },
        { "hold-text-button-disabled", false, false, 0, off.withAlpha ((juce::uint8) 0x80), true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        HoldTextButton button ("<");
        button.setLookAndFeel (&lnf);
        button.setColour (juce::TextButton::buttonColourId, off);
        button.setColour (juce::TextButton::buttonOnColourId, on);
        button.setColour (juce::TextButton::textColourOffId, juce::Colours::white);
        button.setColour (juce::TextButton::textColourOnId, juce::Colours::black);
        button.repeatIntervalMs = 60 * 1000;
        button.cornerSize = c.corner;
        button.setSize (24, 20);
        button.setEnabled (c.enabled);
        if (c.held)
            press (button);

        const auto image = editortest::writeSnapshot (button, c.name);
        EXPECT_TRUE (coloursMatch (pixel (image, 3, 10), c.centre));
        EXPECT_EQ (coloursMatch (pixel (image, 0, 0), c.centre), c.cornerFilled);
        if (c.held)
            release (button);
        button.setLookAndFeel (nullptr);
    }
}
