// The mixer panel: the "dry/wet" and "volume" knobs with their value labels
// and the two output level meters. The knobs are bound to their parameters;
// their callbacks hand the new values to the processor's smoothers, which is
// the only way those values reach the sound.
#pragma once

#include "LevelMeter.h"
#include "ParameterBinding.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class SorvaneAudioProcessor;

class MixerPanelComponent : public juce::Component
{
public:
    MixerPanelComponent (SorvaneAudioProcessor&, juce::AudioProcessorValueTreeState&);
    ~MixerPanelComponent() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    // The editor's meter step: both meters show the processor's output
    // levels, limited to the meters' range, and are repainted.
    void updateMeters();

    int sliderSize = 45;
    int meterWidth = 4;

    juce::Label dryWetLabel;
    juce::Slider dryWetSlider;
    juce::Label dryWetValueLabel;
    juce::Label volumeLabel;
    juce::Slider volumeSlider;
    juce::Label volumeValueLabel;
    LevelMeter leftMeter;
    LevelMeter rightMeter;

    SorvaneAudioProcessor& processor;
    juce::AudioProcessorValueTreeState& parameters;

    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> dryWetAttachment;
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> volumeAttachment;

private:
    void volumeChanged();
    void dryWetChanged();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MixerPanelComponent)
};
