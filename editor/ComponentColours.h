// The colours of the components: component i among K takes entry i of the
// K-entry lookup table of one gradient, from amber through purple to teal.
// The strips and the waveform each keep such a gradient and build the same
// table, so a strip and its component's waveform always share a colour.
#pragma once

#include <juce_graphics/juce_graphics.h>

#include <vector>

namespace ComponentColours
{
// Linear, 0xffe0ac23 at (0, 0) to 0xff14b2a0 at (0, 300), with 0xff9b55e6
// at proportion 0.4.
juce::ColourGradient makeGradient();

// JUCE's K-entry lookup table of the gradient; empty for K below 1.
std::vector<juce::Colour> table (const juce::ColourGradient& gradient, int numComponents);
} // namespace ComponentColours
