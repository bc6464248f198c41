// One component strip: on/off, solo "S", lock, shift "<" and ">", reset and
// the gain box of component `index`. Every control is bound to that
// component's parameter, so a click, host automation and a restored value
// all run the same callback, which changes the component through the
// processor's mix operations.
#pragma once

#include "FlashImageButton.h"
#include "HoldTextButton.h"
#include "LV_TextButton.h"
#include "LockIcons.h"
#include "PanBox.h"
#include "ResetIcon.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class SorvaneAudioProcessor;

class ComponentControlPanel : public juce::Component
{
public:
    ComponentControlPanel (SorvaneAudioProcessor&, juce::AudioProcessorValueTreeState&, int index, int numComponents,
                           juce::Colour colour, bool updating);
    ~ComponentControlPanel() override;

    // The lock button's callback.
    void toggleLock();

    void resized() override;

    bool justSoloed = false;
    bool locked = false;
    SorvaneAudioProcessor& processor;
    juce::AudioProcessorValueTreeState& parameters;
    int index;
    int numComponents;
    bool updating;

    LV_TextButton onOffButton;
    LV_TextButton soloButton { "S" };
    FlashImageButton lockButton;
    LockIcons lockIcons;
    HoldTextButton shiftLeftButton;
    HoldTextButton shiftRightButton;
    FlashImageButton resetButton;
    ResetIcon resetIcon;
    PanBox gainBox;
    juce::Colour colour;

    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> onOffAttachment;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> soloAttachment;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> lockAttachment;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> shiftLeftAttachment;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> shiftRightAttachment;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> resetAttachment;
    std::unique_ptr<juce::ParameterAttachment> gainAttachment;

private:
    void onOffChanged();
    void soloChanged();
    void shift (int steps);
    void resetShift();
    void gainBoxChanged();
    void gainParameterChanged (float newValue);

    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> attach (const juce::String& prefix,
                                                                                   juce::Button& button);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ComponentControlPanel)
};
