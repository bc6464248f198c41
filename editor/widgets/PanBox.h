// An integer value box: a label with a value bar behind its number. Dragging
// vertically changes the value by `step` per pixel (up raises it), a
// double-click resets it to `defaultValue`. The pointer is hidden during a
// drag and put back where the press happened. The component strips use it as
// the gain box of each component.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class PanBox : public juce::Label
{
public:
    PanBox() = default;

    void mouseDown (const juce::MouseEvent& event) override;
    void mouseDrag (const juce::MouseEvent& event) override;
    void mouseUp (const juce::MouseEvent& event) override;
    void mouseDoubleClick (const juce::MouseEvent& event) override;
    void paint (juce::Graphics& g) override;

    // Shows `value` as a decimal integer; listeners hear of it only when the
    // text changes and the notification asks for it.
    void refresh (juce::NotificationType notification);

    int value = 0;
    int maxValue = 0;
    int minValue = 0;
    int step = 1;
    int defaultValue = 0;
    int lastMouseY = 0;
    juce::Point<int> pressScreenPosition;
    bool dragged = false;
    juce::Colour barColour { 0xff3d9475 };

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PanBox)
};
