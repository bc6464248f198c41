/*
 * Defines a fixed gradient of three colours and samples any gradient into a list of colours, by
 * having JUCE fill a pixel table that is then converted entry by entry.
 */
#include "ComponentColours.h"

namespace ComponentColours
{
juce::ColourGradient makeGradient()
{
    juce::ColourGradient gradient (juce::Colour (0xffe0ac23), 0.0f, 0.0f, juce::Colour (0xff14b2a0), 0.0f, 300.0f,
                                   false);
    gradient.addColour (0.4, juce::Colour (0xff9b55e6));
    return gradient;
}

std::vector<juce::Colour> table (const juce::ColourGradient& gradient, int numComponents)
{
    // Also keeps a negative count from turning into a huge size in the cast below.
    if (numComponents < 1)
        return {};
    std::vector<juce::PixelARGB> pixels (static_cast<size_t> (numComponents));
    gradient.createLookupTable (pixels.data(), numComponents);
    std::vector<juce::Colour> colours;
    colours.reserve (pixels.size());
    for (auto p : pixels)
    {
        // The table holds premultiplied pixels; every stop here is opaque.
        p.unpremultiply();
        colours.emplace_back (p.getInARGBMaskOrder());
    }
    return colours;
}
} // namespace ComponentColours
