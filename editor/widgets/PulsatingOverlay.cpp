/*
 * Runs a timer-driven triangle wave: start resets the shared alpha, each tick steps it and
 * repaints, and paint turns it into a fill.
 */
#include "PulsatingOverlay.h"

PulsatingOverlay::PulsatingOverlay()
{
    setInterceptsMouseClicks (false, false);
}

PulsatingOverlay::~PulsatingOverlay()
{
    stopTimer();
}

void PulsatingOverlay::start()
{
    alpha = 0.0f;
    active = true;
    rising = true;
    startTimer (30);
}

void PulsatingOverlay::stop()
{
    stopTimer();
    alpha = 0.0f;
    active = false;
    // No further tick will come, so without this the last pulsed colour would stay on screen.
    repaint();
}

void PulsatingOverlay::timerCallback()
{
    if (rising)
    {
        alpha += 0.1f;
        if (alpha > 1.0f)
        {
            alpha = 1.0f;
            rising = false;
        }
    }
    else
    {
        alpha -= 0.1f;
        if (alpha <= 0.0f)
        {
            alpha = 0.0f;
            rising = true;
        }
    }
    repaint();
}

void PulsatingOverlay::paint (juce::Graphics& g)
{
    // The ends map exactly to 0 and 255; between them 0.2 gives 51.
    juce::uint8 alphaByte = 0;
    if (alpha >= 1.0f)
        alphaByte = 255;
    else if (alpha > 0.0f)
        alphaByte = (juce::uint8) juce::roundToInt (alpha * 255.0f);
    g.fillAll (colour.withAlpha (alphaByte));
}
