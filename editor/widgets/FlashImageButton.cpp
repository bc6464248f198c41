/*
 * Runs the flash after a click: clicked() sets the flag and starts the timer, paint() lays
 * flashColour over the image while the flag is set, and timerCallback() clears it and repaints.
 */
#include "FlashImageButton.h"

namespace
{
constexpr int flashMs = 100;
}

FlashImageButton::FlashImageButton()
{
    setClickingTogglesState (true);
    setTriggeredOnMouseDown (true);
}

FlashImageButton::~FlashImageButton()
{
    stopTimer();
}

void FlashImageButton::setImage (const juce::Image& newImage)
{
    image = newImage;
    // The transparent overlay colours leave the image untinted in all three states, so the veil
    // and the frame are the only marks paint() adds.
    setImages (false, true, false,
               image, 1.0f, juce::Colours::transparentBlack,
               image, 1.0f, juce::Colours::transparentBlack,
               image, 1.0f, juce::Colours::transparentBlack,
               0.0f);
    repaint();
}

void FlashImageButton::paint (juce::Graphics& g)
{
    // The button's own bookkeeping and the image for the current state.
    ImageButton::paint (g);

    if (flashing)
        g.fillAll (flashColour);

    // Drawn after the veil, so the frame keeps its own grey during a flash.
    if (drawBorder)
    {
        g.setColour (juce::Colour (0xff808080));
        g.drawRect (0, 0, getWidth(), getHeight(), 1);
    }
}

void FlashImageButton::clicked()
{
    // A click during a flash starts the 100 ms again.
    flashing = true;
    stopTimer();
    startTimer (flashMs);
    repaint();
}

void FlashImageButton::timerCallback()
{
    stopTimer();
    flashing = false;
    repaint();
}
