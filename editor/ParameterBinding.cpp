/*
 * Ties controls to tree parameters so that control and parameter already agree when the binding
 * starts to act. The helpers look the parameter up first and give up before touching the control
 * if it is missing. The combo box and slider attachments of JUCE send a first update as they are
 * built; the value set beforehand leaves it nothing to change. ButtonAttachment sends none and
 * blocks its own echo instead.
 */
#include "ParameterBinding.h"

namespace ParameterBinding
{
namespace
{
// getValue is normalised to 0..1: on a linear range of 0 to 200, 0.5 becomes 100.
float denormalisedValue (juce::RangedAudioParameter& parameter)
{
    return parameter.convertFrom0to1 (parameter.getValue());
}
} // namespace

ButtonAttachment::ButtonAttachment (juce::RangedAudioParameter& parameter, juce::Button& b,
                                    juce::UndoManager* undoManager)
    : button (b),
      attachment (parameter, [this] (float v) { parameterChanged (v); }, undoManager)
{
    button.setToggleState (denormalisedValue (parameter) >= 0.5f, juce::dontSendNotification);
    // Nothing calls back for the current value, as sendInitialUpdate is not called on the
    // attachment.
    button.addListener (this);
}

ButtonAttachment::~ButtonAttachment()
{
    button.removeListener (this);
}

void ButtonAttachment::parameterChanged (float v)
{
    // The synchronous notification below reaches buttonClicked too; the flag keeps it from writing
    // the value back as a new gesture, while the button's other listeners still run.
    const juce::ScopedValueSetter<bool> echo (ignoreCallbacks, true);
    button.setToggleState (v >= 0.5f, juce::sendNotificationSync);
}

void ButtonAttachment::buttonClicked (juce::Button*)
{
    if (ignoreCallbacks)
        return;
    attachment.setValueAsCompleteGesture (button.getToggleState() ? 1.0f : 0.0f);
}

std::unique_ptr<ButtonAttachment> button (juce::AudioProcessorValueTreeState& tree, const juce::String& id,
                                          juce::Button& b)
{
    auto* parameter = tree.getParameter (id);
    if (parameter == nullptr)
        return nullptr;
    return std::make_unique<ButtonAttachment> (*parameter, b, tree.undoManager);
}

std::unique_ptr<juce::AudioProcessorValueTreeState::ComboBoxAttachment> comboBox (
    juce::AudioProcessorValueTreeState& tree, const juce::String& id, juce::ComboBox& box)
{
    auto* parameter = tree.getParameter (id);
    if (parameter == nullptr)
        return nullptr;
    // JUCE's attachment selects by the same rule and does nothing when the
    // index is already selected.
    const int index = juce::roundToInt (parameter->getValue() * (float) (box.getNumItems() - 1));
    // With five items, a value of 0.5 gives 0.5 * 4 = index 2.
    box.setSelectedItemIndex (index, juce::dontSendNotification);
    return std::make_unique<juce::AudioProcessorValueTreeState::ComboBoxAttachment> (tree, id, box);
}

std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> slider (
    juce::AudioProcessorValueTreeState& tree, const juce::String& id, juce::Slider& knob)
{
    auto* parameter = tree.getParameter (id);
    if (parameter == nullptr)
        return nullptr;
    const auto range = parameter->getNormalisableRange();
    // The range goes first because setValue clamps to the range the slider has at that moment.
    knob.setRange (range.start, range.end, range.interval);
    knob.setValue (denormalisedValue (*parameter), juce::dontSendNotification);
    return std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (tree, id, knob);
}

std::unique_ptr<juce::ParameterAttachment> value (juce::AudioProcessorValueTreeState& tree, const juce::String& id,
                                                  std::function<void (float)> onChange)
{
    auto* parameter = tree.getParameter (id);
    if (parameter == nullptr)
        return nullptr;
    // The caller must keep the returned object, since destroying it ends the callbacks; whatever
    // onChange captures must outlive it.
    return std::make_unique<juce::ParameterAttachment> (*parameter, std::move (onChange), tree.undoManager);
}

float currentValue (juce::AudioProcessorValueTreeState& tree, const juce::String& id, float fallback)
{
    auto* parameter = tree.getParameter (id);
    return parameter != nullptr ? denormalisedValue (*parameter) : fallback;
}
} // namespace ParameterBinding
