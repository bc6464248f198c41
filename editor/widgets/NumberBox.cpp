#include "NumberBox.h"

#include "PointerWarp.h"

#include <cmath>
#include <limits>

namespace
{
bool isDigit (juce::juce_wchar c) { return c >= '0' && c <= '9'; }

// The number typed text holds, read as the box reads it: after any blanks,
// an optional sign, then decimal digits with an optional point and exponent,
// or an infinity ("inf", "infinity" in any case). Text after the number
// counts only while it holds no digit, so "12 beats" is 12; digits there
// mean the number would not be read as written ("1,5", "0x10", "1.5.2").
// NaN when the text holds no such number ("abc", "nan", a blank).
double typedNumber (const juce::String& typed)
{
    const juce::String text = typed.trimStart();
    auto p = text.getCharPointer();
    const auto start = p;

    if (*p == '+' || *p == '-')
        ++p;

    // An infinity is a word of its own: "info" holds no number.
    const auto infinityWord = [p] () -> int {
        const juce::String afterSign (p);
        for (const int length : { 8, 3 })
            if (afterSign.substring (0, length).equalsIgnoreCase (juce::String ("infinity").substring (0, length))
                && ! juce::CharacterFunctions::isLetter (afterSign[length]))
                return length;
        return 0;
    }();

    auto rest = p;
    if (infinityWord > 0)
        rest += infinityWord;
    else
    {
        int digits = 0;
        for (; isDigit (*rest); ++rest)
            ++digits;
        if (*rest == '.')
            for (++rest; isDigit (*rest); ++rest)
                ++digits;
        if (digits == 0)
            return std::numeric_limits<double>::quiet_NaN();

        // An exponent counts only with its digits: "2e" is 2 and some text.
        if (*rest == 'e' || *rest == 'E')
        {
            auto exponent = rest + 1;
            if (*exponent == '+' || *exponent == '-')
                ++exponent;
            if (isDigit (*exponent))
                for (rest = exponent; isDigit (*rest); ++rest) {}
        }
    }

    for (auto after = rest; ! after.isEmpty(); ++after)
        if (isDigit (*after))
            return std::numeric_limits<double>::quiet_NaN();

    const juce::String number (start, rest);
    if (number.containsIgnoreCase ("inf"))
        return number.startsWithChar ('-') ? -std::numeric_limits<double>::infinity()
                                           : std::numeric_limits<double>::infinity();
    // A long exponent overflows to an infinity, which clamps like one.
    return number.getDoubleValue();
}
} // namespace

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
    // Text without a number leaves the previous value, shown again: a slip
    // of the keyboard must not turn the beats into 1.
    store (typedNumber (getText()), juce::sendNotification);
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
    // grid step negative and the waveform's snapping loop endless. It is no
    // value at all, so the box keeps the one it has; infinities clamp to the
    // limit on their side like any other large number.
    if (! std::isnan (candidate))
        value = (ValueType) juce::jmax ((double) minValue, juce::jmin ((double) maxValue, candidate));
    setText (juce::String (value), notification);
}

template class NumberBox<float>;
