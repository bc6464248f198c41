// A number box shown as a label: dragged vertically (the value moves to the
// next multiple of 0.01 in the direction of the drag, `step` per pixel),
// reset by a double-click, and edited as text after a single click. Typed
// text gives the number it starts with, clamped to the limits; text that
// holds no number leaves the value as it was. The pointer is hidden during
// a drag and put back where the press happened.
// Instantiated for float only; the transport panel uses it as its beats box.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

template <typename ValueType>
class NumberBox : public juce::Label
{
public:
    NumberBox();

    void mouseDown (const juce::MouseEvent& event) override;
    void mouseDrag (const juce::MouseEvent& event) override;
    void mouseUp (const juce::MouseEvent& event) override;
    void mouseDoubleClick (const juce::MouseEvent& event) override;
    void textWasEdited() override;

    // Stores the new value clamped to [minValue, maxValue] and shows it.
    // A value that is not a number keeps the previous one (shown again).
    void setValue (ValueType newValue, juce::NotificationType notification);

    ValueType value = 0;
    ValueType maxValue = 0;
    ValueType minValue = 0;
    ValueType step = 1;
    ValueType defaultValue = 0;
    int lastMouseY = 0;
    juce::Point<int> pressScreenPosition;
    bool dragged = false;

private:
    // Clamps in double before narrowing, so that neither a NaN nor a number
    // beyond the value type's range ever reaches `value`.
    void store (double candidate, juce::NotificationType notification);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NumberBox)
};

extern template class NumberBox<float>;
