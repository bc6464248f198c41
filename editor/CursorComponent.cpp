#include "CursorComponent.h"

#include "SorvaneAudioProcessor.h"

#include "nmf_engine.h"

#include <cmath>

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

void CursorComponent::timerCallback()
{
    // The whole area is repainted, but only when the line moved, appeared or
    // went: an idle transport costs no painting.
    const float x = cursorX();
    if (x == paintedX && getWidth() == paintedWidth)
        return;
    paintedX = x;
    paintedWidth = getWidth();
    repaint();
}

void CursorComponent::paint (juce::Graphics& g)
{
    const float x = cursorX();
    if (x < 0.0f)
        return;
    g.setColour (juce::Colours::white);
    g.drawLine (x, 0.0f, x, static_cast<float> (getHeight()), 2.0f);
}
