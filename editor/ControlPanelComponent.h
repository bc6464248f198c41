// The large central panel: the waveform area with its playback cursor, and
// below it the factorization controls (the number of components, the
// FACTORIZE bar with its progress and pulse, Cancel); over the waveform's
// lower left corner the playback-range controls SNAP and ALL.
//
// The panel starts no factorization itself: the FACTORIZE bar sends the
// panel's change message and the editor, its listener, starts it. The
// editor reaches into every member (selectedK, componentsBox, cancelButton,
// snapButton, factorizePulse, outWaveform ...).
#pragma once

#include "CursorComponent.h"
#include "FactorizeButton.h"
#include "FlashImageButton.h"
#include "FlashTextButton.h"
#include "LV_TextButton.h"
#include "OutWaveformComponent.h"
#include "ParameterBinding.h"
#include "PulsatingOverlay.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class SorvaneAudioProcessor;

class ControlPanelComponent : public juce::Component, public juce::ChangeBroadcaster
{
public:
    ControlPanelComponent (SorvaneAudioProcessor& processor, juce::AudioProcessorValueTreeState& parameters);
    ~ControlPanelComponent() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    // The message-thread end of the factorization's progress: shows the
    // main layer's progress in the bar and enables Cancel exactly while it
    // is neither 0 nor 1. The editor's timer calls it on every tick.
    void showProgress();

    int selectedK = 8;
    OutWaveformComponent outWaveform;
    CursorComponent cursor;
    juce::Label componentsLabel;
    juce::ComboBox componentsBox;
    FlashTextButton allButton;
    LV_TextButton snapButton;
    std::unique_ptr<ParameterBinding::ButtonAttachment> snapAttachment;
    std::unique_ptr<ParameterBinding::ButtonAttachment> allAttachment;
    FactorizeButton factorizeButton;
    PulsatingOverlay factorizePulse;
    juce::Image cancelIcon;
    FlashImageButton cancelButton;
    SorvaneAudioProcessor& processor;
    juce::AudioProcessorValueTreeState& parameters;

private:
    void chooseComponents();
    void playWholeSound();
    void snap();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ControlPanelComponent)
};
