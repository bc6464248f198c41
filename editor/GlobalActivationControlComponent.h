// The time-shape panel: random time shifts of every component, the reset of
// all time shifts, and the quantization (the beat grid's step, in beats)
// that the random shifts, the strips' shift buttons and the snapping of
// playback selections use. The editor listens to the two buttons and does
// their work; the quantization acts on the engine itself.
#pragma once

#include "FlashImageButton.h"
#include "ParameterBinding.h"
#include "ResetIcon.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class SorvaneAudioProcessor;

class GlobalActivationControlComponent : public juce::Component
{
public:
    GlobalActivationControlComponent (SorvaneAudioProcessor&, juce::AudioProcessorValueTreeState&);
    ~GlobalActivationControlComponent() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    // The grid step in beats that an item of the quantization box stands
    // for (0: no grid; 0.25 for no selection or an unknown ID).
    static double gridStepForItem (int itemId);

    juce::Label randomizeLabel;
    FlashImageButton randomizeButton;
    ResetIcon resetIcon;
    FlashImageButton resetButton;
    juce::Image randomizeImage;
    juce::ComboBox quantizationBox;
    juce::Label quantizationLabel;
    juce::Label beatsUnitLabel;

    SorvaneAudioProcessor& processor;
    juce::AudioProcessorValueTreeState& parameters;

    std::unique_ptr<ParameterBinding::ButtonAttachment> randomizeAttachment;
    std::unique_ptr<ParameterBinding::ButtonAttachment> resetAttachment;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ComboBoxAttachment> quantizationAttachment;

private:
    void quantizationChanged();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GlobalActivationControlComponent)
};
