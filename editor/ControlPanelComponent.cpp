/*
 * Connects the central panel's controls to the processor and its engine. Commands leave by
 * different routes: a click on the bar becomes a change message, Cancel raises a flag in the
 * engine, ALL resets the processor's play range, and SNAP hands the engine's beat grid to the
 * waveform. Progress comes back by polling, as showProgress() reads the main layer and updates the
 * bar and Cancel. The engine and its main layer must exist before the panel is built.
 */
#include "ControlPanelComponent.h"

#include "SorvaneAudioProcessor.h"

#include "nmf_engine.h"

#include <BinaryData.h>

namespace
{
const juce::Colour kTeal (0xff14b2a0);

juce::Colour grey (float g)
{
    return juce::Colour::fromFloatRGBA (g, g, g, 1.0f);
}

// The three sizes the row of factorization controls is built from.
constexpr int kBoxWidth = 40;
constexpr int kBarWidth = 125;
constexpr int kRowHeight = 18;
constexpr int kRowY = 183;
} // namespace

ControlPanelComponent::ControlPanelComponent (SorvaneAudioProcessor& p, juce::AudioProcessorValueTreeState& apvts)
    : outWaveform (p), cursor (p), processor (p), parameters (apvts)
{
    NmfLayer& layer = *processor.engine->mainLayer;

    // The layout does not depend on the panel's own size. Placed first, the
    // waveform has its width when the snap binding below sets its grid.
    resized();

    // Set by hand because the box reports its first selection asynchronously, after this
    // constructor has ended.
    selectedK = 8;

    componentsLabel.setFont (juce::Font (11.0f, juce::Font::plain));
    componentsLabel.setColour (juce::Label::textColourId, grey (0.8f));
    componentsLabel.setText ("components", juce::dontSendNotification);
    componentsLabel.setJustificationType (juce::Justification::left);
    addAndMakeVisible (componentsLabel);

    addAndMakeVisible (componentsBox);
    // The item id is K itself, which lets chooseComponents() use the selected id as the count.
    // JUCE reserves id 0 for "nothing selected".
    for (int k = 2; k <= 8; ++k)
        componentsBox.addItem (juce::String (k), k);
    componentsBox.setColour (juce::ComboBox::textColourId, kTeal);
    componentsBox.setColour (juce::ComboBox::arrowColourId, kTeal);
    componentsBox.setColour (juce::ComboBox::backgroundColourId, grey (0.06f));
    componentsBox.onChange = [this] { chooseComponents(); };
    componentsBox.setSelectedId (8, juce::sendNotificationAsync);
    componentsBox.setTooltip ("Select number of factorization components");

    // Every new editor shows an empty bar. A factorization that is running
    // keeps its progress, so Cancel stays available for it.
    if (! processor.factorizing.load())
        layer.progress.store (0.0);
    factorizeButton.setProgress (layer.progress.load());
    factorizeButton.setPercentageDisplay (false);
    factorizeButton.setTextToDisplay ("FACTORIZE");
    factorizeButton.setColour (juce::ProgressBar::backgroundColourId, grey (0.06f));
    factorizeButton.setColour (juce::ProgressBar::foregroundColourId, kTeal);
    // Change messages are delivered later on the message thread, and several clicks before
    // delivery arrive as one.
    factorizeButton.onClick = [this] { sendChangeMessage(); };
    addAndMakeVisible (factorizeButton);
    factorizeButton.setTooltip ("Factorize main sound");

    factorizePulse.colour = juce::Colour (0xff334f6b);
    addAndMakeVisible (factorizePulse);

    addAndMakeVisible (cancelButton);
    cancelIcon = juce::ImageCache::getFromMemory (BinaryData::sorvane_cancel_png, BinaryData::sorvane_cancel_pngSize);
    cancelButton.setImage (cancelIcon);
    // The click does not wait for the run to stop. Cancel stays enabled until showProgress() reads
    // 0 or 1.
    cancelButton.onClick = [this] { processor.engine->cancelRequested.store (1); };
    cancelButton.drawBorder = true;
    cancelButton.setEnabled (false);
    cancelButton.setTooltip ("Cancel main sound factorization");

    // Children added later lie in front: the cursor over the waveform, then ALL and SNAP over
    // both, where they receive the clicks in their area.
    addAndMakeVisible (outWaveform);
    addAndMakeVisible (cursor);

    allButton.setButtonText ("ALL");
    allButton.setColour (juce::TextButton::textColourOnId, grey (0.06f));
    allButton.setColour (juce::TextButton::textColourOffId, kTeal);
    allButton.setColour (juce::TextButton::buttonColourId, grey (0.06f));
    allButton.setColour (juce::TextButton::buttonOnColourId, kTeal);
    allButton.onClick = [this] { playWholeSound(); };
    allButton.cornerSize = 9.0f;
    addAndMakeVisible (allButton);
    // Binding "all" never plays the whole sound, whatever the parameter
    // holds: it flips with every click.
    allAttachment = ParameterBinding::button (parameters, "all", allButton);
    allButton.setTooltip ("Select the whole range for playback");

    snapButton.setButtonText ("SNAP");
    snapButton.setColour (juce::TextButton::textColourOnId, grey (0.06f));
    snapButton.setColour (juce::TextButton::textColourOffId, kTeal);
    snapButton.setColour (juce::TextButton::buttonColourId, grey (0.06f));
    snapButton.setColour (juce::TextButton::buttonOnColourId, kTeal);
    // JUCE flips the toggle before it calls onClick, so snap() reads the new state.
    snapButton.setClickingTogglesState (true);
    snapButton.onClick = [this] { snap(); };
    snapButton.cornerSize = 9.0f;
    addAndMakeVisible (snapButton);
    snapAttachment = ParameterBinding::button (parameters, "snap", snapButton);
    snapButton.setTooltip ("Playback selections quantize to the beats");
    // A stored "snap" on sets the waveform's grid now, as the button's click
    // would.
    if (snapButton.getToggleState())
        snap();
}

ControlPanelComponent::~ControlPanelComponent()
{
    // The bindings go before the buttons they bind.
    allAttachment.reset();
    snapAttachment.reset();
}

void ControlPanelComponent::paint (juce::Graphics& g)
{
    g.setColour (grey (0.31f));
    g.fillRoundedRectangle (5.0f, 160.0f, 200.0f, 50.0f, 4.0f);
}

void ControlPanelComponent::resized()
{
    // Both need the same bounds, since the cursor scales the play position to its own width:
    // sample 11025 of 44100 lies at x = 187.5 of 750.
    outWaveform.setBounds (5, 5, 750, 150);
    cursor.setBounds (5, 5, 750, 150);
    snapButton.setBounds (10, 135, 40, 15);
    allButton.setBounds (55, 135, 40, 15);
    componentsLabel.setBounds (12, 169, 100, 11);
    componentsBox.setBounds (15, kRowY, kBoxWidth, kRowHeight);
    // Neighbours share a one-pixel edge: the box covers x 15 to 55, the bar 54 to 179 and Cancel
    // 178 to 196. The pulse takes the bar's bounds, so it must be placed after it.
    factorizeButton.setBounds (kBoxWidth + 14, kRowY, kBarWidth, kRowHeight);
    factorizePulse.setBounds (factorizeButton.getBounds());
    cancelButton.setBounds (kBoxWidth + kBarWidth + 13, kRowY, kRowHeight, kRowHeight);
}

void ControlPanelComponent::showProgress()
{
    const double progress = processor.engine->mainLayer->progress.load();
    if (progress != factorizeButton.getProgress())
        factorizeButton.setProgress (progress);
    // The comparison is exact, so a run at 0.999 can still be cancelled.
    const bool running = progress != 0.0 && progress != 1.0;
    if (cancelButton.isEnabled() != running)
        cancelButton.setEnabled (running);
}

void ControlPanelComponent::chooseComponents()
{
    // Stored before the check for a result, so a choice made before the first factorization is
    // kept too. With a result of 5 components, choosing 8 starts the pulse and going back to 5
    // stops it.
    selectedK = componentsBox.getSelectedId();

    const NmfLayer& layer = *processor.engine->mainLayer;
    if (layer.isFactorized.load() == 0)
        return;

    // A K other than the result's needs a new factorization: the bar pulses.
    if (selectedK != layer.nmf.numComponents)
        factorizePulse.start();
    else
        factorizePulse.stop();
}

void ControlPanelComponent::playWholeSound()
{
    processor.resetPlayRange (processor.engine->mainLayer->numSamples.load());

    // The processor holds its own copy of the selection state. The waveform's flag is cleared
    // first and then copied, so the two agree; the down and drag values are passed on as they
    // stand.
    outWaveform.hasSelection = false;
    processor.hasSelection.store (outWaveform.hasSelection);
    processor.selectionDown.store (outWaveform.selectionDown);
    processor.selectionDrag.store (outWaveform.selectionDrag);
    outWaveform.repaint();
}

void ControlPanelComponent::snap()
{
    // Beats and quantization are read afresh on each call, also when SNAP goes off; the toggle
    // decides just whether selections use the grid.
    outWaveform.setBeats (processor.engine->beats.load());
    outWaveform.setQuantization (processor.engine->quantization.load());
    outWaveform.snapToGrid = snapButton.getToggleState();
    outWaveform.repaint();
}
