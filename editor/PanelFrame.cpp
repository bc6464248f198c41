/*
 * Fills the panel's local bounds, so callers paint their own content afterwards.
 */
#include "PanelFrame.h"

void paintPanelFrame (juce::Graphics& g, const juce::Component& panel)
{
    g.setColour (juce::Colour::fromFloatRGBA (0.31f, 0.31f, 0.31f, 1.0f));
    g.fillRoundedRectangle (panel.getLocalBounds().toFloat(), 4.0f);
}
