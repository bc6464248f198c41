// The reset picture of the strips and the time-shape panel: a thick
// three-quarter circle from 12 o'clock clockwise to 9 o'clock with an
// arrowhead at 12 o'clock, in the given colour on opaque black, 500 x 500.
#pragma once

#include <juce_graphics/juce_graphics.h>

struct ResetIcon
{
    explicit ResetIcon (juce::Colour colour);

    juce::Image image;
    float width = 500.0f;
    float height = 500.0f;
};
