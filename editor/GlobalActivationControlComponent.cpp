/*
 * Builds the controls for shifting and quantizing time shapes and turns the chosen grid into a
 * step for the engine. The constructor styles the children, binds them to the parameter tree and
 * then pushes the current step once. Later selections arrive through the box's change callback,
 * which converts the item ID to beats, hands the step to the engine and raises a flag on the
 * processor. The processor and the parameter tree are held by reference, so both must outlive the
 * panel.
 */
#include "GlobalActivationControlComponent.h"

#include "PanelFrame.h"
#include "SorvaneAudioProcessor.h"

#include "nmf_engine.h"
#include "time_shifts.h"

#include <BinaryData.h>

namespace
{
const juce::Colour kTeal (0xff14b2a0);

juce::Colour grey (float g)
{
    return juce::Colour::fromFloatRGBA (g, g, g, 1.0f);
}

void styleCaption (juce::Label& label, const juce::String& text)
{
    label.setFont (juce::Font (11.0f, juce::Font::plain));
    label.setColour (juce::Label::textColourId, grey (0.8f));
    label.setText (text, juce::dontSendNotification);
}
} // namespace

// Must stay in step with the texts the constructor adds: item 11 shows texts[10], "1/3", and
// yields 1.0 / 3.0 here. Items 4 and 10 both mean one beat, so a step cannot be mapped back to a
// single ID.
double GlobalActivationControlComponent::gridStepForItem (int itemId)
{
    switch (itemId)
    {
        case 1: return 0.0;
        case 2: return 4.0;
        case 3: return 2.0;
        case 4: return 1.0;
        case 5: return 0.5;
        case 6: return 0.25;
        case 7: return 0.125;
        case 8: return 6.0;
        case 9: return 3.0;
        case 10: return 1.0;
        case 11: return 1.0 / 3.0;
        case 12: return 1.0 / 6.0;
        case 13: return 1.0 / 12.0;
        // getSelectedId gives 0 while nothing is selected, which ends up here.
        default: return 0.25;
    }
}

GlobalActivationControlComponent::GlobalActivationControlComponent (SorvaneAudioProcessor& p,
                                                                    juce::AudioProcessorValueTreeState& tree)
    : resetIcon (kTeal), processor (p), parameters (tree)
{
    styleCaption (randomizeLabel, "time randomize");
    randomizeLabel.setJustificationType (juce::Justification::left);
    addAndMakeVisible (randomizeLabel);

    randomizeImage = juce::ImageCache::getFromMemory (BinaryData::randomize_button_png, BinaryData::randomize_button_pngSize);
    randomizeButton.setImage (randomizeImage);
    addAndMakeVisible (randomizeButton);
    // Neither button acts when it is bound, whatever its parameter holds: the
    // editor, which listens to both, randomises or resets only on a click
    // or a change of the parameter.
    randomizeAttachment = ParameterBinding::button (parameters, "randTime", randomizeButton);
    randomizeButton.setTooltip ("Randomly shift all time shapes");

    resetButton.setImage (resetIcon.image);
    addAndMakeVisible (resetButton);
    resetAttachment = ParameterBinding::button (parameters, "resetTime", resetButton);
    resetButton.setTooltip ("Reset all time shifts");

    addAndMakeVisible (quantizationBox);
    const char* const texts[] = { "none", "4", "2", "1", "1/2", "1/4", "1/8", "6", "3", "1", "1/3", "1/6", "1/12" };
    // IDs start at 1 because a JUCE combo box reserves 0 for no selection.
    for (int id = 1; id <= 13; ++id)
    {
        quantizationBox.addItem (texts[id - 1], id);
        // The separators set apart "none", the steps 4 to 1/8 and the steps 6 to 1/12.
        if (id == 1 || id == 7)
            quantizationBox.addSeparator();
    }
    quantizationBox.setColour (juce::ComboBox::textColourId, kTeal);
    quantizationBox.setColour (juce::ComboBox::arrowColourId, kTeal);
    quantizationBox.setColour (juce::ComboBox::backgroundColourId, grey (0.06f));
    quantizationBox.setTooltip ("Quantization setting for time shifts (random and individual) and for snap playback");
    quantizationBox.onChange = [this] { quantizationChanged(); };
    // Bound after the items exist, since the attachment selects one of them from the parameter's
    // value.
    quantizationAttachment = ParameterBinding::comboBox (parameters, "quant", quantizationBox);
    // The stored grid step reaches the engine now.
    quantizationChanged();

    styleCaption (quantizationLabel, "quantization");
    addAndMakeVisible (quantizationLabel);
    styleCaption (beatsUnitLabel, "beats");
    addAndMakeVisible (beatsUnitLabel);
}

// Members are destroyed in reverse order of declaration, so the attachments let go while the
// buttons and the box they are bound to still exist.
GlobalActivationControlComponent::~GlobalActivationControlComponent() = default;

void GlobalActivationControlComponent::paint (juce::Graphics& g)
{
    paintPanelFrame (g, *this);
}

void GlobalActivationControlComponent::resized()
{
    randomizeLabel.setBounds (12, 3, 100, 17);
    randomizeButton.setBounds (28, 21, 49, 22);
    resetButton.setBounds (97, 24, 16, 16);
    quantizationLabel.setBounds (125, 3, 60, 17);
    quantizationBox.setBounds (130, 24, 50, 16);
    beatsUnitLabel.setBounds (180, 23, 60, 17);
}

void GlobalActivationControlComponent::quantizationChanged()
{
    const double q = gridStepForItem (quantizationBox.getSelectedId());
    engine_set_quantization (processor.engine.get(), (float) q);
    // Raised after the engine call, so the flag does not announce a step that has yet to be set.
    processor.gridChanged.store (true);
}
