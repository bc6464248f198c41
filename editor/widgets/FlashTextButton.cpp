/*
 * Sets up a toggling, press-triggered button and paints its background and text through the shared
 * ButtonDrawing rules.
 */
#include "FlashTextButton.h"

#include "ButtonDrawing.h"

FlashTextButton::FlashTextButton (const juce::String& buttonText)
    : juce::TextButton (buttonText)
{
    setClickingTogglesState (true);
    setTriggeredOnMouseDown (true);
}

void FlashTextButton::paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    g.setColour (ButtonDrawing::stateColour (*this, shouldDrawButtonAsHighlighted, shouldDrawButtonAsDown));
    g.fillRoundedRectangle (0.5f, 0.5f, (float) juce::jmax (0, getWidth() - 1), (float) juce::jmax (0, getHeight() - 1),
                            cornerSize);

    // Moves the text area up without shrinking it: an offset of 3 gives y = -3 at full height. It
    // calls drawText directly because the look-and-feel's drawButtonText takes no area.
    ButtonDrawing::drawText (g, getLookAndFeel(), *this, { 0, -textOffsetY, getWidth(), getHeight() });
}
