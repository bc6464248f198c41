#include "DarkPanel.h"

void fillDarkPanel (juce::Graphics& g, int width, int height)
{
    g.setColour (juce::Colour (0xff242424));
    g.fillRect (0, 0, width, height);

    // A rounded rectangle of negative size is not empty to JUCE's path
    // builder: it turns inside out and paints a sliver. Only a panel with
    // room inside its margins gets the lighter grey.
    if (width <= 20 || height <= 20)
        return;
    g.setColour (juce::Colour (0xff4f4f4f));
    g.fillRoundedRectangle (10.0f, 10.0f, (float) (width - 20), (float) (height - 20), 4.0f);
}
