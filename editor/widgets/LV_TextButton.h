// A text button filled with its state colour as a rounded rectangle of a
// settable corner radius, labelled through the look-and-feel. Otherwise a
// plain TextButton: it clicks on release and toggles only when its owner
// asks it to.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class LV_TextButton : public juce::TextButton
{
public:
    using juce::TextButton::TextButton;

    // Radius of the background's corners in pixels; 0 gives square corners.
    float cornerSize = 0.0f;

    void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LV_TextButton)
};
