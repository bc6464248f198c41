/*
 * Styles and lays out two rotary knobs and two level meters, and carries values both ways between
 * them and the processor. The constructor styles the knobs first, then binds them to the parameter
 * tree, then runs both change handlers once so that labels and processor start from the stored
 * values. From then on a knob movement runs its handler, which rewrites the label and passes value
 * / 100 to the processor. In the other direction, updateMeters reads the processor's atomic
 * levels, and does so only when it is called.
 */
#include "MixerPanelComponent.h"

#include "PanelFrame.h"
#include "SorvaneAudioProcessor.h"

#include <algorithm>
#include <cmath>

namespace
{
const juce::Colour kTeal (0xff14b2a0);

juce::Colour grey (float g)
{
    return juce::Colour::fromFloatRGBA (g, g, g, 1.0f);
}

void styleValueLabel (juce::Label& label)
{
    label.setFont (juce::Font (11.0f, juce::Font::plain));
    // Placeholder text; the handler calls at the end of the constructor replace it.
    label.setText ("100 %", juce::dontSendNotification);
    label.setJustificationType (juce::Justification::centred);
}

void styleCaption (juce::Label& label, const juce::String& text)
{
    label.setFont (juce::Font (11.0f, juce::Font::plain));
    label.setColour (juce::Label::textColourId, grey (0.8f));
    label.setText (text, juce::dontSendNotification);
    label.setJustificationType (juce::Justification::centred);
}

void styleKnob (juce::Slider& knob, double doubleClickValue)
{
    knob.setSliderStyle (juce::Slider::RotaryVerticalDrag);
    knob.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    knob.setRange (0.0, 100.0);
    // The knob's onValueChange is already set at this point, so the silent set keeps this default
    // from reaching the processor before the stored value is bound.
    knob.setValue (doubleClickValue, juce::dontSendNotification);
    knob.setDoubleClickReturnValue (true, doubleClickValue);
    // Angles are in radians clockwise from the top: a sweep of about 5.08, or 291 degrees. The
    // last argument stops a drag at either end instead of wrapping round.
    knob.setRotaryParameters (3.7415926f, 8.8247776f, true);
    knob.setColour (juce::Slider::thumbColourId, juce::Colour (0x00000000));
    knob.setColour (juce::Slider::rotarySliderFillColourId, kTeal);
    knob.setColour (juce::Slider::rotarySliderOutlineColourId, grey (0.06f));
    knob.setColour (juce::Slider::textBoxTextColourId, grey (0.8f));
    knob.setColour (juce::Slider::textBoxOutlineColourId, grey (0.31f));
}

juce::String percentText (double value)
{
    return juce::String (value, 0) + " %";
}
} // namespace

MixerPanelComponent::MixerPanelComponent (SorvaneAudioProcessor& p, juce::AudioProcessorValueTreeState& tree)
    : processor (p), parameters (tree)
{
    styleValueLabel (dryWetValueLabel);
    addAndMakeVisible (dryWetValueLabel);
    styleCaption (dryWetLabel, "dry/wet");
    addAndMakeVisible (dryWetLabel);
    dryWetSlider.onValueChange = [this] { dryWetChanged(); };
    styleKnob (dryWetSlider, 100.0);
    addAndMakeVisible (dryWetSlider);

    styleValueLabel (volumeValueLabel);
    addAndMakeVisible (volumeValueLabel);
    styleCaption (volumeLabel, "volume");
    addAndMakeVisible (volumeLabel);
    volumeSlider.onValueChange = [this] { volumeChanged(); };
    styleKnob (volumeSlider, 50.0);
    addAndMakeVisible (volumeSlider);

    addAndMakeVisible (leftMeter);
    addAndMakeVisible (rightMeter);

    // Each knob takes its parameter's range and value, and the stored
    // values reach the processor now (the value labels too).
    dryWetAttachment = ParameterBinding::slider (parameters, "dryWet", dryWetSlider);
    volumeAttachment = ParameterBinding::slider (parameters, "volume", volumeSlider);
    // A slider reports only a changed value, so a stored value equal to the one styleKnob set
    // would trigger no callback; these direct calls cover that case.
    dryWetChanged();
    volumeChanged();
}

// Members are destroyed in reverse order of declaration, so the attachments detach from the
// sliders while those still exist.
MixerPanelComponent::~MixerPanelComponent() = default;

void MixerPanelComponent::paint (juce::Graphics& g)
{
    paintPanelFrame (g, *this);
}

void MixerPanelComponent::resized()
{
    const int s = sliderSize;
    const int m = meterWidth;
    const int w = getWidth();
    const int h = getHeight();
    // With s = 45 this is 76.5 + 20, truncated to 96.
    const int volumeX = (int) (s * 1.7 + 20);

    dryWetLabel.setBounds (15, 7, s, 10);
    dryWetSlider.setBounds (15, 10, s, s);
    dryWetValueLabel.setBounds (45, 32, s, 10);
    volumeLabel.setBounds (volumeX, 7, s, 10);
    volumeSlider.setBounds (volumeX, 10, s, s);
    volumeValueLabel.setBounds ((int) (s * 1.7 + 20 + 30), 32, s, 10);
    // With m = 4 the meters start at w - 18 and w - 11, which leaves 3 pixels between them.
    leftMeter.setBounds (w - 2 * m - 10, 7, m, h - 14);
    rightMeter.setBounds (w - m - 7, 7, m, h - 14);
}

void MixerPanelComponent::volumeChanged()
{
    const double value = volumeSlider.getValue();
    volumeValueLabel.setText (percentText (value), juce::dontSendNotification);
    // The smoother itself belongs to the audio thread; the target travels
    // through the processor's atomic hand-over.
    processor.setVolumeTarget ((float) (value / 100.0));
}

void MixerPanelComponent::dryWetChanged()
{
    const double value = dryWetSlider.getValue();
    dryWetValueLabel.setText (percentText (value), juce::dontSendNotification);
    const float v = (float) (value / 100.0);
    // While stopped the blend jumps, so the next playback starts with it.
    if (processor.isPlaying.load())
        processor.setDryWetTarget (v);
    else
        processor.setDryWetNow (v);
}

void MixerPanelComponent::updateMeters()
{
    for (auto* meter : { &leftMeter, &rightMeter })
    {
        const float level = (meter == &leftMeter ? processor.levelLeftDb : processor.levelRightDb).load();
        // A NaN level ends at minDb, because std::max keeps its first argument when the comparison
        // fails.
        meter->levelDb = std::min (meter->maxDb, std::max (meter->minDb, level));
        meter->repaint();
    }
}
