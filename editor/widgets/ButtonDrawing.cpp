/*
 * Turns a button's toggle, enabled and mouse state into colours and places its text. The functions
 * keep no state and look colours up through the button, so a colour set on one button affects that
 * button alone.
 */
#include "ButtonDrawing.h"

namespace ButtonDrawing
{
juce::Colour stateColour (const juce::Button& button, bool highlighted, bool down)
{
    auto colour = button.findColour (button.getToggleState() ? juce::TextButton::buttonOnColourId
                                                             : juce::TextButton::buttonColourId)
                      .withMultipliedAlpha (button.isEnabled() ? 1.0f : 0.5f);

    // Pressed is tested first because JUCE reports a pressed button as highlighted too.
    if (down)
        return colour.contrasting (0.2f);
    if (highlighted)
        return colour.contrasting (0.05f);
    return colour;
}

juce::Colour textColour (const juce::Button& button)
{
    return button.findColour (button.getToggleState() ? juce::TextButton::textColourOnId
                                                      : juce::TextButton::textColourOffId)
        .withMultipliedAlpha (button.isEnabled() ? 1.0f : 0.5f);
}

void drawText (juce::Graphics& g, juce::LookAndFeel& lookAndFeel, juce::TextButton& button,
               juce::Rectangle<int> textArea)
{
    const auto font = lookAndFeel.getTextButtonFont (button, button.getHeight());
    g.setFont (font);
    g.setColour (textColour (button));

    const int width = button.getWidth();
    // For a 50 x 20 button with an 11-pixel font, cornerSize is 10 and fontHeight 7, so each
    // indent is min (7, 2 + 5) = 7 and 36 pixels remain. A connected side gets min (7, 2 + 2) = 4.
    const int cornerSize = juce::jmin (width, button.getHeight()) / 2;
    const int fontHeight = juce::roundToInt (font.getHeight() * 0.6f);
    const int leftIndent = juce::jmin (fontHeight, 2 + cornerSize / (button.isConnectedOnLeft() ? 4 : 2));
    const int rightIndent = juce::jmin (fontHeight, 2 + cornerSize / (button.isConnectedOnRight() ? 4 : 2));

    if (width - leftIndent - rightIndent > 0)
        g.drawFittedText (button.getButtonText(), textArea, juce::Justification::centred, 2);
}
} // namespace ButtonDrawing
