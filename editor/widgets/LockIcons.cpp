/*
 * Draws one padlock shape twice into square images, swapping the ground and lock colours between
 * the two.
 */
#include "LockIcons.h"

namespace
{
void drawPadlock (juce::Image& image, float w, float h, juce::Colour ground, juce::Colour lock)
{
    juce::Graphics g (image);
    g.fillAll (ground);

    g.setColour (lock);
    // At 500 x 500 the body covers x 125 to 375 and y 217 to 383. The shackle's ring reaches down
    // to y = 300, so the two overlap and read as one shape.
    g.fillRect (juce::Rectangle<float> (w * 0.25f, h / 3.0f + 50.0f, w - w * 0.5f, h - h * 0.5f - h / 15.0f - 50.0f));
    g.drawEllipse (175.0f, 120.0f, 150.0f, 150.0f, 60.0f); // the shackle
}
} // namespace

LockIcons::LockIcons (juce::Colour colour)
    : unlockedImage (juce::Image::ARGB, 500, 500, true),
      lockedImage (juce::Image::ARGB, 500, 500, true)
{
    drawPadlock (unlockedImage, width, height, juce::Colour (0xff000000), colour);
    drawPadlock (lockedImage, width, height, colour, juce::Colour (0xff000000));
}
