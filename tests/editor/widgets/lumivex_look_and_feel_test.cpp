// The look-and-feel's metrics and drawing rules, checked as tables of sizes
// and of (case, point, colour) on painted images.
#include "LV_TextButton.h"
#include "LumivexLookAndFeel.h"
#include "snapshots.h"
#include "widget_test_helpers.h"

#include <gtest/gtest.h>

#include <cmath>

using editortest::coloursMatch;
using editortest::pixel;

namespace
{
// Opaque colours with a single channel each, so a pixel tells which part of a widget painted it
// and can be compared exactly.
const juce::Colour red (0xffff0000), green (0xff00ff00), blue (0xff0000ff);
const juce::Colour grey808080 (0xff808080), teal (0xff14b2a0);

// A point at angle a (clockwise from 12 o'clock) on a circle.
juce::Point<int> onCircle (float cx, float cy, float r, float a)
{
    // Image y grows downwards, hence the minus before the cosine. Flooring picks the pixel that
    // contains the point: centre (50, 50), radius 38.25 and angle 0 give (50, 11.75), which is
    // pixel (50, 11).
    return { (int) std::floor (cx + r * std::sin (a)), (int) std::floor (cy - r * std::cos (a)) };
}

// Returns the first label among the box's children, or null if there is none. The box owns it and
// makes a new one when its look-and-feel changes, so fetch it again rather than keep the pointer.
juce::Label* textLabelOf (juce::ComboBox& box)
{
    for (auto* child : box.getChildren())
        if (auto* label = dynamic_cast<juce::Label*> (child))
            return label;
    return nullptr;
}

// A text button showing only its text (white on nothing).
struct TextOnlyButton
{
    explicit TextOnlyButton (LumivexLookAndFeel& lnf, const juce::String& text, int w, int h)
    {
        button.setLookAndFeel (&lnf);
        button.setButtonText (text);
        // Both fills are transparent, so the alpha and ink measurements on the rendered button
        // pick up the text and not a background, toggled or not.
        button.setColour (juce::TextButton::buttonColourId, juce::Colours::transparentBlack);
        button.setColour (juce::TextButton::buttonOnColourId, juce::Colours::transparentBlack);
        button.setColour (juce::TextButton::textColourOffId, juce::Colours::white);
        button.setColour (juce::TextButton::textColourOnId, red);
        button.setSize (w, h);
    }
    // JUCE requires that no component still uses a look-and-feel when that is destroyed. The
    // caller's object must outlive this one, so declare it first.
    ~TextOnlyButton() { button.setLookAndFeel (nullptr); }

    LV_TextButton button;
};
} // namespace

TEST (LumivexLookAndFeel, FontHeightsFollowTheControlHeight)
{
    LumivexLookAndFeel lnf;
    LV_TextButton button;
    juce::ComboBox box;

    struct Case { int height; float buttonFont; float comboFont; };
    // The button font is the height capped at 11. The combo font is 0.85 of the height capped at
    // 12: 14 gives 11.9, while 15 would give 12.75 and is cut to 12.
    const Case cases[] = { { 30, 11.0f, 12.0f }, { 14, 11.0f, 11.9f }, { 11, 11.0f, 9.35f },
                           { 10, 10.0f, 8.5f },  { 8, 8.0f, 6.8f },    { 15, 11.0f, 12.0f } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.height);
        button.setSize (60, c.height);
        // The box has to be resized before its font is asked for, since getComboBoxFont gets no
        // height argument; the button's font is given one.
        box.setSize (60, c.height);
        EXPECT_FLOAT_EQ (lnf.getTextButtonFont (button, c.height).getHeight(), c.buttonFont);
        EXPECT_NEAR (lnf.getComboBoxFont (box).getHeight(), c.comboFont, 1e-4);
        EXPECT_FALSE (lnf.getTextButtonFont (button, c.height).isBold());
    }
}

TEST (LumivexLookAndFeel, ComboTextLabelIsPlacedAndBorderedTheSameWhateverItsOwnSettings)
{
    LumivexLookAndFeel lnf;
    juce::ComboBox box;
    box.setLookAndFeel (&lnf);

    struct Case { int w, h; juce::Rectangle<int> label; float font; };
    // The label starts at (6, 1) and is 10 narrower and 2 lower than the box: 120 x 14 leaves 110
    // x 12, and 80 x 24 leaves 70 x 22.
    const Case cases[] = { { 120, 14, { 6, 1, 110, 12 }, 11.9f }, { 80, 24, { 6, 1, 70, 22 }, 12.0f } };
    for (const auto& c : cases)
    {
        // Resizing lays out the label at once, so its bounds can be read without running the
        // message loop.
        box.setSize (c.w, c.h);
        auto* label = textLabelOf (box);
        ASSERT_NE (label, nullptr);
        EXPECT_EQ (label->getBounds(), c.label);
        EXPECT_NEAR (label->getFont().getHeight(), c.font, 1e-4);
    }

    juce::Label own;
    // A border unlike the expected one, which shows that the label's own setting has no say. The
    // expected values are in the order top, left, bottom, right.
    own.setBorderSize (juce::BorderSize<int> (10));
    EXPECT_EQ (lnf.getLabelBorderSize (own), juce::BorderSize<int> (2, 4, 2, 2));
    box.setLookAndFeel (nullptr);
}

TEST (LumivexLookAndFeel, ButtonTextShowsOnlyWhenTheIndentsLeaveRoom)
{
    LumivexLookAndFeel lnf;
    // Height 20: an 11-pixel font, so each indent is at most 7; a corner of
    // min(w, h) / 2 gives indents of 2 + corner / 2, or / 4 on a connected edge.
    struct Case { int width; int connected; bool text; };
    // Divisions are whole-number. Width 6 has corner 3 and indents of 2 + 3 / 2 = 3 on both sides,
    // leaving 0; width 7 leaves 1. Connected on the left, width 6 has indents 2 and 3 and leaves
    // 1. Connected on both sides, the indents are 2 each, so width 4 leaves nothing and width 5
    // leaves 1.
    const Case cases[] = {
        { 6, 0, false },
        { 7, 0, true },
        { 6, juce::Button::ConnectedOnLeft, true },
        { 4, juce::Button::ConnectedOnLeft | juce::Button::ConnectedOnRight, false },
        { 5, juce::Button::ConnectedOnLeft | juce::Button::ConnectedOnRight, true },
        { 100, 0, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.width);
        TextOnlyButton b (lnf, "MMMM", c.width, 20);
        b.button.setConnectedEdges (c.connected);
        const auto image = editortest::render (b.button);
        EXPECT_EQ (widgettest::maxAlpha (image) > 0, c.text);
    }
}

TEST (LumivexLookAndFeel, ButtonTextUsesTheWholeButtonInUpToTwoLines)
{
    LumivexLookAndFeel lnf;

    // A long text reaches the button's edges: no indent narrows its area.
    TextOnlyButton wide (lnf, "MMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMM", 100, 20);
    // With indents of 7 on each side the ink would stay between 7 and 93, so these limits fail if
    // the room calculation is also used to place the text.
    const auto ink = widgettest::inkBounds (editortest::render (wide.button), widgettest::visible);
    EXPECT_LE (ink.getX(), 3);
    EXPECT_GE (ink.getRight(), 97);

    // Two words too wide for one line are set on two lines.
    TextOnlyButton tall (lnf, "MMM MMM", 30, 40);
    // One line of the 11-pixel font cannot reach a height of 17, so this proves a second line; the
    // centre check keeps the pair in the middle of the 40-pixel button.
    const auto twoLines = widgettest::inkBounds (editortest::render (tall.button), widgettest::visible);
    EXPECT_GE (twoLines.getHeight(), 17);
    EXPECT_NEAR (twoLines.getCentreY(), 20, 3);
}

TEST (LumivexLookAndFeel, ButtonTextColourFollowsToggleAndHalvesWhenDisabled)
{
    LumivexLookAndFeel lnf;
    struct Case { const char* name; bool toggled, enabled, parentEnabled; juce::Colour text; };
    const Case cases[] = {
        { "enabled", false, true, true, juce::Colours::white },
        { "toggled", true, true, true, red },
        { "disabled", false, false, true, juce::Colours::white.withAlpha ((juce::uint8) 0x80) },
        { "parent disabled", false, true, false, juce::Colours::white.withAlpha ((juce::uint8) 0x80) },
        { "toggled, parent disabled", true, true, false, red.withAlpha ((juce::uint8) 0x80) },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // JUCE counts a component as enabled when its parents are enabled too, so a button whose
        // own flag is on must still look disabled inside a disabled parent. The parent is declared
        // before the button and so outlives it.
        juce::Component parent;
        parent.setSize (100, 20);
        // Solid glyphs give pixels of the pure text colour to look for; thin antialiased letters
        // might have none.
        TextOnlyButton b (lnf, widgettest::solidGlyphs (3), 100, 20);
        parent.addAndMakeVisible (b.button);
        b.button.setToggleState (c.toggled, juce::dontSendNotification);
        b.button.setEnabled (c.enabled);
        parent.setEnabled (c.parentEnabled);

        const auto image = editortest::render (b.button);
        EXPECT_TRUE (widgettest::containsColour (image, c.text, 4));
        // Finding the colour somewhere is not enough: the strongest pixel must also have the
        // expected alpha, about 128 when disabled, so no part of the text may be drawn at full
        // strength.
        EXPECT_NEAR (widgettest::maxAlpha (image), c.text.getAlpha(), 2);
    }
}

TEST (LumivexLookAndFeel, ComboBoxIsASquareBoxWithAGreyOutlineAndAFixedSmallArrow)
{
    LumivexLookAndFeel lnf;
    const juce::Colour background (0xff102030);

    struct Case { int w, h; bool enabled; juce::Colour arrow; };
    // White arrow over the dark fill: alpha 0.9 (230) enabled, 0.2 (51) disabled.
    const Case cases[] = { { 100, 20, true, background.overlaidWith (juce::Colours::white.withAlpha (0.9f)) },
                           { 100, 40, true, background.overlaidWith (juce::Colours::white.withAlpha (0.9f)) },
                           { 60, 14, false, background.overlaidWith (juce::Colours::white.withAlpha (0.2f)) } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.w) + "x" + juce::String (c.h) + (c.enabled ? "" : " disabled"));
        juce::ComboBox box;
        box.setLookAndFeel (&lnf);
        box.setColour (juce::ComboBox::backgroundColourId, background);
        box.setColour (juce::ComboBox::arrowColourId, juce::Colours::white);
        // Red is set on purpose: the outline is expected to be grey whatever this colour is.
        box.setColour (juce::ComboBox::outlineColourId, red);
        box.setSize (c.w, c.h);
        box.setEnabled (c.enabled);
        const auto image = editortest::render (box);

        // Square corners, grey outline on the outermost pixels only.
        for (auto p : { juce::Point<int> (0, 0), juce::Point<int> (c.w - 1, c.h - 1), juce::Point<int> (0, c.h / 2),
                        juce::Point<int> (c.w / 2, 0), juce::Point<int> (c.w / 2, c.h - 1) })
            EXPECT_TRUE (coloursMatch (pixel (image, p.x, p.y), grey808080)) << p.toString();
        EXPECT_TRUE (coloursMatch (pixel (image, 1, c.h / 2), background));
        EXPECT_TRUE (coloursMatch (pixel (image, c.w / 3, c.h - 2), background));

        // The arrow sits between y 7 and 11, 6 to 12 pixels from the right,
        // whatever the height.
        EXPECT_TRUE (coloursMatch (pixel (image, c.w - 9, 8), c.arrow, 4));
        // A point near the arrow's outer end, where antialiasing can mix in some of the
        // background, hence the wide tolerance.
        EXPECT_TRUE (coloursMatch (pixel (image, c.w - 11, 7), c.arrow, 40));
        // Four points just below, above, right and left of the arrow bound its size and place. The
        // box 40 high is the telling one: an arrow centred in it would be near y 20 instead of 9.
        EXPECT_TRUE (coloursMatch (pixel (image, c.w - 9, 12), background));
        EXPECT_TRUE (coloursMatch (pixel (image, c.w - 9, 4), background));
        EXPECT_TRUE (coloursMatch (pixel (image, c.w - 3, 8), background));
        EXPECT_TRUE (coloursMatch (pixel (image, c.w - 15, 8), background));
        box.setLookAndFeel (nullptr);
    }

    // Writes pictures for viewing and checks no pixels. Unlike the boxes above, these keep the
    // colours they get by default.
    for (bool enabled : { true, false })
    {
        juce::ComboBox box;
        box.setLookAndFeel (&lnf);
        box.addItemList ({ "2", "3", "4" }, 1);
        // Ids were handed out from 1, so id 2 selects the second item, "3".
        box.setSelectedId (2, juce::dontSendNotification);
        box.setSize (60, 18);
        box.setEnabled (enabled);
        editortest::writeSnapshot (box, enabled ? "combo-box" : "combo-box-disabled");
        box.setLookAndFeel (nullptr);
    }
}

TEST (LumivexLookAndFeel, RotarySliderArcsAndThumb)
{
    LumivexLookAndFeel lnf;
    // Angles run clockwise from 12 o'clock: 225 to 495 degrees, a sweep of 270 that starts at the
    // lower left, passes over the top and ends at the lower right.
    const float start = 1.25f * juce::MathConstants<float>::pi, end = 2.75f * juce::MathConstants<float>::pi;

    struct Case { int x, y, w, h; bool enabled; float cx, cy, r; };
    // The centre is the middle of the area, so the offset case has (20 + 50, 10 + 30). The radius
    // is half the shorter side less 11.75: 50 gives 38.25 and 30 gives 18.25.
    const Case cases[] = {
        { 0, 0, 100, 100, true, 50.0f, 50.0f, 38.25f },
        { 20, 10, 100, 60, true, 70.0f, 40.0f, 18.25f },
        { 0, 0, 100, 100, false, 50.0f, 50.0f, 38.25f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.x) + "," + juce::String (c.y) + " " + juce::String (c.w) + "x" + juce::String (c.h)
                      + (c.enabled ? "" : " disabled"));
        juce::Slider slider;
        slider.setColour (juce::Slider::rotarySliderOutlineColourId, red);
        slider.setColour (juce::Slider::rotarySliderFillColourId, green);
        slider.setColour (juce::Slider::thumbColourId, blue);
        slider.setEnabled (c.enabled);
        // The method is called directly, so the slider merely supplies colours and the enabled
        // state. The image reaches to the area's far corner, which keeps the offset case whole.
        const auto image = widgettest::paintInto (c.x + c.w, c.y + c.h, [&] (juce::Graphics& g) {
            lnf.drawRotarySlider (g, c.x, c.y, c.w, c.h, 0.5f, start, end, slider);
        });

        // Position 0.5 is at 1.25 pi + 0.75 pi = 2 pi, straight up. The two probes lie halfway
        // along each part, at 292.5 and 67.5 degrees, well away from the thumb and the arc ends.
        const auto valueAngle = (start + 2.0f * juce::MathConstants<float>::pi) / 2.0f; // between start and the value
        const auto trackAngle = (2.0f * juce::MathConstants<float>::pi + end) / 2.0f;   // between the value and end
        const auto v = onCircle (c.cx, c.cy, c.r, valueAngle);
        const auto t = onCircle (c.cx, c.cy, c.r, trackAngle);
        const auto thumb = onCircle (c.cx, c.cy, c.r, 0.0f); // value 0.5: straight up
        // Straight down is the middle of the 90 degrees that the sweep leaves open.
        const auto gap = onCircle (c.cx, c.cy, c.r, juce::MathConstants<float>::pi);
        // Disabled, the value part is not drawn in its own colour, so the outline colour shows
        // along the whole arc; the thumb stays the same.
        EXPECT_EQ (pixel (image, v.x, v.y), c.enabled ? green : red);
        EXPECT_EQ (pixel (image, t.x, t.y), red);
        EXPECT_EQ (pixel (image, thumb.x, thumb.y), blue);
        EXPECT_EQ (pixel (image, gap.x, gap.y).getAlpha(), 0);
        // Nothing is painted inside the ring: there is no knob or background.
        EXPECT_EQ (pixel (image, (int) c.cx, (int) c.cy).getAlpha(), 0);

        // A 3.5-pixel stroke: 4 pixels out from the radius is clear.
        const auto outside = onCircle (c.cx, c.cy, c.r + 4.0f, trackAngle);
        // The stroke reaches 1.75 to either side of the radius, so 4 pixels inwards is clear as
        // well.
        const auto inside = onCircle (c.cx, c.cy, c.r - 4.0f, trackAngle);
        EXPECT_EQ (pixel (image, outside.x, outside.y).getAlpha(), 0);
        EXPECT_EQ (pixel (image, inside.x, inside.y).getAlpha(), 0);

        editortest::writeSnapshot (image, c.enabled ? (c.w == c.h ? "rotary-slider" : "rotary-slider-offset")
                                                    : "rotary-slider-disabled");
    }
}

TEST (LumivexLookAndFeel, SmallRotarySliderDrawsOnlyItsThumb)
{
    LumivexLookAndFeel lnf;
    const float start = 1.25f * juce::MathConstants<float>::pi, end = 2.75f * juce::MathConstants<float>::pi;
    // The track is red and the value arc green, so ink with either channel is an arc. A blue thumb
    // would not count.
    auto isArc = [] (juce::Colour c) { return c.getAlpha() > 0 && (c.getRed() > 0 || c.getGreen() > 0); };

    struct Case { int w, h; bool arcs; };
    // The shorter side decides: 23 x 80 and 80 x 20 have no arcs although one side is long, and 24
    // is the smallest tested side that has them.
    const Case cases[] = { { 23, 23, false }, { 23, 80, false }, { 80, 20, false }, { 24, 24, true }, { 30, 30, true } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.w) + "x" + juce::String (c.h));
        juce::Slider slider;
        slider.setColour (juce::Slider::rotarySliderOutlineColourId, red);
        slider.setColour (juce::Slider::rotarySliderFillColourId, green);

        // With a hidden thumb any arc shows, however small.
        slider.setColour (juce::Slider::thumbColourId, juce::Colours::transparentBlack);
        auto image = widgettest::paintInto (c.w, c.h, [&] (juce::Graphics& g) {
            lnf.drawRotarySlider (g, 0, 0, c.w, c.h, 0.3f, start, end, slider);
        });
        EXPECT_EQ (! widgettest::inkBounds (image, isArc).isEmpty(), c.arcs);

        // Painted again with a visible thumb, which must appear at each of these sizes, with or
        // without arcs.
        slider.setColour (juce::Slider::thumbColourId, blue);
        image = widgettest::paintInto (c.w, c.h, [&] (juce::Graphics& g) {
            lnf.drawRotarySlider (g, 0, 0, c.w, c.h, 0.3f, start, end, slider);
        });
        EXPECT_TRUE (widgettest::containsColour (image, blue));
    }
}

TEST (LumivexLookAndFeel, ProgressBarFillsItsShareInsideAGreyOutline)
{
    LumivexLookAndFeel lnf;
    const juce::Colour background (0xff0f0f0f);
    // The bar keeps a reference to this variable, so it is declared first and outlives the bar.
    // The progress drawn is the argument given to drawProgressBar, not this value.
    double value = 0.0;
    juce::ProgressBar bar (value);
    bar.setSize (200, 20);
    bar.setColour (juce::ProgressBar::backgroundColourId, background);
    bar.setColour (juce::ProgressBar::foregroundColourId, teal);

    // Fill columns along the middle row: x 1 .. progress × 200, clipped
    // inside the outline.
    struct Case { double progress; int lastFilledColumn; };
    // 0.37 x 200 = 74, so columns 1 to 73 are filled. At 1.0 the fill would reach 199, but that
    // column belongs to the outline, leaving 198. Progress below 0 or above 1 draws no fill.
    const Case cases[] = { { 0.0, 0 }, { 0.37, 73 }, { 0.5, 99 }, { 1.0, 198 }, { -1.0, 0 }, { 1.5, 0 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.progress);
        const auto image = widgettest::paintInto (200, 20, [&] (juce::Graphics& g) {
            lnf.drawProgressBar (g, bar, 200, 20, c.progress, {});
        });
        // Ends as the last teal column. 0 can stand for no fill because column 0 is always
        // outline.
        int filled = 0;
        for (int x = 0; x < 200; ++x)
            if (coloursMatch (pixel (image, x, 10), teal))
                filled = x;
        EXPECT_EQ (filled, c.lastFilledColumn);
        if (filled > 0)
            EXPECT_TRUE (coloursMatch (pixel (image, 1, 10), teal));
        // When the fill is complete the next column is the outline, so there is no background left
        // to check.
        if (filled < 198)
            EXPECT_TRUE (coloursMatch (pixel (image, filled + 1, 10), background));

        for (auto p : { juce::Point<int> (0, 10), juce::Point<int> (199, 10), juce::Point<int> (100, 0),
                        juce::Point<int> (100, 19), juce::Point<int> (0, 0), juce::Point<int> (199, 19) })
            EXPECT_TRUE (coloursMatch (pixel (image, p.x, p.y), grey808080)) << p.toString();
        // The answer must be false for each progress value, so that JUCE still paints what lies
        // behind the bar.
        EXPECT_FALSE (lnf.isProgressBarOpaque (bar));
    }
}

TEST (LumivexLookAndFeel, ProgressTextIsTealAtZeroBlackWhenCompleteElseContrasting)
{
    LumivexLookAndFeel lnf;
    const juce::Colour background (0xff0f0f0f);
    // A colour chosen by JUCE to stand out from both the background and the fill, as the text may
    // lie over either.
    const auto contrasting = juce::Colour::contrasting (background, teal);
    double value = 0.0;
    juce::ProgressBar bar (value);
    bar.setSize (200, 20);
    bar.setColour (juce::ProgressBar::backgroundColourId, background);
    bar.setColour (juce::ProgressBar::foregroundColourId, teal);

    struct Case { double progress; juce::Colour text; const char* snapshot; };
    // The values next to 0 and 1 show that teal and black belong to exactly 0 and exactly 1:
    // already at 0.0001, and still at 0.9999, the contrasting colour is used. So it is for -1, the
    // indeterminate state.
    const Case cases[] = { { 0.0, teal, "progress-bar-0" },
                           { 1.0e-4, contrasting, nullptr },
                           { 0.37, contrasting, "progress-bar-0.37" },
                           { 0.9999, contrasting, nullptr },
                           { 1.0, juce::Colours::black, "progress-bar-1" },
                           { -1.0, contrasting, "progress-bar-indeterminate" } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.progress);
        const auto glyphs = widgettest::paintInto (200, 20, [&] (juce::Graphics& g) {
            lnf.drawProgressBar (g, bar, 200, 20, c.progress, widgettest::solidGlyphs (3));
        });
        EXPECT_TRUE (widgettest::containsColour (glyphs, c.text));
        // The text must not appear in one of the other colours as well. Teal is left out because
        // the fill itself is teal.
        for (auto other : { teal, juce::Colours::black, contrasting })
            if (other != c.text && other != teal)
                EXPECT_FALSE (widgettest::containsColour (glyphs, other));

        // The snapshot uses a readable caption in place of the solid glyphs; cases without a name
        // write none.
        if (c.snapshot != nullptr)
            editortest::writeSnapshot (widgettest::paintInto (200, 20, [&] (juce::Graphics& g) {
                                           lnf.drawProgressBar (g, bar, 200, 20, c.progress, "FACTORIZE");
                                       }),
                                       c.snapshot);
    }
}

TEST (LumivexLookAndFeel, PopupMenuItemsNeverShowATick)
{
    LumivexLookAndFeel lnf;
    juce::LookAndFeel_V4 plain;
    // Paints one item on a transparent image, so that alpha 0 means untouched. Mind the order:
    // this helper takes ticked before highlighted, while drawPopupMenuItem takes highlighted
    // before ticked.
    auto item = [] (juce::LookAndFeel& lf, bool ticked, bool highlighted) {
        return widgettest::paintInto (200, 24, [&] (juce::Graphics& g) {
            lf.drawPopupMenuItem (g, { 0, 0, 200, 24 }, false, true, highlighted, ticked, false, "Item", {}, nullptr,
                                  nullptr);
        });
    };
    // An exact comparison without tolerance. The bounds come from the first image, so both must
    // have the same size, as any two from the helper above do.
    auto same = [] (const juce::Image& a, const juce::Image& b) {
        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                    return false;
        return true;
    };

    // The plain scheme draws a tick on this very item; ours does not.
    ASSERT_FALSE (same (item (plain, true, false), item (plain, false, false)));
    for (bool highlighted : { false, true })
        EXPECT_TRUE (same (item (lnf, true, highlighted), item (lnf, false, highlighted)));

    // Highlighted: the area less one pixel all round is filled.
    const auto lit = item (lnf, true, true);
    const auto fill = lnf.findColour (juce::PopupMenu::highlightedBackgroundColourId);
    // x 195 is near the right end, clear of the short text, so the pixel shows the fill alone.
    EXPECT_TRUE (coloursMatch (pixel (lit, 195, 12), fill));
    EXPECT_TRUE (coloursMatch (pixel (lit, 1, 1), fill));
    EXPECT_EQ (pixel (lit, 0, 0).getAlpha(), 0);
    EXPECT_EQ (pixel (lit, 199, 23).getAlpha(), 0);
    // Without the highlight an item paints no background of its own; the menu's shows through.
    EXPECT_EQ (pixel (item (lnf, true, false), 195, 12).getAlpha(), 0);

    // Two 24-pixel rows, plain above highlighted. The menu colour is filled in first because the
    // item images are transparent around their content.
    editortest::writeSnapshot (widgettest::paintInto (200, 48, [&] (juce::Graphics& g) {
                                   g.fillAll (lnf.findColour (juce::PopupMenu::backgroundColourId));
                                   g.drawImageAt (item (lnf, true, false), 0, 0);
                                   g.drawImageAt (lit, 0, 24);
                               }),
                               "popup-menu-items");

    // A separator: a thin line at 0.3 alpha across the middle, 5 pixels in.
    const auto separator = widgettest::paintInto (200, 11, [&] (juce::Graphics& g) {
        lnf.drawPopupMenuItem (g, { 0, 0, 200, 11 }, true, true, false, false, false, {}, {}, nullptr, nullptr);
    });
    EXPECT_EQ (pixel (separator, 100, 5).getAlpha(), 0x4c);
    EXPECT_EQ (pixel (separator, 5, 5).getAlpha(), 0x4c);
    EXPECT_EQ (pixel (separator, 4, 5).getAlpha(), 0);
    EXPECT_EQ (pixel (separator, 100, 4).getAlpha(), 0);
    EXPECT_EQ (pixel (separator, 100, 6).getAlpha(), 0);
}

TEST (LumivexLookAndFeel, TooltipIsLightGreyWithBlackCentredText)
{
    LumivexLookAndFeel lnf;
    // Picks out the text: the fill's brightness is about 0.83, far above the limit, and the alpha
    // condition drops the faint pixels at the rounded corners.
    auto darkInk = [] (juce::Colour c) { return c.getAlpha() > 200 && c.getBrightness() < 0.4f; };
    const juce::Colour fill (0xffd3d3d3);
    const auto image = widgettest::paintInto (200, 40, [&] (juce::Graphics& g) {
        lnf.drawTooltip (g, widgettest::solidGlyphs (3), 200, 40);
    });
    EXPECT_TRUE (coloursMatch (pixel (image, 3, 20), fill));
    EXPECT_TRUE (coloursMatch (pixel (image, 100, 3), fill));
    // The outline is blended over the fill, so the expected colour is computed the same way. It is
    // read at half height because the corners are rounded off.
    EXPECT_TRUE (coloursMatch (pixel (image, 0, 20),
                               fill.overlaidWith (lnf.findColour (juce::TooltipWindow::outlineColourId))));
    EXPECT_EQ (pixel (image, 0, 0).getAlpha(), 0); // rounded corner
    EXPECT_TRUE (widgettest::containsColour (image, juce::Colours::black));
    const auto text = widgettest::inkBounds (image, darkInk);
    EXPECT_NEAR (text.getCentreX(), 100, 2);
    EXPECT_NEAR (text.getCentreY(), 20, 2);
    // At most 12 pixels of ink means that the short tip stays on one line.
    EXPECT_LE (text.getHeight(), 12);

    // A long tip wraps into balanced centred lines no wider than 400.
    juce::String longTip;
    // Thirty short words are far too long for one line. The trailing space is trimmed off before
    // drawing.
    for (int i = 0; i < 30; ++i)
        longTip << "word" << i << " ";
    const auto wrapped = widgettest::paintInto (460, 120, [&] (juce::Graphics& g) {
        lnf.drawTooltip (g, longTip.trim(), 460, 120);
    });
    // The area is 460 wide, so lines using all of it would break the limit of 400. The lower limit
    // of 250 rejects a tip squeezed into a narrow column, and the centre must be that of the area,
    // (230, 60).
    const auto lines = widgettest::inkBounds (wrapped, darkInk);
    EXPECT_LE (lines.getWidth(), 400);
    EXPECT_GT (lines.getWidth(), 250);
    EXPECT_NEAR (lines.getCentreX(), 230, 3);
    EXPECT_GT (lines.getHeight(), 24); // at least two lines of a 12-pixel font
    EXPECT_NEAR (lines.getCentreY(), 60, 3);

    editortest::writeSnapshot (widgettest::paintInto (160, 24, [&] (juce::Graphics& g) {
                                   lnf.drawTooltip (g, "Factorize main sound", 160, 24);
                               }),
                               "tooltip");
    editortest::writeSnapshot (wrapped, "tooltip-long");
}

TEST (LumivexLookAndFeel, CornerResizerDrawsNothing)
{
    LumivexLookAndFeel lnf;
    // Both calls paint on the same image, with the mouse-over and dragging flags both on and then
    // both off, so a single alpha check covers the two.
    const auto image = widgettest::paintInto (20, 20, [&] (juce::Graphics& g) {
        lnf.drawCornerResizer (g, 20, 20, true, true);
        lnf.drawCornerResizer (g, 20, 20, false, false);
    });
    EXPECT_EQ (widgettest::maxAlpha (image), 0);
}
