// The playback cursor: a white line at the read position, drawn over the
// waveform area on a transparent component that lets every mouse event
// through to the waveform below.
//
// Its timer moves the line: it asks to repaint only the strips the line
// leaves and enters, and the line is painted where the timer put it, so the
// waveform below is repainted in those strips only and a line never stays
// behind outside them.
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

    // Where the line belongs now; negative when none is to be drawn.
    float cursorX() const;
    // Where the line was put by the last tick and is painted; negative
    // when none is.
    float paintedCursorX() const { return paintedX; }
    // The strip that holds the line drawn at x, its soft edges included.
    juce::Rectangle<int> stripAt (float x) const;

    SorvaneAudioProcessor& processor;

private:
    float paintedX = -1.0f;
    int paintedWidth = -1;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CursorComponent)
};
