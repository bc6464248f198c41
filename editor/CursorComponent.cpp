#include "CursorComponent.h"

#include "SorvaneAudioProcessor.h"

#include "nmf_engine.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr float kLineThickness = 2.0f;
} // namespace

CursorComponent::CursorComponent (SorvaneAudioProcessor& p) : processor (p)
{
    setInterceptsMouseClicks (false, false);
    startTimer (30);
}

CursorComponent::~CursorComponent()
{
    stopTimer();
}

float CursorComponent::cursorX() const
{
    const NmfLayer* layer = processor.engine->mainLayer;
    if (layer == nullptr || layer->isFactorized.load() == 0)
        return -1.0f;
    const int S = layer->numSamples.load();
    if (S <= 0)
        return -1.0f; // no sound: no position to show
    const float x = static_cast<float> (processor.playPosition.load()) / static_cast<float> (S)
                    * static_cast<float> (getWidth());
    return std::isfinite (x) ? x : -1.0f;
}

juce::Rectangle<int> CursorComponent::stripAt (float x) const
{
    // The line is kLineThickness wide, centred on x, its edges blended into
    // the pixels beside them. A line far outside the area shows nothing: it
    // is taken just outside, where the arithmetic stays in range.
    const float margin = kLineThickness + 2.0f;
    const float cx = std::isnan (x) ? -margin : std::clamp (x, -margin, static_cast<float> (getWidth()) + margin);
    const int left = static_cast<int> (std::floor (cx - kLineThickness / 2.0f)) - 1;
    const int right = static_cast<int> (std::ceil (cx + kLineThickness / 2.0f)) + 1;
    return { left, 0, right - left, getHeight() };
}

void CursorComponent::timerCallback()
{
    // Only when the line moved, appeared or went: an idle transport costs
    // no painting. A new width moves every position: all is repainted.
    const float x = cursorX();
    if (x == paintedX && getWidth() == paintedWidth)
        return;
    if (getWidth() != paintedWidth)
    {
        repaint();
    }
    else
    {
        if (paintedX >= 0.0f)
            repaint (stripAt (paintedX));
        if (x >= 0.0f)
            repaint (stripAt (x));
    }
    paintedX = x;
    paintedWidth = getWidth();
}

void CursorComponent::paint (juce::Graphics& g)
{
    // Where the last tick put it, not where the position is by now: the
    // repainted strips are the ones around this x. A line wholly right of
    // the area (a position beyond the sound) shows nothing and is not
    // drawn: JUCE's path filling overflows its integer bounds far out.
    if (paintedX < 0.0f || paintedX > static_cast<float> (getWidth()) + kLineThickness)
        return;
    g.setColour (juce::Colours::white);
    g.drawLine (paintedX, 0.0f, paintedX, static_cast<float> (getHeight()), kLineThickness);
}
