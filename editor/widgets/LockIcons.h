// The two pictures of a strip's lock button, 500 x 500 and opaque
// everywhere: unlockedImage is a padlock in the given colour on black,
// lockedImage a black padlock on a square of the colour.
#pragma once

#include <juce_graphics/juce_graphics.h>

struct LockIcons
{
    explicit LockIcons (juce::Colour colour);

    juce::Image unlockedImage;
    juce::Image lockedImage;
    float width = 500.0f;
    float height = 500.0f;
};
