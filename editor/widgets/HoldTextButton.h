// A text button that fires on press and, while held, repeats its click
// every repeatIntervalMs; releasing it gives one last click with the toggle
// state off. With holdEnabled false a press gives exactly one click (toggle
// on) and the release switches the toggle off silently. It handles mouse
// presses and releases itself instead of JUCE's button logic; while
// disabled it ignores presses.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class HoldTextButton : public juce::TextButton, public juce::Timer
{
public:
    explicit HoldTextButton (const juce::String& buttonText = {});
    ~HoldTextButton() override;

    int repeatIntervalMs = 100; // period of the repeated click while held
    bool holdEnabled = true;    // holding the button repeats its click
    int cornerSize = 0;         // radius of the background's corners, whole pixels

    void mouseDown (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void clicked() override;
    void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    void timerCallback() override;

protected:
    void handleCommandMessage (int commandId) override;

private:
    // Repeat clicks travel as posted messages. These count the ones posted
    // and not yet delivered, and how many of those belong to a hold that has
    // already ended.
    int repeatsInFlight = 0;
    int staleRepeats = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HoldTextButton)
};
