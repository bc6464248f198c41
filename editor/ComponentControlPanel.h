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
#include "ParameterBinding.h"
#include "ResetIcon.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class SorvaneAudioProcessor;

class ComponentControlPanel : public juce::Component
{
public:
    // With updating false (a rebuild from a result that already exists) the
    // strip replays its on/off, solo and lock parameters into the model;
    // with updating true (the rebuild after a new factorization) its
    // controls only take their parameters' values.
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

    std::unique_ptr<ParameterBinding::ButtonAttachment> onOffAttachment;
    std::unique_ptr<ParameterBinding::ButtonAttachment> soloAttachment;
    std::unique_ptr<ParameterBinding::ButtonAttachment> lockAttachment;
    std::unique_ptr<ParameterBinding::ButtonAttachment> shiftLeftAttachment;
    std::unique_ptr<ParameterBinding::ButtonAttachment> shiftRightAttachment;
    std::unique_ptr<ParameterBinding::ButtonAttachment> resetAttachment;
    std::unique_ptr<juce::ParameterAttachment> gainAttachment;

private:
    void onOffChanged();
    void soloChanged();
    void shift (int steps);
    void resetShift();
    void gainBoxChanged();
    void gainParameterChanged (float newValue);

    std::unique_ptr<ParameterBinding::ButtonAttachment> bind (const juce::String& prefix, juce::Button& button);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ComponentControlPanel)
};
