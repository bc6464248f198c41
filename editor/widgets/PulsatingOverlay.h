// A component laid over a control that pulses a colour in and out to say
// that something is waiting: the alpha rises by 0.1 every 30 ms to 1, falls
// back to 0 and rises again (600 ms a cycle). Clicks pass through it to the
// control below. Owners show it and call start and stop themselves.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class PulsatingOverlay : public juce::Component, public juce::Timer
{
public:
    PulsatingOverlay();
    ~PulsatingOverlay() override;

    void paint (juce::Graphics& g) override;
    void timerCallback() override;

    // From transparent, rising, every 30 ms.
    void start();
    // Stops the pulse and leaves the overlay transparent.
    void stop();

    bool active = false;
    bool rising = true;
    juce::Colour colour { 0xff14b2a0 };
    float alpha = 0.0f;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PulsatingOverlay)
};
