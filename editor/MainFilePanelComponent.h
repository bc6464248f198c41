// The strip that names the main sound file and carries the button that
// opens the load dialog. The dialog and the start of the factorization
// belong to the editor, which listens to loadButton.
#pragma once

#include "FlashImageButton.h"

#include <juce_gui_basics/juce_gui_basics.h>

class SorvaneAudioProcessor;

class MainFilePanelComponent : public juce::Component, public juce::ChangeBroadcaster
{
public:
    explicit MainFilePanelComponent (SorvaneAudioProcessor& processor);
    ~MainFilePanelComponent() override;

    void resized() override;

    // Shows the file name of path (a path without one changes nothing).
    // Only shows it: the processor's path changes when a sound really loads
    // (SorvaneAudioProcessor::requestSoundFile).
    void setFileName (juce::String path);

    // The part of a path after its last '/' or '\': the file's name, for
    // Linux paths and for Windows paths from older projects alike.
    static juce::String fileNameOf (const juce::String& path);

    juce::Label fileNameLabel;
    FlashImageButton loadButton;
    juce::Image loadImage;
    SorvaneAudioProcessor& processor;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainFilePanelComponent)
};
