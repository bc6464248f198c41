#include "NumberBox.h"

#include "PointerWarp.h"

#include <cmath>

template <typename ValueType>
NumberBox<ValueType>::NumberBox()
{
    setText (juce::String (value), juce::sendNotification);
}

template <typename ValueType>
void NumberBox<ValueType>::mouseDown (const juce::MouseEvent& event)
{
    lastMouseY = event.y;
    pressScreenPosition = event.getScreenPosition();
}

template <typename ValueType>
void NumberBox<ValueType>::mouseDrag (const juce::MouseEvent& event)
{
    setMouseCursor (juce::MouseCursor::NoCursor);
    const int y = event.y;
    const ValueType distance = (ValueType) std::abs (y - lastMouseY);
    double next = (double) value;
    if (y > lastMouseY)
        next = std::floor ((double) (ValueType) (value - distance * step) * 100.0) / 100.0;
    else if (y < lastMouseY)
        next = std::ceil ((double) (ValueType) (value + distance * step) * 100.0) / 100.0;
    lastMouseY = y;
    dragged = true;
    store (next, juce::sendNotification);
}

template <typename ValueType>
void NumberBox<ValueType>::mouseUp (const juce::MouseEvent&)
{
    if (! dragged)
    {
        // A click without a drag edits at once, whatever the label's own
        // single-click setting says.
        showEditor();
        return;
    }
    dragged = false;
    PointerWarp::moveTo (pressScreenPosition);
    setMouseCursor (juce::MouseCursor::NormalCursor);
}

template <typename ValueType>
void NumberBox<ValueType>::mouseDoubleClick (const juce::MouseEvent&)
{
    // Replaces the label's own double-click editing.
    setValue (defaultValue, juce::sendNotification);
}

template <typename ValueType>
void NumberBox<ValueType>::textWasEdited()
{
    // getDoubleValue reads the leading number (0 when there is none), but
    // it also reads "nan" and "inf", and a long exponent overflows to
    // infinity; store() turns those into the limits.
    store (getText().getDoubleValue(), juce::sendNotification);
}

template <typename ValueType>
void NumberBox<ValueType>::setValue (ValueType newValue, juce::NotificationType notification)
{
    store ((double) newValue, notification);
}

template <typename ValueType>
void NumberBox<ValueType>::store (double candidate, juce::NotificationType notification)
{
    // A NaN would pass a plain clamp untouched: a NaN beats value makes the
    // grid step negative and the waveform's snapping loop endless. It counts
    // as "not a number", which the box treats as the lower limit; infinities
    // clamp to the limit on their side like any other large number.
    if (std::isnan (candidate))
        candidate = (double) minValue;
    else
        candidate = juce::jmax ((double) minValue, juce::jmin ((double) maxValue, candidate));
    value = (ValueType) candidate;
    setText (juce::String (value), notification);
}

template class NumberBox<float>;
