// Small helpers the widget tests share: painting straight into an image,
// and finding where something other than a known background was drawn.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace widgettest
{
// A cleared ARGB image of the given size with a graphics context on it,
// handed to draw.
inline juce::Image paintInto (int width, int height, const std::function<void (juce::Graphics&)>& draw)
{
    juce::Image image (juce::Image::ARGB, width, height, true);
    {
        juce::Graphics g (image);
        draw (g);
    }
    return image;
}

// The smallest rectangle holding every pixel for which isInk is true
// (empty when there is none).
inline juce::Rectangle<int> inkBounds (const juce::Image& image, const std::function<bool (juce::Colour)>& isInk)
{
    int left = image.getWidth(), top = image.getHeight(), right = -1, bottom = -1;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (isInk (image.getPixelAt (x, y)))
            {
                left = juce::jmin (left, x);
                right = juce::jmax (right, x);
                top = juce::jmin (top, y);
                bottom = juce::jmax (bottom, y);
            }
    return right < 0 ? juce::Rectangle<int>() : juce::Rectangle<int>::leftTopRightBottom (left, top, right + 1, bottom + 1);
}

// Pumps the message loop until done() holds or the deadline passes; returns
// done(). Never a fixed sleep: a loaded machine only makes it slower.
template <typename Condition>
bool pumpUntil (Condition done, int timeoutMs = 5000)
{
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    while (! done() && juce::Time::getMillisecondCounter() < deadline)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (2);
    return done();
}

// JUCE 7.0.5's timer thread takes the time since it last woke off the first
// period of a timer started while it sleeps (it sleeps up to 100 ms when no
// timer is due), so a lone timer's first tick can come almost at once. In
// the editor its own 30 ms timer keeps that thread awake. Tests that time
// a button's timer run one of these beside it, which keeps the thread
// awake every 2 ms, so the first period is short by 2 ms at most.
class TimerThreadKeepAwake : private juce::Timer
{
public:
    TimerThreadKeepAwake() { startTimer (2); }
    ~TimerThreadKeepAwake() override { stopTimer(); }

private:
    void timerCallback() override {}
};

// Any pixel that is not fully transparent.
inline bool visible (juce::Colour c) { return c.getAlpha() > 0; }

// The most opaque alpha anywhere in the image.
inline int maxAlpha (const juce::Image& image)
{
    int most = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            most = juce::jmax (most, (int) image.getPixelAt (x, y).getAlpha());
    return most;
}

// Whether some pixel matches the colour within the tolerance.
inline bool containsColour (const juce::Image& image, juce::Colour colour, int tolerance = 3)
{
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
        {
            const auto c = image.getPixelAt (x, y);
            if (std::abs (c.getRed() - colour.getRed()) <= tolerance
                && std::abs (c.getGreen() - colour.getGreen()) <= tolerance
                && std::abs (c.getBlue() - colour.getBlue()) <= tolerance
                && std::abs (c.getAlpha() - colour.getAlpha()) <= tolerance)
                return true;
        }
    return false;
}

// A solid glyph (U+25A0, black square): its inside is drawn at the text
// colour exactly, so colour checks need no glyph shapes.
inline juce::String solidGlyphs (int count)
{
    juce::String s;
    for (int i = 0; i < count; ++i)
        s << juce::String (juce::CharPointer_UTF8 ("\xe2\x96\xa0"));
    return s;
}
} // namespace widgettest
