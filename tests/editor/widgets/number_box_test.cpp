// The beats box of the transport panel: drag arithmetic on the 0.01 grid,
// typed text, values that are not finite numbers, reset and display.
#include "NumberBox.h"

#include "mouse_events.h"
#include "snapshots.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
// Set up as the transport panel sets up its beats box.
struct BeatsBox
{
    // The limits are set before the value because setValue clamps against them. The callback
    // captures this, so a BeatsBox has to stay where it was built and must not be copied or moved.
    BeatsBox()
    {
        box.minValue = 1.0f;
        box.maxValue = 256.0f;
        box.defaultValue = 8.0f;
        box.step = 1.0f;
        box.setFont (juce::Font (11.0f));
        box.setEditable (true, false, false);
        box.setValue (8.0f, juce::dontSendNotification);
        box.setSize (40, 20);
        box.onTextChange = [this] { ++textChanges; };
    }

    // A press at y = from, then one drag event for each y in path.
    void drag (int from, std::initializer_list<int> path)
    {
        // The drag events that follow repeat this press position as their starting point, so the
        // distance travelled can be worked out from each of them.
        box.mouseDown (editortest::mouseEvent (box, 10.0f, (float) from));
        for (int y : path)
            box.mouseDrag (editortest::mouseEvent (box, 10.0f, (float) y, { 10.0f, (float) from }, 1, true));
    }

    // What the label does when its text editor closes with new text.
    void type (const juce::String& text)
    {
        // The text goes in first and without a notification; textWasEdited then reads it back and
        // rewrites it. Typing 300, for instance, ends with the value 256 and the text "256".
        box.setText (text, juce::dontSendNotification);
        box.textWasEdited();
    }

    NumberBox<float> box;
    // Counts the calls of onTextChange, which lets the tests tell a silent change from a notified
    // one.
    int textChanges = 0;
};
} // namespace

TEST (NumberBox, StartsShowingZero)
{
    // A bare box without the fixture, so this shows the class's own defaults. The text has no
    // decimals because trailing zeros are dropped.
    NumberBox<float> box;
    EXPECT_EQ (box.value, 0.0f);
    EXPECT_EQ (box.getText(), "0");
}

TEST (NumberBox, DragMovesToTheNextHundredthWithinLimits)
{
    struct Case
    {
        const char* what;
        float step;
        float start;
        int from;
        std::initializer_list<int> path;
        float expected;
        const char* text;
    };
    // Each pixel is worth one step and moving up raises the value: from y = 100 to 103 with step
    // 1, 8 becomes 5, in one event or three. Off-grid results round in the direction of the drag,
    // so 2.001 becomes 2.01 and 1.999 becomes 1.99. Far drags stop at the limits, as 8 - 300 does
    // at 1.
    const Case cases[] = {
        { "step 1: 3 px down", 1.0f, 8.0f, 100, { 103 }, 5.0f, "5" },
        { "step 1: 3 px down in three events", 1.0f, 8.0f, 100, { 101, 102, 103 }, 5.0f, "5" },
        { "step 1: 300 px down stops at 1", 1.0f, 8.0f, 100, { 400 }, 1.0f, "1" },
        { "step 1: 300 px up stops at 256", 1.0f, 8.0f, 400, { 100 }, 256.0f, "256" },
        { "step 0.25: 1 px up", 0.25f, 1.5f, 100, { 99 }, 1.75f, "1.75" },
        { "step 0.25: 1 px down", 0.25f, 1.5f, 100, { 101 }, 1.25f, "1.25" },
        { "step 0.001: 1 px up rounds up to 0.01", 0.001f, 2.0f, 100, { 99 }, 2.01f, "2.01" },
        { "step 0.001: 1 px down rounds down to 0.01", 0.001f, 2.0f, 100, { 101 }, 1.99f, "1.99" },
        { "no vertical move", 1.0f, 8.0f, 100, { 100 }, 8.0f, "8" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        BeatsBox f;
        // Replaces the fixture's step of 1 before the drag, which uses it for each pixel.
        f.box.step = c.step;
        f.box.setValue (c.start, juce::dontSendNotification);
        f.drag (c.from, c.path);
        // Values such as 2.01 have no exact float form, so the comparison allows a few units in
        // the last place.
        EXPECT_FLOAT_EQ (f.box.value, c.expected);
        EXPECT_EQ (f.box.getText(), c.text);
        // Holds for the row without vertical movement too: a drag event is enough to set the flag
        // and hide the cursor, whatever the distance.
        EXPECT_TRUE (f.box.dragged);
        EXPECT_EQ (f.box.getMouseCursor(), juce::MouseCursor (juce::MouseCursor::NoCursor));
    }
}

TEST (NumberBox, ReleaseAfterDragOpensNoEditor)
{
    BeatsBox f;
    f.drag (100, { 103 });
    // The fixture makes the box editable on a single click, so a release could open the editor.
    // The earlier drag is what must prevent it.
    f.box.mouseUp (editortest::mouseEvent (f.box, 10.0f, 103.0f, { 10.0f, 100.0f }, 1, true));
    // Cleared on release, so that the next plain click is not mistaken for the end of a drag.
    EXPECT_FALSE (f.box.dragged);
    EXPECT_FALSE (f.box.isBeingEdited());
    EXPECT_EQ (f.box.getMouseCursor(), juce::MouseCursor (juce::MouseCursor::NormalCursor));
    EXPECT_EQ (f.box.value, 5.0f);
}

TEST (NumberBox, TypedTextIsReadAsANumberAndClampedOrLeavesThePreviousValue)
{
    struct Case
    {
        const char* typed;
        float expected;
        const char* shown;
    };
    // Clamping follows reading: ".5" is read as 0.5 and raised to 1. "16 beats" passes because
    // only words follow the number, whereas "12 of 16" is refused for its later digits. "1e39"
    // lies beyond the largest float, about 3.4e38, and so ends at the upper limit.
    const Case cases[] = {
        // The number the text starts with, clamped.
        { "300", 256.0f, "256" },
        { "12.5", 12.5f, "12.5" },
        { "  20", 20.0f, "20" },
        { "+6", 6.0f, "6" },
        { "16 beats", 16.0f, "16" },
        { "12abc", 12.0f, "12" },
        { "2e", 2.0f, "2" },
        { ".5", 1.0f, "1" },
        { "0", 1.0f, "1" },
        { "-20", 1.0f, "1" },
        // Infinities, and numbers beyond every float, clamp.
        { "inf", 256.0f, "256" },
        { "Infinity", 256.0f, "256" },
        { "-inf", 1.0f, "1" },
        { "1e999", 256.0f, "256" },
        { "-1e999", 1.0f, "1" },
        { "1e39", 256.0f, "256" },
        // No number: the previous value stays.
        { "beats", 37.0f, "37" },
        { "abc", 37.0f, "37" },
        { "info", 37.0f, "37" },
        { "", 37.0f, "37" },
        { "   ", 37.0f, "37" },
        { "-", 37.0f, "37" },
        { ".", 37.0f, "37" },
        { "nan", 37.0f, "37" },
        { "NaN", 37.0f, "37" },
        { "-nan", 37.0f, "37" },
        // Digits the leading number leaves behind: not read as written.
        { "0x10", 37.0f, "37" },
        { "1,5", 37.0f, "37" },
        { "1.5.2", 37.0f, "37" },
        { "12 of 16", 37.0f, "37" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.typed);
        BeatsBox f;
        // 37 is neither a limit nor the default of 8, and no row types it, so finding it
        // afterwards proves that the previous value was kept rather than reset.
        f.box.setValue (37.0f, juce::dontSendNotification);
        f.type (c.typed);
        EXPECT_TRUE (std::isfinite (f.box.value));
        // Exact comparison works because the expected numbers, 12.5 included, are exact in binary.
        EXPECT_EQ (f.box.value, c.expected);
        EXPECT_EQ (f.box.getText(), c.shown);
    }
}

TEST (NumberBox, SetValueClampsAndNeverStoresANonFiniteValue)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case
    {
        float given;
        float expected;
        const char* shown;
    };
    // Infinities clamp to the limit on their side. NaN compares false with any limit, so clamping
    // alone would not catch it; the expected 8 is both the default and the value the fixture had
    // set.
    const Case cases[] = {
        { 8.5f, 8.5f, "8.5" },   { 2.25f, 2.25f, "2.25" }, { 1000.0f, 256.0f, "256" }, { 0.5f, 1.0f, "1" },
        { nan, 8.0f, "8" },      { -nan, 8.0f, "8" },      { inf, 256.0f, "256" },     { -inf, 1.0f, "1" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.given);
        BeatsBox f;
        f.box.setValue (c.given, juce::sendNotification);
        EXPECT_TRUE (std::isfinite (f.box.value));
        EXPECT_EQ (f.box.value, c.expected);
        EXPECT_EQ (f.box.getText(), c.shown);
    }
}

TEST (NumberBox, NotificationFollowsTheRequestAndTheText)
{
    BeatsBox f;
    f.box.setValue (16.0f, juce::dontSendNotification);
    EXPECT_EQ (f.textChanges, 0);
    // The synchronous form calls back before setValue returns, so the count can be checked on the
    // next line without pumping messages.
    f.box.setValue (32.0f, juce::sendNotificationSync);
    EXPECT_EQ (f.textChanges, 1);
    f.box.setValue (32.0f, juce::sendNotificationSync); // same text
    EXPECT_EQ (f.textChanges, 1);
    // One pixel up at step 1 takes 32 to 33. Dragging notifies by itself, which brings the count
    // to 2.
    f.drag (100, { 99 });
    EXPECT_EQ (f.box.getText(), "33");
    EXPECT_EQ (f.textChanges, 2);
}

TEST (NumberBox, DoubleClickResetsWithoutEditing)
{
    BeatsBox f;
    f.box.setValue (100.0f, juce::dontSendNotification);
    // Starts from 100 so that the return to the default of 8 shows. The fixture allows editing on
    // a click, so the test also checks that no editor opened.
    f.box.mouseDoubleClick (editortest::mouseEvent (f.box, 10.0f, 10.0f, {}, 2));
    EXPECT_EQ (f.box.value, 8.0f);
    EXPECT_EQ (f.box.getText(), "8");
    EXPECT_FALSE (f.box.isBeingEdited());

    // Colours and justification are set here only for the pictures; the checks above do not depend
    // on them.
    f.box.setColour (juce::Label::textColourId, juce::Colours::white);
    f.box.setColour (juce::Label::backgroundColourId, juce::Colours::black);
    f.box.setJustificationType (juce::Justification::centred);
    editortest::writeSnapshot (f.box, "number-box-8");
    // A value with two decimals, so the second picture shows the longer text in the same 40 by 20
    // box.
    f.box.setValue (2.25f, juce::dontSendNotification);
    editortest::writeSnapshot (f.box, "number-box-2.25");
}
