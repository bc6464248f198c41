/*
 * Draws the editor's buttons, combo boxes, rotary sliders, tooltips and progress bars in a flat
 * style. JUCE calls each override while laying out or painting a component; most colours come from
 * findColour, so owners can change them per component, while sizes and a few greys are fixed here.
 * Two paths cross methods: drawButtonText goes through ButtonDrawing::drawText, which comes back
 * for getTextButtonFont, and positionComboBoxText takes its font from getComboBoxFont. Nothing is
 * stored between calls.
 */
#include "LumivexLookAndFeel.h"

#include "ButtonDrawing.h"

namespace
{
// Used for both the combo box outline and the progress bar frame, so a change here alters both.
const juce::Colour outlineGrey (0xff808080);
const juce::Colour accentTeal (0xff14b2a0);
const juce::Colour tooltipFill (0xffd3d3d3);
} // namespace

//==============================================================================
juce::Font LumivexLookAndFeel::getTextButtonFont (juce::TextButton&, int buttonHeight)
{
    // The font follows the button's height up to 11 pixels: a button 8 high gets 8, one 20 high
    // gets 11.
    return juce::Font (juce::jmin ((float) buttonHeight, 11.0f));
}

void LumivexLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    // Passing *this makes drawText ask this look-and-feel for the font, even if the button itself
    // has another one set.
    ButtonDrawing::drawText (g, *this, button, { 0, 0, button.getWidth(), button.getHeight() });
}

//==============================================================================
void LumivexLookAndFeel::drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area, bool isSeparator,
                                            bool isActive, bool isHighlighted, bool /*isTicked*/, bool hasSubMenu,
                                            const juce::String& text, const juce::String& shortcutKeyText,
                                            const juce::Drawable* icon, const juce::Colour* textColour)
{
    // The menus only ever list choices whose current one the box already
    // shows, so a ticked item is drawn like any other.
    LookAndFeel_V4::drawPopupMenuItem (g, area, isSeparator, isActive, isHighlighted, false, hasSubMenu, text,
                                       shortcutKeyText, icon, textColour);
}

//==============================================================================
void LumivexLookAndFeel::drawComboBox (juce::Graphics& g, int width, int height, bool, int, int, int, int,
                                       juce::ComboBox& box)
{
    g.setColour (box.findColour (juce::ComboBox::backgroundColourId));
    g.fillRect (0, 0, width, height);

    // Stroked along the half-pixel rectangle, so the line covers exactly the
    // outermost row and column of pixels.
    juce::Path outline;
    // The clamp keeps a box of zero width or height from producing a rectangle of negative size.
    outline.addRectangle (0.5f, 0.5f, (float) juce::jmax (width - 1, 0), (float) juce::jmax (height - 1, 0));
    g.setColour (outlineGrey);
    g.strokePath (outline, juce::PathStrokeType (1.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));

    // A small arrow at a fixed place near the top right, whatever the height.
    const auto w = (float) width;
    juce::Path arrow;
    // For a box 100 wide the corners are (88, 7), (91, 11) and (94, 7), a triangle pointing down.
    // The last line returns to the start, so the stroke below covers all three sides.
    arrow.startNewSubPath (w - 12.0f, 7.0f);
    arrow.lineTo (w - 9.0f, 11.0f);
    arrow.lineTo (w - 6.0f, 7.0f);
    arrow.lineTo (w - 12.0f, 7.0f);

    // withAlpha replaces the alpha of the colour found, so any transparency set in arrowColourId
    // is lost.
    g.setColour (box.findColour (juce::ComboBox::arrowColourId).withAlpha (box.isEnabled() ? 0.9f : 0.2f));
    g.fillPath (arrow);
    g.strokePath (arrow, juce::PathStrokeType (1.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
}

juce::Font LumivexLookAndFeel::getComboBoxFont (juce::ComboBox& box)
{
    // A box 14 high gets 11.9; from 15 up the limit of 12 applies.
    return juce::Font (juce::jmin (0.85f * (float) box.getHeight(), 12.0f));
}

void LumivexLookAndFeel::positionComboBoxText (juce::ComboBox& box, juce::Label& label)
{
    // The pixel left free above and below keeps the label off the outline. JUCE calls this when
    // the box is resized, so setting the font here keeps the text size in step with the height.
    label.setBounds (6, 1, box.getWidth() - 10, box.getHeight() - 2);
    label.setFont (getComboBoxFont (box));
}

//==============================================================================
juce::BorderSize<int> LumivexLookAndFeel::getLabelBorderSize (juce::Label&)
{
    // The order is top, left, bottom, right, so the wider gap of 4 is on the left.
    return { 2, 4, 2, 2 };
}

//==============================================================================
void LumivexLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider& slider)
{
    // Leaves a 10-pixel margin on each side; the clamp stops a small area from giving a negative
    // size, and the centre is then taken from what remains.
    const auto w = (float) juce::jmax (width - 20, 0);
    const auto h = (float) juce::jmax (height - 20, 0);
    const auto cx = (float) x + 10.0f + w / 2.0f;
    const auto cy = (float) y + 10.0f + h / 2.0f;

    // The stroke is 3.5 wide and centred on the arc, so taking off half of it keeps its outer edge
    // inside the margin. A 60 x 60 area gives 40 / 2 - 1.75 = 18.25.
    const auto arcRadius = juce::jmin (w, h) / 2.0f - 1.75f;
    // sliderPos is a proportion from 0 to 1, so 0 lands on the start angle and 1 on the end angle.
    const auto toAngle = rotaryStartAngle + sliderPos * (rotaryEndAngle - rotaryStartAngle);
    const juce::PathStrokeType stroke (3.5f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);

    // A radius of zero or less (an area of 23 pixels or less) gives empty
    // arcs: the path adds nothing, and only the thumb shows.
    juce::Path track;
    track.addCentredArc (cx, cy, arcRadius, arcRadius, 0.0f, rotaryStartAngle, rotaryEndAngle, true);
    g.setColour (slider.findColour (juce::Slider::rotarySliderOutlineColourId));
    g.strokePath (track, stroke);

    // A disabled slider keeps its track and thumb but loses the value arc.
    if (slider.isEnabled())
    {
        juce::Path valueArc;
        valueArc.addCentredArc (cx, cy, arcRadius, arcRadius, 0.0f, rotaryStartAngle, toAngle, true);
        g.setColour (slider.findColour (juce::Slider::rotarySliderFillColourId));
        g.strokePath (valueArc, stroke);
    }

    // JUCE measures arc angles clockwise from the top, cos and sin from the right, hence the
    // quarter turn taken off. With toAngle = 0 this gives (cx, cy - arcRadius), the top of the
    // arc.
    const auto thumbX = cx + arcRadius * std::cos (toAngle - juce::MathConstants<float>::halfPi);
    const auto thumbY = cy + arcRadius * std::sin (toAngle - juce::MathConstants<float>::halfPi);
    g.setColour (slider.findColour (juce::Slider::thumbColourId));
    g.fillEllipse (thumbX - 3.5f, thumbY - 3.5f, 7.0f, 7.0f);
}

//==============================================================================
void LumivexLookAndFeel::drawCornerResizer (juce::Graphics&, int, int, bool, bool)
{
}

//==============================================================================
void LumivexLookAndFeel::drawTooltip (juce::Graphics& g, const juce::String& text, int width, int height)
{
    g.setColour (tooltipFill);
    g.fillRoundedRectangle (0.0f, 0.0f, (float) width, (float) height, 5.0f);

    // No component is passed in, so the colour comes from the look-and-feel itself.
    g.setColour (findColour (juce::TooltipWindow::outlineColourId));
    g.drawRoundedRectangle (0.5f, 0.5f, (float) juce::jmax (width - 1, 0), (float) juce::jmax (height - 1, 0), 5.0f,
                            1.0f);

    juce::AttributedString tip;
    tip.setJustification (juce::Justification::centred);
    tip.append (text, juce::Font (12.0f), juce::Colours::black);

    juce::TextLayout layout;
    // Text wider than 400 pixels wraps into lines of similar length instead of a full line and a
    // short remainder.
    layout.createLayoutWithBalancedLineLengths (tip, 400.0f);
    layout.draw (g, { 0.0f, 0.0f, (float) width, (float) height });
}

//==============================================================================
void LumivexLookAndFeel::drawProgressBar (juce::Graphics& g, juce::ProgressBar& bar, int width, int height,
                                          double progress, const juce::String& textToShow)
{
    const auto background = bar.findColour (juce::ProgressBar::backgroundColourId);
    const auto foreground = bar.findColour (juce::ProgressBar::foregroundColourId);
    const int barWidth = bar.getWidth();
    const int barHeight = bar.getHeight();

    g.setColour (background);
    g.fillRect (0, 0, barWidth, barHeight);

    g.setColour (outlineGrey);
    g.drawRect (0, 0, barWidth, barHeight, 1);

    // Outside 0..1 the progress is unknown: no fill and no animation.
    if (progress >= 0.0 && progress <= 1.0)
    {
        // Keeps the fill off the frame drawn above. The fill is still measured over the whole
        // width: at 0.5 a bar 200 wide is filled up to x = 100, with its first pixel hidden. The
        // clip stays in force for the text below.
        g.reduceClipRegion (1, 1, barWidth - 2, barHeight - 2);
        g.setColour (foreground);
        g.fillRect (juce::Rectangle<float> (0.0f, 0.0f, (float) (progress * barWidth), (float) barHeight));
    }

    if (textToShow.isNotEmpty())
    {
        // The exact comparisons pick out the two end states, where the text lies on one colour
        // only. In between, it may straddle fill and background, so it needs a colour that
        // contrasts with both; progress outside 0..1 takes that branch too.
        if (progress == 1.0)
            g.setColour (juce::Colours::black);
        else if (progress == 0.0)
            g.setColour (accentTeal);
        else
            g.setColour (juce::Colour::contrasting (background, foreground));

        g.setFont (juce::Font (juce::Font::getDefaultSansSerifFontName(), "Bold", 12.0f));
        g.drawText (textToShow, 0, 0, width, height, juce::Justification::centred, false);
    }
}

bool LumivexLookAndFeel::isProgressBarOpaque (juce::ProgressBar&)
{
    // Makes JUCE paint what lies behind the bar first, which a translucent background colour
    // depends on.
    return false;
}
