/*
 * Paints the rounded background itself but leaves the text to the current look-and-feel, so
 * changing the look-and-feel restyles the label and not the shape.
 */
#include "LV_TextButton.h"

#include "ButtonDrawing.h"

void LV_TextButton::paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    g.setColour (ButtonDrawing::stateColour (*this, shouldDrawButtonAsHighlighted, shouldDrawButtonAsDown));
    g.fillRoundedRectangle (getLocalBounds().toFloat(), cornerSize);

    getLookAndFeel().drawButtonText (g, *this, shouldDrawButtonAsHighlighted, shouldDrawButtonAsDown);
}
