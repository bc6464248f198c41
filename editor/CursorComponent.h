// The playback cursor: a white line at the read position, drawn over the
// waveform area on a transparent component that lets every mouse event
// through to the waveform below.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class SorvaneAudioProcessor;

class CursorComponent : public juce::Component, public juce::Timer
{
public:
    explicit CursorComponent (SorvaneAudioProcessor& processor);
    ~CursorComponent() override;

    void paint (juce::Graphics& g) override;
    void timerCallback() override;

    // Where the line is drawn now; negative when none is drawn.
    float cursorX() const;

    SorvaneAudioProcessor& processor;

private:
    float paintedX = -1.0f;
    int paintedWidth = -1;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CursorComponent)
};
