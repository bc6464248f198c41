// The alert on a real desktop: the owner protocol with an owner that polls
// on a timer, real clicks on every button (a window deleting itself from
// inside its own button's click), answers that leave the window open, a
// close request from the system, the look-and-feel let go before it dies,
// and snapshots of the three alerts the system shows.
#include "LV_AlertWindow.h"

#include "real_mouse.h"
#include "snapshots.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
// The first operand has to be a juce::String, because two plain literals cannot be joined with +.
// The text carries its own line breaks, and TinyOwner hands it only to an alert of type 1.
const juce::String memoryDetail = juce::String ("The requested factorization will require up to ") + "3"
                                  + " GB of additional memory.\n\n"
                                  + "Sorvane works best with shorter sounds or fewer components. You can \n"
                                  + "go ahead, but keep in mind that Sorvane and your DAW might react slowly\n"
                                  + "or become unresponsive.\n";

// An owner as the editor and the standalone holder are: it owns the alert,
// keeps only a safe pointer to the window, polls the answer every 30 ms and
// deletes the window, if still there, before the alert.
class TinyOwner : private juce::Timer
{
public:
    // Builds the alert before the window, since the window shows the alert by reference and does
    // not own it. For type 1 the detail text is set before showing, so it is there from the first
    // paint.
    TinyOwner (const juce::String& title, const juce::String& message, int type, int width, int height)
    {
        alert = std::make_unique<AlertComponent> (message, type);
        if (type == 1)
            alert->setDetailText (memoryDetail);
        // The window can delete itself, so only a SafePointer to it is kept. That pointer turns
        // null by itself when the window goes.
        window = LV_AlertWindow::showCentred (title, *alert, width, height);
        // timerCallback returns at once while this is false, so it has to be set for any poll to
        // happen.
        pending = true;
        startTimer (30);
    }

    ~TinyOwner() override
    {
        // The order matters. With the timer stopped, no poll can touch members that are being torn
        // down.
        stopTimer();
        // The cast yields null once the window has gone, and deleting null does nothing, so this
        // line serves both an answered and an unanswered alert. The window goes before the alert
        // it displays.
        delete castToAlertWindow (window);
        alert.reset();
    }

    std::unique_ptr<AlertComponent> alert;
    juce::Component::SafePointer<juce::Component> window;
    bool pending = false;
    AlertAnswer answer = AlertAnswer::waiting;
    // Stays at 1 after an answer, because pending lets only one through. A higher count would mean
    // the same alert was reported twice.
    int answersSeen = 0;

private:
    // Runs on the message thread, so it moves only while a test pumps messages. It asks
    // pollAlertAnswer until the result is something other than waiting, then records that result
    // once.
    void timerCallback() override
    {
        if (! pending)
            return;
        const auto seen = pollAlertAnswer (window, *alert);
        if (seen == AlertAnswer::waiting)
            return;
        // Ends the polling although the timer keeps ticking. Without it the next tick would poll a
        // closed window, which reports dismissed, and a stored confirmed or declined would be
        // overwritten.
        pending = false;
        answer = seen;
        ++answersSeen;
    }
};

// Waits until the window exists, is showing and has a native peer, and returns what pumpUntil
// reports.
bool waitUntilShown (juce::Component::SafePointer<juce::Component>& window)
{
    return editortest::pumpUntil ([&] {
        // Looked up afresh on each pass, because the window may be deleted while messages are
        // pumped.
        auto* w = castToAlertWindow (window);
        return w != nullptr && w->isShowing() && w->getPeer() != nullptr;
    });
}
} // namespace

TEST (LV_AlertWindow, OwnerShowsItCentredOnTopAtItsSize)
{
    struct Case
    {
        const char* title;
        const char* message;
        int type, width, height;
    };
    const Case cases[] = {
        { "Error", "Could not open sound file.", 0, 360, 130 },
        { "Memory warning", "Memory warning.", 1, 500, 220 },
        { "Save", "Export sound before closing?", 2, 360, 130 },
    };
    // Each pass has its own TinyOwner, whose destructor removes the window before the next case
    // opens another.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.title);
        TinyOwner owner (c.title, c.message, c.type, c.width, c.height);
        ASSERT_TRUE (waitUntilShown (owner.window));
        auto* window = castToAlertWindow (owner.window);
        // An ASSERT leaves the test here, so the checks below never dereference a null window.
        ASSERT_NE (window, nullptr);
        EXPECT_EQ (window->getName(), c.title);
        EXPECT_TRUE (window->isOnDesktop());
        EXPECT_TRUE (window->isVisible());
        EXPECT_TRUE (window->isAlwaysOnTop());
        EXPECT_FALSE (window->isUsingNativeTitleBar());
        EXPECT_FALSE (window->isResizable());
        EXPECT_EQ (window->getCloseButton(), nullptr);
        EXPECT_EQ (window->getMinimiseButton(), nullptr);
        EXPECT_EQ (window->getContentComponent(), owner.alert.get());
        // The look-and-feel is a member of the window and the alert uses it while shown. It must
        // therefore be let go before the window dies, which the click test checks from the alert's
        // side.
        EXPECT_EQ (&window->getLookAndFeel(), &window->ownLookAndFeel);
        EXPECT_EQ (&owner.alert->getLookAndFeel(), &window->ownLookAndFeel);
        EXPECT_EQ (window->getWidth(), c.width);
        EXPECT_EQ (window->getHeight(), c.height);
        // The user area leaves out taskbars and docks, so centring is measured against the usable
        // part of the screen. The display pointer is dereferenced directly, so the test needs a
        // desktop with a primary display.
        const auto screen = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->userArea;
        // One pixel of slack allows for rounding when sizes are halved to whole pixels.
        EXPECT_LE (std::abs (window->getBounds().getCentreX() - screen.getCentreX()), 1);
        EXPECT_LE (std::abs (window->getBounds().getCentreY() - screen.getCentreY()), 1);

        // The owner keeps waiting while no answer is given.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
        // The 100 ms above leave room for about three polls at 30 ms, so a poll that mistook
        // silence for an answer would have cleared pending by now.
        EXPECT_TRUE (owner.pending);
        EXPECT_NE (castToAlertWindow (owner.window), nullptr);
    }
}

// With the real pointer in the Release build; under the sanitizers through
// each button's own click path (real_mouse.h says why).
TEST (LV_AlertWindow, EveryButtonClickedForRealReachesTheOwner)
{
    struct Case
    {
        const char* button;
        int type;
        // A pointer to member lets the table name a button before any alert exists. It is applied
        // to the alert of each case further down.
        LV_TextButton AlertComponent::*member;
        AlertAnswer answer;
        bool confirmed, dontExport;
    };
    // The same member carries a different text for each type: dismissButton reads OK for 0, No for
    // 1 and Cancel for 2, while confirmButton reads Yes for 1 and Export for 2.
    const Case cases[] = {
        { "OK", 0, &AlertComponent::dismissButton, AlertAnswer::dismissed, false, false },
        { "No", 1, &AlertComponent::dismissButton, AlertAnswer::dismissed, false, false },
        { "Yes", 1, &AlertComponent::confirmButton, AlertAnswer::confirmed, true, false },
        { "Cancel", 2, &AlertComponent::dismissButton, AlertAnswer::dismissed, false, false },
        { "Export", 2, &AlertComponent::confirmButton, AlertAnswer::confirmed, true, false },
        { "Don't export", 2, &AlertComponent::declineButton, AlertAnswer::declined, false, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.button);
        TinyOwner owner ("Alert", "Message.", c.type, c.type == 1 ? 500 : 360, c.type == 1 ? 220 : 130);
        ASSERT_TRUE (waitUntilShown (owner.window));
        auto& button = (*owner.alert).*c.member;
        // Ties the row to the button on screen, so that a relabelled or swapped button stops the
        // test before the click.
        ASSERT_EQ (button.getButtonText(), c.button);
        ASSERT_TRUE (editortest::pressButton (button));

        // Every answer ends with the window deleted: by the dismiss rule
        // inside the click, or by the owner's poll after a flag.
        EXPECT_TRUE (editortest::pumpUntil ([&] { return ! owner.pending; }));
        EXPECT_EQ (owner.answer, c.answer);
        EXPECT_EQ (owner.answersSeen, 1);
        EXPECT_EQ (castToAlertWindow (owner.window), nullptr);
        // The cast above would also give null for a live component of another type. The raw
        // pointer being null shows that the window was really destroyed.
        EXPECT_EQ (owner.window.getComponent(), nullptr);
        // The flags can still be read because the owner keeps the alert, and polling an answer
        // does not clear them. A dismissed alert leaves both false.
        EXPECT_EQ (owner.alert->confirmed, c.confirmed);
        EXPECT_EQ (owner.alert->dontExport, c.dontExport);

        // The alert outlives its window, detached from it and from its
        // look-and-feel.
        EXPECT_EQ (owner.alert->getParentComponent(), nullptr);
        // A component without a parent or a look-and-feel of its own falls back to JUCE's default
        // one, so this fails if the alert still pointed into the deleted window.
        EXPECT_EQ (&owner.alert->getLookAndFeel(), &juce::LookAndFeel::getDefaultLookAndFeel());
    }
}

// No TinyOwner here, so nothing polls between the clicks. That makes visible that the confirm and
// decline buttons only set flags and leave closing to whoever polls.
TEST (LV_AlertWindow, AnswerFlagsLeaveTheWindowOpenUntilTheOwnerCloses)
{
    AlertComponent alert ("Export sound before closing?", 2);
    juce::Component::SafePointer<juce::Component> window = LV_AlertWindow::showCentred ("Save", alert, 360, 130);
    ASSERT_TRUE (waitUntilShown (window));

    ASSERT_TRUE (editortest::pressButton (alert.confirmButton));
    ASSERT_TRUE (editortest::pumpUntil ([&] { return alert.confirmed; }));
    ASSERT_TRUE (editortest::pressButton (alert.declineButton));
    ASSERT_TRUE (editortest::pumpUntil ([&] { return alert.dontExport; }));
    // A second press must leave confirmed set rather than toggle it back.
    ASSERT_TRUE (editortest::pressButton (alert.confirmButton));
    // A fixed wait, because confirmed is already true and pumping until it is true would end at
    // once.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (150);
    EXPECT_TRUE (alert.confirmed);
    EXPECT_NE (castToAlertWindow (window), nullptr);

    // "Export" is polled first and closes the window.
    EXPECT_EQ (pollAlertAnswer (window, alert), AlertAnswer::confirmed);
    EXPECT_EQ (castToAlertWindow (window), nullptr);
    // The confirmed flag is still set, yet the answer is now dismissed: a missing window outweighs
    // the flags. A caller must therefore stop polling after the first answer.
    EXPECT_EQ (pollAlertAnswer (window, alert), AlertAnswer::dismissed);
}

TEST (LV_AlertWindow, CloseRequestFromTheSystemDeletesTheWindowOnly)
{
    AlertComponent alert ("Could not open sound file.", 0);
    juce::Component::SafePointer<juce::Component> window = LV_AlertWindow::showCentred ("Error", alert, 360, 130);
    ASSERT_TRUE (waitUntilShown (window));
    // Calls the handler directly in place of a close request from the desktop. The window is
    // deleted before the call returns, so the checks below need no message pumping.
    castToAlertWindow (window)->userTriedToCloseWindow();
    EXPECT_EQ (castToAlertWindow (window), nullptr);
    EXPECT_EQ (alert.getParentComponent(), nullptr);
    // Closing this way sets no confirmation, so it cannot be taken for a yes.
    EXPECT_FALSE (alert.confirmed);
    EXPECT_EQ (&alert.getLookAndFeel(), &juce::LookAndFeel::getDefaultLookAndFeel());
}

TEST (LV_AlertWindow, CastFindsOnlyLiveAlertWindows)
{
    juce::Component::SafePointer<juce::Component> empty;
    EXPECT_EQ (castToAlertWindow (empty), nullptr);

    juce::Component other;
    // This component is alive, so it is its type alone that makes the cast give null.
    juce::Component::SafePointer<juce::Component> notAWindow (&other);
    EXPECT_EQ (castToAlertWindow (notAWindow), nullptr);

    AlertComponent alert ("Message.", 0);
    auto* shown = LV_AlertWindow::showCentred ("Error", alert, 360, 130);
    // The same window is tracked through two pointer types, since the cast accepts a SafePointer
    // to either the window class or a plain component.
    juce::Component::SafePointer<LV_AlertWindow> typed (shown);
    juce::Component::SafePointer<juce::Component> plain (shown);
    EXPECT_EQ (castToAlertWindow (typed), shown);
    EXPECT_EQ (castToAlertWindow (plain), shown);
    // Deletes the window, which leaves the raw pointer dangling. From here on only the two safe
    // pointers may be used.
    shown->closeButtonPressed();
    EXPECT_EQ (castToAlertWindow (typed), nullptr);
    EXPECT_EQ (castToAlertWindow (plain), nullptr);
}

TEST (LV_AlertWindow, AlertReplacedWhileItsWindowIsOpenLeavesItEmpty)
{
    auto alert = std::make_unique<AlertComponent> ("Could not open sound file.", 0);
    juce::Component::SafePointer<juce::Component> window = LV_AlertWindow::showCentred ("Error", *alert, 360, 130);
    ASSERT_TRUE (waitUntilShown (window));
    // The new alert is built first, then the assignment destroys the old one, which detaches
    // itself from the window. The new alert is never handed to the window, so the content stays
    // null.
    alert = std::make_unique<AlertComponent> ("Could not open sound file.", 0);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
    auto* open = castToAlertWindow (window);
    ASSERT_NE (open, nullptr);
    EXPECT_EQ (open->getContentComponent(), nullptr);
    EXPECT_TRUE (open->isShowing());
    // With no owner in this test, the window has to be closed here. It also shows that closing
    // works without any content.
    open->closeButtonPressed();
    EXPECT_EQ (castToAlertWindow (window), nullptr);
}

TEST (LV_AlertWindow, OwnerGoneBeforeAnAnswerTakesItsWindow)
{
    // Declared outside the block so that it outlives the owner and can tell whether the window
    // went with it.
    juce::Component::SafePointer<juce::Component> window;
    {
        TinyOwner owner ("Memory warning", "Memory warning.", 1, 500, 220);
        ASSERT_TRUE (waitUntilShown (owner.window));
        window = owner.window;
    }
    // No messages are pumped after the block, so the deletion must have happened inside the
    // owner's destructor.
    EXPECT_EQ (window.getComponent(), nullptr);
}

TEST (LV_AlertWindow, SnapshotsOfTheThreeAlerts)
{
    struct Case
    {
        const char* snapshot;
        const char* title;
        const char* message;
        int type, width, height;
    };
    const Case cases[] = {
        { "alert-error", "Error", "Could not open sound file.", 0, 360, 130 },
        { "alert-memory-warning", "Memory warning", "Memory warning.", 1, 500, 220 },
        { "alert-save", "Save", "Export sound before closing?", 2, 360, 130 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.title);
        TinyOwner owner (c.title, c.message, c.type, c.width, c.height);
        ASSERT_TRUE (waitUntilShown (owner.window));
        auto* window = castToAlertWindow (owner.window);
        const auto image = editortest::writeSnapshot (*window, c.snapshot);

        // The dark panel covers the whole window, title strip included; the
        // blue background never shows. The buttons are light grey.
        EXPECT_EQ (editortest::pixel (image, 2, 2), juce::Colour (0xff242424));
        // Samples near the corner opposite the first check; at 360 by 130 this is the pixel (357,
        // 127).
        EXPECT_EQ (editortest::pixel (image, c.width - 3, c.height - 3), juce::Colour (0xff242424));
        // Close to the top right corner a lighter grey is expected than the panel's; at a width of
        // 360 this is the pixel (345, 15).
        EXPECT_EQ (editortest::pixel (image, c.width - 15, 15), juce::Colour (0xff4f4f4f));
        // The button's bounds are relative to the alert, while the image covers the whole window.
        // Adding the alert's position converts them.
        const auto button = owner.alert->dismissButton.getBounds()
                                .translated (owner.alert->getX(), owner.alert->getY());
        EXPECT_TRUE (editortest::coloursMatch (editortest::pixel (image, button.getX() + 3, button.getCentreY()),
                                               juce::Colour (0xffd3d3d3)));
        // Checking each third pixel both ways keeps this quick: 360 by 130 gives 120 times 44, or
        // 5280 samples. The ASSERT stops at the first blue one instead of reporting thousands.
        for (int y = 0; y < image.getHeight(); y += 3)
            for (int x = 0; x < image.getWidth(); x += 3)
                ASSERT_NE (editortest::pixel (image, x, y), juce::Colour (0xff0000ff)) << x << ", " << y;
    }
}
