// Synthetic mouse events for driving a component's own handlers directly
// (mouseDown, mouseDrag, mouseUp, mouseDoubleClick). JUCE's Button reads the
// real mouse state, so these reach only handlers that a class overrides;
// tests that need a real press use a window and the real mouse source.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace editortest
{
// An event at (x, y) in the component's own coordinates, as the main mouse
// source would deliver it; the press position is pressAt (defaults to the
// same point), and clicks is the click count (2 for a double-click).
inline juce::MouseEvent mouseEvent (juce::Component& component, float x, float y,
                                    juce::Point<float> pressAt = { -1.0f, -1.0f }, int clicks = 1,
                                    bool dragged = false)
{
    auto source = juce::Desktop::getInstance().getMainMouseSource();
    const juce::Point<float> position (x, y);
    const auto press = pressAt.x < 0.0f ? position : pressAt;
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (source, position, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier),
                             juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                             juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                             juce::MouseInputSource::defaultTiltY, &component, &component, now, press, now,
                             clicks, dragged);
}
} // namespace editortest
