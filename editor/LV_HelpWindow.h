// The help window: a desktop window without title-bar buttons, painted dark,
// with its own look-and-feel; it shows the logo bar's help content without
// owning it, swallows every key (Escape closes it) and deletes itself when
// closed.
#pragma once

#include "LumivexLookAndFeel.h"

#include <juce_gui_basics/juce_gui_basics.h>

class LV_HelpWindow : public juce::DocumentWindow
{
public:
    LV_HelpWindow (const juce::String& title, juce::Colour backgroundColour, juce::Component* content);
    ~LV_HelpWindow() override;

    void paint (juce::Graphics&) override;
    void closeButtonPressed() override;
    bool keyPressed (const juce::KeyPress&) override;

    LumivexLookAndFeel ownLookAndFeel;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LV_HelpWindow)
};
