// The gain box of the component strips: drag and reset arithmetic, limits,
// a disabled box, limits that enclose no range, and the value bar as pixels.
#include "PanBox.h"

#include "mouse_events.h"
#include "snapshots.h"

#include <gtest/gtest.h>

namespace
{
const juce::Colour stripColour (0xffe0ac23);

// Set up as a component strip sets up its gain box.
struct GainBox
{
    // Starts the box half way along its range, so a test can drag it either way before it meets a
    // limit.
    GainBox()
    {
        box.minValue = 0;
        box.maxValue = 200;
        box.defaultValue = 100;
        box.value = 100;
        box.setFont (juce::Font (11.0f));
        box.setEditable (false, false, false);
        box.barColour = stripColour;
        box.setColour (juce::Label::textColourId, juce::Colours::white);
        box.setColour (juce::Label::backgroundColourId, juce::Colours::black);
        box.setJustificationType (juce::Justification::horizontallyCentred);
        // The value above was written straight to the field, so the label's text has to be brought
        // in line here. The change counter is attached only afterwards, so this set-up leaves
        // textChanges at 0.
        box.refresh (juce::dontSendNotification);
        box.setSize (50, 20);
        box.onTextChange = [this] { ++textChanges; };
    }

    // A press at y = from, then one drag event for each y in path.
    void drag (int from, std::initializer_list<int> path)
    {
        // The handlers are called directly, so no window or message loop is needed. No mouseUp
        // follows: the box is still in its drag when this returns, and a test that needs the
        // release sends it itself.
        box.mouseDown (editortest::mouseEvent (box, 10.0f, (float) from));
        for (int y : path)
            box.mouseDrag (editortest::mouseEvent (box, 10.0f, (float) y, { 10.0f, (float) from }, 1, true));
    }

    PanBox box;
    int textChanges = 0;
};
} // namespace

// Each expected value is 100 + step * (from - y of the last event), held to 0..200. With step 2
// and 30 px up that is 100 + 2 * 30 = 160; 250 px up would be 350 and is held at 200.
TEST (PanBox, DragChangesValueByStepPerPixelWithinLimits)
{
    struct Case
    {
        const char* what;
        int step;
        int from;
        // This is only a view of its numbers. The array behind it lives as long as cases, because
        // the list is initialised in place there; a Case that outlived cases would be left with a
        // dangling path.
        std::initializer_list<int> path;
        int expected;
    };
    const Case cases[] = {
        { "30 px up in one event", 1, 300, { 270 }, 130 },
        { "30 px up in three events", 1, 300, { 290, 280, 270 }, 130 },
        { "250 px up stops at the maximum", 1, 300, { 50 }, 200 },
        { "250 px down stops at the minimum", 1, 300, { 550 }, 0 },
        { "up then back down", 1, 300, { 250, 290 }, 110 },
        { "step 2, 30 px up", 2, 300, { 270 }, 160 },
        { "drag with no vertical move", 1, 300, { 300 }, 100 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        GainBox f;
        f.box.step = c.step;
        f.drag (c.from, c.path);
        EXPECT_EQ (f.box.value, c.expected);
        EXPECT_EQ (f.box.getText(), juce::String (c.expected));
        // No release has been sent, so the box must still be dragging with its cursor hidden. The
        // last row shows that a drag event without vertical movement is enough for that.
        EXPECT_TRUE (f.box.dragged);
        EXPECT_EQ (f.box.getMouseCursor(), juce::MouseCursor (juce::MouseCursor::NoCursor));
    }
}

TEST (PanBox, ListenersHearOnlyChangedText)
{
    GainBox f;
    // The first event takes 100 to 130; the second is at the same height, so the text stays "130"
    // and must not be reported again.
    f.drag (300, { 270, 270 });
    EXPECT_EQ (f.textChanges, 1);
    f.drag (300, { 50 }); // 130 + 250, held at 200
    f.drag (300, { 290 }); // already at the maximum
    EXPECT_EQ (f.box.value, 200);
    // One change for 100 to 130 and one for 130 to 200. The last drag asks for 210, is held at 200
    // and adds none.
    EXPECT_EQ (f.textChanges, 2);
}

TEST (PanBox, ReleaseEndsDragAndDoubleClickResets)
{
    GainBox f;
    f.drag (300, { 270 });
    // The release keeps the dragged value; it only ends the drag and brings the cursor back.
    f.box.mouseUp (editortest::mouseEvent (f.box, 10.0f, 270.0f, { 10.0f, 300.0f }, 1, true));
    EXPECT_FALSE (f.box.dragged);
    EXPECT_EQ (f.box.getMouseCursor(), juce::MouseCursor (juce::MouseCursor::NormalCursor));
    EXPECT_EQ (f.box.value, 130);

    f.box.mouseDoubleClick (editortest::mouseEvent (f.box, 10.0f, 10.0f, {}, 2));
    EXPECT_EQ (f.box.value, 100);
    EXPECT_EQ (f.box.getText(), "100");
    // The drag and the reset count once each, and the release between them adds nothing.
    EXPECT_EQ (f.textChanges, 2);

    // A press and release without a drag changes nothing.
    f.box.mouseDown (editortest::mouseEvent (f.box, 10.0f, 10.0f));
    f.box.mouseUp (editortest::mouseEvent (f.box, 10.0f, 10.0f));
    EXPECT_EQ (f.box.value, 100);
    EXPECT_FALSE (f.box.dragged);
}

TEST (PanBox, DisabledBoxOrDisabledParentIgnoresTheMouse)
{
    // A JUCE component counts as disabled when its parent is, so the box has to ignore the mouse
    // in both cases although its own flag is changed in only one.
    for (const bool disableParent : { false, true })
    {
        SCOPED_TRACE (disableParent ? "parent disabled" : "box disabled");
        GainBox f;
        juce::Component parent;
        parent.addAndMakeVisible (f.box);
        (disableParent ? static_cast<juce::Component&> (parent) : f.box).setEnabled (false);

        // 150 is neither the default nor a limit, so anything that got through would show: the
        // drag would give 180 and the double click 100.
        f.box.value = 150;
        f.box.refresh (juce::dontSendNotification);
        f.drag (300, { 270 });
        f.box.mouseDoubleClick (editortest::mouseEvent (f.box, 10.0f, 10.0f, {}, 2));
        f.box.mouseUp (editortest::mouseEvent (f.box, 10.0f, 270.0f));

        EXPECT_EQ (f.box.value, 150);
        EXPECT_EQ (f.box.getText(), "150");
        EXPECT_FALSE (f.box.dragged);
        EXPECT_EQ (f.textChanges, 0);
        EXPECT_EQ (f.box.getMouseCursor(), juce::MouseCursor (juce::MouseCursor::NormalCursor));
    }
}

TEST (PanBox, ValueBarFillsFromTheLeftInProportion)
{
    // 50 px for 0..200: value v fills the columns below v / 4.
    struct Case
    {
        int value;
        int x;
        bool bar;
    };
    // The rows at 196 and 197 pin the rounding: 196 / 4 is exactly 49, so column 49 stays black,
    // while 197 / 4 is 49.25 and the partly covered column 49 is painted in full.
    const Case cases[] = {
        { 100, 0, true },   { 100, 24, true }, { 100, 25, false }, { 100, 49, false },
        { 0, 0, false },    { 4, 0, true },    { 4, 1, false },    { 200, 49, true },
        { 197, 49, true },  { 196, 49, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String ("value ") + juce::String (c.value) + " x " + juce::String (c.x));
        GainBox f;
        f.box.value = c.value;
        f.box.refresh (juce::dontSendNotification);
        const auto image = editortest::render (f.box);
        // Rows 0 and 19 lie above and below the 11 px text.
        for (int y : { 0, 19 })
            EXPECT_TRUE (editortest::coloursMatch (editortest::pixel (image, c.x, y),
                                                   c.bar ? stripColour : juce::Colours::black));
    }

    // These snapshots are only written out; no pixel of them is checked here.
    GainBox shown;
    for (int v : { 0, 37, 100, 200 })
    {
        shown.box.value = v;
        shown.box.refresh (juce::dontSendNotification);
        editortest::writeSnapshot (shown.box, "pan-box-" + juce::String (v));
    }
    shown.box.value = 100;
    shown.box.refresh (juce::dontSendNotification);
    shown.box.setEnabled (false);
    editortest::writeSnapshot (shown.box, "pan-box-100-disabled");
}

TEST (PanBox, NegativeValueBarRunsLeftFromZero)
{
    GainBox f;
    // The 200 units again span 50 px, so zero falls at (0 + 100) / 4 = 25 and -50 at 50 / 4 =
    // 12.5. Column 12 is painted whole, which makes the bar columns 12 to 24.
    f.box.minValue = -100;
    f.box.maxValue = 100;
    f.box.value = -50; // zero sits at x 25, -50 at x 12
    // The text still reads "100", as refresh was not called; the pixels checked are in row 0,
    // above the text, so only the bar matters.
    const auto image = editortest::render (f.box);
    EXPECT_TRUE (editortest::coloursMatch (editortest::pixel (image, 11, 0), juce::Colours::black));
    EXPECT_TRUE (editortest::coloursMatch (editortest::pixel (image, 12, 0), stripColour));
    EXPECT_TRUE (editortest::coloursMatch (editortest::pixel (image, 24, 0), stripColour));
    EXPECT_TRUE (editortest::coloursMatch (editortest::pixel (image, 25, 0), juce::Colours::black));
}

TEST (PanBox, OutlineAtHalfAlphaWhenDisabled)
{
    GainBox f;
    f.box.setColour (juce::Label::outlineColourId, juce::Colour (0xffff0000));
    // At the minimum there is no bar, so the outline pixel lies over plain black.
    f.box.value = 0;
    EXPECT_TRUE (editortest::coloursMatch (editortest::pixel (editortest::render (f.box), 30, 0),
                                           juce::Colour (0xffff0000)));
    // Half of red's 255 over opaque black gives about 128, which is 0x80 in the red channel, and
    // the result stays opaque.
    f.box.setEnabled (false);
    EXPECT_TRUE (editortest::coloursMatch (editortest::pixel (editortest::render (f.box), 30, 0),
                                           juce::Colour (0xff800000)));
}

TEST (PanBox, EqualLimitsHoldTheValueAndDrawNoBar)
{
    GainBox f;
    // With equal limits the share (value - min) / (max - min) would be 0 / 0, so the box has to
    // treat this range as a case of its own.
    f.box.minValue = 50;
    f.box.maxValue = 50;
    f.box.value = 50;
    f.drag (300, { 200 });
    EXPECT_EQ (f.box.value, 50);

    // Row 10 runs through the middle of the text, where white glyphs could be mistaken for
    // something drawn by the bar, so the text is removed first.
    f.box.setText ({}, juce::dontSendNotification);
    const auto image = editortest::render (f.box);
    for (int x : { 0, 12, 25, 49 })
        EXPECT_TRUE (editortest::coloursMatch (editortest::pixel (image, x, 10), juce::Colours::black)) << x;
}
