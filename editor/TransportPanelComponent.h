// The playback controls at the lower left of the editor: play/stop,
// rewind, loop, host sync, and the number of beats in the main sound with
// its halve and double buttons. Each control acts through its own callback
// (a transport request of the processor, or the engine's beats); a teal
// pulse runs over the play button while host mode waits for the next bar.
#pragma once

#include "FlashImageButton.h"
#include "FlashTextButton.h"
#include "LV_TextButton.h"
#include "NumberBox.h"
#include "ParameterBinding.h"
#include "PulsatingOverlay.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

class SorvaneAudioProcessor;

class TransportPanelComponent : public juce::Component
{
public:
    TransportPanelComponent (SorvaneAudioProcessor& processor, juce::AudioProcessorValueTreeState& parameters);
    ~TransportPanelComponent() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    // The play picture when stopped is true, else the stop picture.
    void showPlayImage (bool stopped);
    // Shows the pulse over the play button, on top of the others, and starts it.
    void startPulse();
    // Stops the pulse and takes it off the panel.
    void stopPulse();

    // Called when Play is pressed in the standalone program while no audio
    // output device is open (nothing would sound); the editor tells the user.
    std::function<void()> onPlayWithoutDevice;

    FlashImageButton playButton;
    juce::Image playImage;
    juce::Image stopImage;
    PulsatingOverlay playPulse;
    LV_TextButton loopButton;
    LV_TextButton hostButton;
    FlashImageButton rewindButton;
    juce::Image rewindImage;
    juce::Label beatsLabel;
    NumberBox<float> beatsBox;
    FlashTextButton doubleButton;
    FlashTextButton halveButton;
    SorvaneAudioProcessor& processor;
    juce::AudioProcessorValueTreeState& parameters;
    std::unique_ptr<ParameterBinding::ButtonAttachment> playAttachment;
    std::unique_ptr<ParameterBinding::ButtonAttachment> loopAttachment;
    std::unique_ptr<ParameterBinding::ButtonAttachment> rewindAttachment;
    std::unique_ptr<ParameterBinding::ButtonAttachment> hostAttachment;
    std::unique_ptr<ParameterBinding::ButtonAttachment> doubleAttachment;
    std::unique_ptr<ParameterBinding::ButtonAttachment> halveAttachment;

private:
    void play();
    void rewind();
    void loop();
    void host();
    void beatsChanged();
    void halve();
    void doubleBeats();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TransportPanelComponent)
};
