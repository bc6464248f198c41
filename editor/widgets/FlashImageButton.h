// An image button that fires on press, flips its toggle state on every
// click, flashes a grey veil for 100 ms after each click and can draw a thin
// grey frame. The image is stretched over the whole button.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class FlashImageButton : public juce::ImageButton, public juce::Timer
{
public:
    FlashImageButton();
    ~FlashImageButton() override;

    // Shows the image in every state, stretched to the button's bounds;
    // every pixel of the button reacts to the mouse.
    void setImage (const juce::Image& newImage);

    juce::Colour flashColour { 0x80808080 };
    bool flashing = false;     // the veil is showing
    bool drawBorder = false;   // a 1-pixel 0xff808080 frame round the button
    juce::Image alternateImage; // kept for the owner; never shown by the button itself
    juce::Image image;          // the image last given to setImage

    void paint (juce::Graphics&) override;
    void clicked() override;
    void timerCallback() override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FlashImageButton)
};
