// A text button that fires on press and flips its toggle state on every
// click, filled with its state colour as a rounded rectangle inset by half a
// pixel; its text can be raised by a few pixels. Despite the name it has no
// flash of its own.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class FlashTextButton : public juce::TextButton
{
public:
    explicit FlashTextButton (const juce::String& buttonText = {});

    float cornerSize = 0.0f; // radius of the background's corners
    int textOffsetY = 0;     // the text is drawn this many pixels above centre

    void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FlashTextButton)
};
