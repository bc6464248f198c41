#include "LevelMeter.h"

void LevelMeter::paint (juce::Graphics& g)
{
    const float width = (float) getWidth();
    const float height = (float) getHeight();
    g.setColour (juce::Colour::fromFloatRGBA (0.06f, 0.06f, 0.06f, 1.0f));
    g.fillRect (0.0f, 0.0f, width, height);

    // A level at or below the bottom has no bar; so has a level that is not
    // a number, which the clamp to the height alone would turn into a full one.
    const float scaled = (levelDb - minDb) * height / (maxDb - minDb);
    if (! (scaled > 0.0f))
        return;
    const float barHeight = juce::jmin (height, scaled);
    g.setGradientFill (gradient);
    g.fillRect (0.0f, height - barHeight, width, barHeight);
}

void LevelMeter::resized()
{
    gradient = juce::ColourGradient (juce::Colour (0xffe09939), 0.0f, (float) getHeight(),
                                     juce::Colour (0xffff0000), 0.0f, 0.0f, false);
}
