// The drawing rules the editor's text buttons share: which colour a button
// is filled with in its current state, and how its text is placed. The
// look-and-feel and the button classes call these, so every text button
// lights up, dims and labels itself the same way.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace ButtonDrawing
{
// The background colour for the button's state: its buttonOnColourId colour
// when toggled on, else its buttonColourId colour; half the alpha when it or
// any ancestor is disabled; contrasted by 0.2 when drawn pressed, else by
// 0.05 when drawn highlighted.
juce::Colour stateColour (const juce::Button& button, bool highlighted, bool down);

// The text colour: textColourOnId when toggled on, else textColourOffId;
// half the alpha when the button or any ancestor is disabled.
juce::Colour textColour (const juce::Button& button);

// Draws the button's text fitted into textArea, centred, in up to two
// lines, in the font the look-and-feel gives for the button's height and in
// textColour. When the button is too narrow for the text indents that a
// rounded button would need, nothing is drawn; the indents never narrow
// textArea itself.
void drawText (juce::Graphics& g, juce::LookAndFeel& lookAndFeel, juce::TextButton& button,
               juce::Rectangle<int> textArea);
} // namespace ButtonDrawing
