// The beats box on a real desktop: a single click opens its text editor at
// once, so the next click lands in the editor; what is typed there is read
// as a number and clamped, and text without a number leaves the value as it
// was; a dragged click opens no editor and puts the
// pointer back.
#include "NumberBox.h"

#include "real_mouse.h"
#include "snapshots.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
// A window holding one beats box, set up as the transport panel sets it up.
struct BeatsBoxWindow
{
    BeatsBoxWindow()
    {
        box.minValue = 1.0f;
        box.maxValue = 256.0f;
        box.defaultValue = 8.0f;
        box.step = 1.0f;
        box.setFont (juce::Font (11.0f));
        box.setEditable (true, false, false);
        box.setValue (8.0f, juce::dontSendNotification);
        box.setColour (juce::Label::backgroundColourId, juce::Colours::black);
        box.setColour (juce::Label::textColourId, juce::Colours::white);
        content.setSize (200, 120);
        box.setBounds (80, 50, 40, 20);
        content.addAndMakeVisible (box);
        window.setUsingNativeTitleBar (false);
        window.setContentNonOwned (&content, true);
        window.addToDesktop();
        window.centreWithSize (window.getWidth(), window.getHeight());
        window.setVisible (true);
        window.toFront (true);
        editortest::pumpUntil ([this] { return window.isShowing() && window.getPeer() != nullptr; });
        juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
    }

    ~BeatsBoxWindow() { box.hideEditor (true); }

    juce::Point<int> boxCentreOnScreen() { return box.localPointToGlobal (box.getLocalBounds().getCentre()); }

    juce::DocumentWindow window { "beats box", juce::Colours::darkgrey, 0 };
    juce::Component content;
    NumberBox<float> box;
};
} // namespace

TEST (NumberBoxWindow, SingleClickOpensTheEditorWhichTakesTheNextClick)
{
    if (! editortest::kRealInputIsReliable)
        GTEST_SKIP() << "real clicks and typing run in the Release build (see real_mouse.h)";
    // The box opens its editor itself, whatever the label's own
    // single-click setting says.
    for (const bool editableOnSingleClick : { true, false })
    {
        SCOPED_TRACE (editableOnSingleClick ? "label editable on a single click" : "label not editable");
        BeatsBoxWindow f;
        f.box.setEditable (editableOnSingleClick, false, false);
        const auto centre = f.boxCentreOnScreen();
        ASSERT_TRUE (editortest::click (f.box));
        ASSERT_TRUE (editortest::pumpUntil ([&] { return f.box.isBeingEdited(); }));
        auto* editor = f.box.getCurrentTextEditor();
        ASSERT_NE (editor, nullptr);
        EXPECT_TRUE (editor->isShowing());
        EXPECT_EQ (juce::Desktop::getInstance().findComponentAt (centre), editor);
        editortest::writeSnapshot (f.window, "number-box-editing");

        // A second click stays inside the editor: the box neither closes
        // nor reopens it, and the value is unchanged.
        ASSERT_TRUE (editortest::click (*editor));
        juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
        EXPECT_EQ (f.box.getCurrentTextEditor(), editor);
        EXPECT_EQ (f.box.value, 8.0f);
    }
}

TEST (NumberBoxWindow, TypedTextIsClampedOrLeavesThePreviousValue)
{
    if (! editortest::kRealInputIsReliable)
        GTEST_SKIP() << "real clicks and typing run in the Release build (see real_mouse.h)";
    struct Case
    {
        const char* typed;
        float expected;
        const char* shown;
    };
    const Case cases[] = {
        { "300", 256.0f, "256" }, { "12.5", 12.5f, "12.5" }, { "12abc", 12.0f, "12" }, { "1e999", 256.0f, "256" },
        { "abc", 37.0f, "37" },   { "nan", 37.0f, "37" },    { "0x10", 37.0f, "37" },  { "1,5", 37.0f, "37" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.typed);
        BeatsBoxWindow f;
        f.box.setValue (37.0f, juce::dontSendNotification);
        ASSERT_TRUE (editortest::click (f.box));
        ASSERT_TRUE (editortest::pumpUntil ([&] { return f.box.isBeingEdited(); }));
        ASSERT_TRUE (editortest::pumpUntil ([&] { return f.box.getCurrentTextEditor()->hasKeyboardFocus (false); }));
        ASSERT_TRUE (editortest::typeAndReturn (c.typed));
        EXPECT_TRUE (editortest::pumpUntil ([&] { return ! f.box.isBeingEdited(); }));
        EXPECT_TRUE (std::isfinite (f.box.value));
        EXPECT_EQ (f.box.value, c.expected);
        EXPECT_EQ (f.box.getText(), c.shown);
    }
}

TEST (NumberBoxWindow, DraggedClickOpensNoEditorAndReturnsThePointer)
{
    BeatsBoxWindow f;
    juce::Point<int> press;
    ASSERT_TRUE (editortest::drag (f.box, 0, 3, press));
    EXPECT_TRUE (editortest::pumpUntil ([&] { return f.box.value == 5.0f && ! f.box.dragged; })) << f.box.value;
    EXPECT_TRUE (editortest::pumpUntil ([&] { return juce::Desktop::getMousePosition() == press; }))
        << juce::Desktop::getMousePosition().toString();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
    EXPECT_FALSE (f.box.isBeingEdited());
}
