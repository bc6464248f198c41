// A vertical bar meter in decibels: a dark background and a bar from the
// bottom up to `levelDb` between `minDb` (bottom edge) and `maxDb` (top
// edge). The bar shows the part of a gradient fixed to the whole meter,
// amber at the bottom to red at the top, so a low level is amber only. The
// owner writes `levelDb`, clamped to the meter's range, and repaints.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class LevelMeter : public juce::Component
{
public:
    LevelMeter() = default;

    void paint (juce::Graphics& g) override;
    void resized() override;

    float levelDb = -60.0f;
    float minDb = -60.0f;
    float maxDb = 6.0f;
    juce::ColourGradient gradient;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LevelMeter)
};
