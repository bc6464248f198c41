#include "PanBox.h"

#include "PointerWarp.h"

#include <cstdint>

void PanBox::mouseDown (const juce::MouseEvent& event)
{
    if (! isEnabled())
        return;
    lastMouseY = event.y;
    pressScreenPosition = event.getScreenPosition();
}

void PanBox::mouseDrag (const juce::MouseEvent& event)
{
    if (! isEnabled())
        return;
    setMouseCursor (juce::MouseCursor::NoCursor);
    if (event.y != lastMouseY)
        value += (lastMouseY - event.y) * step;
    lastMouseY = event.y;
    dragged = true;
    value = juce::jmax (minValue, juce::jmin (maxValue, value));
    refresh (juce::sendNotification);
}

void PanBox::mouseUp (const juce::MouseEvent&)
{
    if (! isEnabled() || ! dragged)
        return;
    dragged = false;
    PointerWarp::moveTo (pressScreenPosition);
    setMouseCursor (juce::MouseCursor::NormalCursor);
}

void PanBox::mouseDoubleClick (const juce::MouseEvent&)
{
    if (! isEnabled())
        return;
    value = defaultValue;
    refresh (juce::sendNotification);
}

void PanBox::refresh (juce::NotificationType notification)
{
    setText (juce::String (value), notification);
}

void PanBox::paint (juce::Graphics& g)
{
    const int width = getWidth();
    const int height = getHeight();
    g.fillAll (findColour (juce::Label::backgroundColourId));

    // Each integer between zero and the value owns one pixel column at its
    // place between the limits. Limits that enclose no range have no places
    // (the column position would divide by zero), so then no bar is drawn.
    // The position is computed in 64 bits so that wide ranges cannot overflow.
    const std::int64_t range = (std::int64_t) maxValue - minValue;
    if (range != 0 && height > 0)
    {
        g.setColour (barColour);
        for (int i = juce::jmin (value, 0); i < juce::jmax (value, 0); ++i)
        {
            const auto x = ((std::int64_t) i - minValue) * width / range;
            if (x >= 0 && x < width)
                g.fillRect ((int) x, 0, 1, height);
        }
    }

    const float alphaScale = isEnabled() ? 1.0f : 0.5f;
    const auto font = getFont();
    const auto area = getBorderSize().subtractedFrom (getLocalBounds());
    g.setColour (findColour (juce::Label::textColourId).withMultipliedAlpha (alphaScale));
    g.setFont (font);
    g.drawFittedText (getText(), area, getJustificationType(),
                      juce::jmax (1, (int) ((float) area.getHeight() / font.getHeight())),
                      getMinimumHorizontalScale());

    g.setColour (findColour (juce::Label::outlineColourId).withMultipliedAlpha (alphaScale));
    g.drawRect (0, 0, width, height, 1);
}
