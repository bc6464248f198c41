// The alert's content: its three layouts, texts and button styles, the
// answer flags its buttons set, the close request of its first button, the
// detail text and the warning icon.
#include "AlertComponent.h"
#include "LumivexLookAndFeel.h"

#include "snapshots.h"

#include <gtest/gtest.h>

namespace
{
// A document window that is never put on the desktop and only counts the
// close requests it receives.
struct CountingWindow : juce::DocumentWindow
{
    // The 0 asks for no title bar buttons, and the false keeps the constructor from creating a
    // native window.
    CountingWindow() : juce::DocumentWindow ("counting", juce::Colours::black, 0, false) {}
    void closeButtonPressed() override { ++closeRequests; }
    int closeRequests = 0;
};

// Clicks the button through its own click path and waits for the click.
void click (juce::Button& button)
{
    // Held by reference in the wrapper below, so the wrapper must be gone from the button before
    // this function returns.
    bool clicked = false;
    const auto previous = button.onClick;
    // The wrapper records the click and then runs the handler the button already had, so the
    // behaviour under test still takes place. The null check matters because calling an empty
    // std::function throws.
    button.onClick = [&] {
        clicked = true;
        if (previous)
            previous();
    };
    // triggerClick only posts a message. The click arrives once the message loop runs, which is
    // why the loop below has to dispatch.
    button.triggerClick();
    // A click that never arrives ends the wait after 5 seconds instead of hanging the test run.
    const auto deadline = juce::Time::getMillisecondCounter() + 5000;
    while (! clicked && juce::Time::getMillisecondCounter() < deadline)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    // Restored before the assertion, because a failing ASSERT_TRUE returns at once and would leave
    // the button with a handler that refers to dead locals.
    button.onClick = previous;
    ASSERT_TRUE (clicked);
}

// The alert in a window that only counts close requests.
struct HeldAlert
{
    // The window is declared first, so both members exist when the body links them.
    HeldAlert (int type) : alert ("Message.", type)
    {
        // Non-owned, since the alert is a member and must not be deleted by the window. The false
        // stops the window from resizing itself to fit its content.
        window.setContentNonOwned (&alert, false);
        window.setSize (360, 130);
    }
    // Members are destroyed in reverse order, the alert before the window, so the link between
    // them is cut while both are still alive.
    ~HeldAlert() { window.clearContentComponent(); }

    CountingWindow window;
    AlertComponent alert;
};
} // namespace

// The buttons and labels are members and exist for every type, so a child counts as shown only
// when its parent is the alert itself.
TEST (AlertComponent, ChildrenAndTextsByType)
{
    struct Case
    {
        int type;
        const char* dismiss;
        const char* confirm;   // nullptr: not shown
        bool decline;
        // The detail and question labels appear together, in type 1, so one flag covers both.
        bool detailAndQuestion;
    };
    const Case cases[] = {
        { 0, "OK", nullptr, false, false },
        { 1, "No", "Yes", false, true },
        { 2, "Cancel", "Export", true, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.type);
        AlertComponent alert ("Could not open sound file.", c.type);
        EXPECT_EQ (alert.alertType, c.type);
        EXPECT_FALSE (alert.confirmed);
        EXPECT_FALSE (alert.dontExport);
        EXPECT_EQ (alert.messageLabel.getParentComponent(), &alert);
        EXPECT_EQ (alert.messageLabel.getText(), "Could not open sound file.");
        EXPECT_EQ (alert.dismissButton.getParentComponent(), &alert);
        EXPECT_EQ (alert.dismissButton.getButtonText(), c.dismiss);
        // Comparing two booleans checks absence as well as presence: in the type 0 row confirm is
        // null, so the button must not have been added.
        EXPECT_EQ (alert.confirmButton.getParentComponent() == &alert, c.confirm != nullptr);
        // The text is compared only for a button that is shown, which keeps the null of the type 0
        // row out of the comparison.
        if (c.confirm != nullptr)
            EXPECT_EQ (alert.confirmButton.getButtonText(), c.confirm);
        EXPECT_EQ (alert.declineButton.getParentComponent() == &alert, c.decline);
        if (c.decline)
            EXPECT_EQ (alert.declineButton.getButtonText(), "Don't export");
        EXPECT_EQ (alert.detailLabel.getParentComponent() == &alert, c.detailAndQuestion);
        EXPECT_EQ (alert.questionLabel.getParentComponent() == &alert, c.detailAndQuestion);
        // A JUCE component starts out invisible, so a child that was added but not made visible
        // would pass the parent checks above and fail here.
        for (auto* child : alert.getChildren())
            EXPECT_TRUE (child->isVisible());
    }
}

// Type 2 is built first because it shows all three buttons, then type 1 because it is the one that
// adds the detail and question labels.
TEST (AlertComponent, ButtonsAndLabelsAreStyled)
{
    AlertComponent alert ("Export sound before closing?", 2);
    for (auto* button : { &alert.dismissButton, &alert.confirmButton, &alert.declineButton })
    {
        SCOPED_TRACE (button->getButtonText());
        EXPECT_EQ (button->findColour (juce::TextButton::buttonColourId), juce::Colour (0xffd3d3d3));
        EXPECT_EQ (button->findColour (juce::TextButton::textColourOffId), juce::Colour (0xff000000));
        EXPECT_EQ (button->cornerSize, 6.0f);
        EXPECT_FALSE (button->getClickingTogglesState());
    }
    AlertComponent question ("Memory warning.", 1);
    EXPECT_EQ (question.questionLabel.getText(), "Do you wish to proceed?");
    EXPECT_EQ (question.detailLabel.getFont().getHeight(), 12.0f);
    EXPECT_EQ (question.questionLabel.getFont().getHeight(), 12.0f);
    EXPECT_FALSE (question.detailLabel.getFont().isBold());
    // testFlags asks only whether the left flag is set, so the vertical placement of the text is
    // not fixed here.
    for (auto* label : { &question.messageLabel, &question.detailLabel, &question.questionLabel })
        EXPECT_TRUE (label->getJustificationType().testFlags (juce::Justification::left));
}

// The numbers follow from the size. At 360 x 130 the message is 360 - 35 = 325 wide and the
// buttons sit at y = 130 - 50 = 80. The single button of type 0 starts at 360 / 2 - 25 = 155, and
// the pair of type 1 at 180 - 60 = 120 and 180 + 10 = 190. Type 2 counts two buttons from the
// right edge, 360 - 160 = 200 and 360 - 90 = 270, and keeps the third at x = 30.
TEST (AlertComponent, LayoutByTypeAndSize)
{
    using R = juce::Rectangle<int>;
    // An empty rectangle marks a child the type does not show. Its bounds are then skipped below,
    // whatever the layout may have given it.
    const R none;
    struct Case
    {
        int type, width, height;
        R message, detail, question, dismiss, confirm, decline;
    };
    const Case cases[] = {
        // The sizes the owners give their windows.
        { 0, 360, 130, { 80, 10, 325, 20 }, none, none, { 155, 80, 50, 20 }, none, none },
        { 1, 360, 130, { 80, 10, 325, 20 }, { 80, 40, 325, 100 }, { 80, 115, 325, 20 }, { 120, 80, 50, 20 },
          { 190, 80, 50, 20 }, none },
        { 2, 360, 130, { 80, 10, 325, 20 }, none, none, { 200, 80, 60, 20 }, { 270, 80, 60, 20 },
          { 30, 80, 60, 20 } },
        { 0, 500, 220, { 80, 10, 465, 20 }, none, none, { 225, 170, 50, 20 }, none, none },
        { 1, 500, 220, { 80, 10, 465, 20 }, { 80, 40, 465, 100 }, { 80, 115, 465, 20 }, { 190, 170, 50, 20 },
          { 260, 170, 50, 20 }, none },
        { 2, 500, 220, { 80, 10, 465, 20 }, none, none, { 340, 170, 60, 20 }, { 410, 170, 60, 20 },
          { 30, 170, 60, 20 } },
        // An odd width halves downwards.
        { 0, 361, 130, { 80, 10, 326, 20 }, none, none, { 155, 80, 50, 20 }, none, none },
        { 1, 361, 130, { 80, 10, 326, 20 }, { 80, 40, 326, 100 }, { 80, 115, 326, 20 }, { 120, 80, 50, 20 },
          { 190, 80, 50, 20 }, none },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String ("type ") + juce::String (c.type) + " at " + juce::String (c.width) + "x"
                      + juce::String (c.height));
        AlertComponent alert ("Message.", c.type);
        // Changing the size runs resized() before setSize returns, so the bounds can be read
        // straight away.
        alert.setSize (c.width, c.height);
        EXPECT_EQ (alert.messageLabel.getBounds(), c.message);
        EXPECT_EQ (alert.dismissButton.getBounds(), c.dismiss);
        if (! c.detail.isEmpty())
            EXPECT_EQ (alert.detailLabel.getBounds(), c.detail);
        if (! c.question.isEmpty())
            EXPECT_EQ (alert.questionLabel.getBounds(), c.question);
        if (! c.confirm.isEmpty())
            EXPECT_EQ (alert.confirmButton.getBounds(), c.confirm);
        if (! c.decline.isEmpty())
            EXPECT_EQ (alert.declineButton.getBounds(), c.decline);
    }
}

TEST (AlertComponent, ButtonsSetFlagsOrAskTheWindowToClose)
{
    struct Case
    {
        const char* what;
        int type;
        // A pointer to member lets each row name its button before any alert exists. It is applied
        // to the fresh alert of that row.
        LV_TextButton AlertComponent::*button;
        bool confirmed, dontExport;
        int closeRequests;
    };
    const Case cases[] = {
        { "OK", 0, &AlertComponent::dismissButton, false, false, 1 },
        { "No", 1, &AlertComponent::dismissButton, false, false, 1 },
        { "Yes", 1, &AlertComponent::confirmButton, true, false, 0 },
        { "Cancel", 2, &AlertComponent::dismissButton, false, false, 1 },
        { "Export", 2, &AlertComponent::confirmButton, true, false, 0 },
        { "Don't export", 2, &AlertComponent::declineButton, false, true, 0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        HeldAlert held (c.type);
        auto& button = held.alert.*c.button;
        // Confirms that the row picked the button it describes before the click, so a mix-up in
        // the table cannot pass as a result.
        ASSERT_EQ (button.getButtonText(), c.what);
        click (button);
        EXPECT_EQ (held.alert.confirmed, c.confirmed);
        EXPECT_EQ (held.alert.dontExport, c.dontExport);
        // Read after the first click only, because a second click on the dismiss button may ask
        // the window again.
        EXPECT_EQ (held.window.closeRequests, c.closeRequests);

        // The flags only ever go from false to true.
        click (button);
        // A handler that flipped its flag instead of setting it would be back at false by now.
        EXPECT_EQ (held.alert.confirmed, c.confirmed);
        EXPECT_EQ (held.alert.dontExport, c.dontExport);
    }

    // Both answers of the export prompt may be given; each keeps its flag.
    HeldAlert prompt (2);
    click (prompt.alert.confirmButton);
    click (prompt.alert.declineButton);
    EXPECT_TRUE (prompt.alert.confirmed);
    EXPECT_TRUE (prompt.alert.dontExport);
    EXPECT_EQ (prompt.window.closeRequests, 0);
}

// The topmost ancestor here is a plain component, so there is no document window to ask. The click
// must leave the alert where it is and set no flag.
TEST (AlertComponent, DismissOutsideAnyWindowDoesNothing)
{
    AlertComponent alert ("Message.", 0);
    // Declared after the alert and so destroyed before it. A JUCE component lets go of its
    // children without deleting them, so this order is fine.
    juce::Component parent;
    parent.addAndMakeVisible (alert);
    click (alert.dismissButton);
    EXPECT_EQ (alert.getParentComponent(), &parent);
    EXPECT_FALSE (alert.confirmed);
}

TEST (AlertComponent, DetailLabelShowsTheMessageUntilReplaced)
{
    AlertComponent alert ("Memory warning.", 1);
    EXPECT_EQ (alert.detailLabel.getText(), "Memory warning.");
    int changes = 0;
    alert.detailLabel.onTextChange = [&] { ++changes; };
    // The trailing newline is part of the check: the label has to keep the text exactly as given.
    alert.setDetailText ("The requested factorization will require up to 3 GB of additional memory.\n");
    EXPECT_EQ (alert.detailLabel.getText(), "The requested factorization will require up to 3 GB of additional memory.\n");
    // A Label that is told to notify calls onTextChange from within setText, so a count of zero
    // shows that the detail text was set silently.
    EXPECT_EQ (changes, 0);
    EXPECT_EQ (alert.messageLabel.getText(), "Memory warning.");
}

TEST (AlertComponent, WarningIconSitsLeftInItsBoxOrIsLeftOut)
{
    LumivexLookAndFeel lookAndFeel;
    AlertComponent alert ("Could not open sound file.", 0);
    // Components do not own their look-and-feel. It is declared before the alert to outlive it,
    // and is taken off again at the end of the test.
    alert.setLookAndFeel (&lookAndFeel);
    alert.setSize (358, 103);
    ASSERT_TRUE (alert.warningImage.isValid());
    EXPECT_EQ (alert.warningImage.getWidth(), 538);
    EXPECT_EQ (alert.warningImage.getHeight(), 538);

    // The icon is square: 40 x 40 at (30, 0). Nothing else is painted there
    // and there is no background.
    auto bounds = [] (const juce::Image& image) {
        // The limits start inside out, so the first inked pixel sets all four. If right is still
        // -1 after the scan, nothing was painted.
        int left = image.getWidth(), top = image.getHeight(), right = -1, bottom = -1;
        // Only the top left 80 x 50 pixels are scanned. The message label begins at x = 80, so its
        // text is never taken for the icon.
        for (int y = 0; y < 50; ++y)
            for (int x = 0; x < 80; ++x)
                if (image.getPixelAt (x, y).getAlpha() > 0)
                {
                    left = juce::jmin (left, x);
                    right = juce::jmax (right, x);
                    top = juce::jmin (top, y);
                    bottom = juce::jmax (bottom, y);
                }
        // The limits found are inclusive while a rectangle's right and bottom are exclusive, hence
        // the + 1: ink from column 30 to 69 gives a width of 40.
        return right < 0 ? juce::Rectangle<int>() : juce::Rectangle<int>::leftTopRightBottom (left, top, right + 1, bottom + 1);
    };
    const auto withIcon = editortest::render (alert);
    const auto ink = bounds (withIcon);
    EXPECT_FALSE (ink.isEmpty());
    EXPECT_TRUE (juce::Rectangle<int> (30, 0, 40, 40).contains (ink)) << ink.toString();
    // Leaves room for transparent margins in the picture, yet fails an icon drawn much smaller
    // than its 40 pixel box.
    EXPECT_GE (ink.getWidth(), 30) << ink.toString();
    EXPECT_EQ (editortest::pixel (withIcon, 5, 90).getAlpha(), 0);

    // A default-constructed image is invalid. Painting with it must leave the icon's box empty.
    alert.warningImage = juce::Image();
    EXPECT_TRUE (bounds (editortest::render (alert)).isEmpty());
    alert.setLookAndFeel (nullptr);
}
