// How every control of the editor is bound to its parameter. The control
// first takes the parameter's current value without notification, and only
// then is the binding made; so making a binding never runs the control's
// action, on whatever thread the editor is built.
//
// A host on Linux builds the editor on its own thread, holding the message
// manager's lock (JUCE's VST3 wrapper does so in createView). A JUCE
// attachment made there delivers its first value later, as a message, when
// construction is over and no construction guard is up any more; a button
// that stood at another value then clicked, and a toggle-per-click
// parameter left on ("randTime", "shiftLeft2", "stretchDouble" ...) acted
// on the project at every opening of the window.
//
// Where a parameter must reach the model as soon as the window opens
// (the loop, the grid, the knobs, a strip's on/off, solo, lock and gain),
// the panel does so itself, right after binding, by calling the control's
// own action: at once, whatever the thread.
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace ParameterBinding
{
// A button bound to a bool parameter, as JUCE's button attachment binds it
// (a click writes the toggle state as one complete gesture; a change of the
// parameter sets the toggle state with a synchronous click notification when
// it changes it) but without a first value of its own: the button has it
// already. The strips switch their shift buttons off without notification
// right after building them (a later press must switch them on), so a first
// value arriving after that would click them.
class ButtonAttachment final : private juce::Button::Listener
{
public:
    ButtonAttachment (juce::RangedAudioParameter& parameter, juce::Button& button, juce::UndoManager* undoManager);
    ~ButtonAttachment() override;

private:
    void buttonClicked (juce::Button*) override;
    void parameterChanged (float value);

    juce::Button& button;
    juce::ParameterAttachment attachment;
    bool ignoreCallbacks = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ButtonAttachment)
};

// Each sets the control from the parameter `id` without notification, then
// binds it; null (and the control untouched) when the tree has no such
// parameter.
std::unique_ptr<ButtonAttachment> button (juce::AudioProcessorValueTreeState& tree, const juce::String& id,
                                          juce::Button& button);

// The combo box's items must be in place: item index i stands for the
// parameter's value i of n - 1 steps, as JUCE's combo box attachment has it.
std::unique_ptr<juce::AudioProcessorValueTreeState::ComboBoxAttachment> comboBox (
    juce::AudioProcessorValueTreeState& tree, const juce::String& id, juce::ComboBox& box);

// The knob takes the parameter's range too.
std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> slider (
    juce::AudioProcessorValueTreeState& tree, const juce::String& id, juce::Slider& knob);

// A control of the editor's own (a value box): onChange runs with the value
// in the parameter's units whenever the parameter changes, never for the
// value it has now, which the caller gives the control itself
// (currentValue).
std::unique_ptr<juce::ParameterAttachment> value (juce::AudioProcessorValueTreeState& tree, const juce::String& id,
                                                  std::function<void (float)> onChange);

// The parameter's value in its own units, or fallback when there is no such
// parameter.
float currentValue (juce::AudioProcessorValueTreeState& tree, const juce::String& id, float fallback);
} // namespace ParameterBinding
