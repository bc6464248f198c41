#include "ComponentControlPanel.h"

#include "SorvaneAudioProcessor.h"

#include "cell_state.h"
#include "nmf_engine.h"
#include "remix.h"
#include "time_shifts.h"

#include <algorithm>

namespace
{
const juce::Colour kBlack (0xff000000);
const juce::Colour kWhite (0xffffffff);

// The colours the solo and shift buttons share.
void styleSmallButton (juce::TextButton& button, juce::Colour colour)
{
    button.setColour (juce::TextButton::buttonColourId, kBlack);
    button.setColour (juce::TextButton::buttonOnColourId, colour);
    button.setColour (juce::TextButton::textColourOffId, colour);
    button.setColour (juce::TextButton::textColourOnId, kWhite);
}

// Repeat-while-held off: the button's state back to normal and its repeat
// timer stopped.
void holdOff (HoldTextButton& button)
{
    button.holdEnabled = false;
    button.setState (juce::Button::buttonNormal);
    button.stopTimer();
}

void showLockImage (FlashImageButton& button, const juce::Image& image)
{
    button.setImages (false, true, false,
                      image, 1.0f, juce::Colours::transparentBlack,
                      image, 1.0f, juce::Colours::transparentBlack,
                      image, 1.0f, juce::Colours::transparentBlack,
                      0.0f);
}
} // namespace

ComponentControlPanel::ComponentControlPanel (SorvaneAudioProcessor& p, juce::AudioProcessorValueTreeState& tree,
                                              int componentIndex, int K, juce::Colour stripColour, bool isUpdating)
    : processor (p),
      parameters (tree),
      index (componentIndex),
      numComponents (K),
      lockIcons (stripColour),
      resetIcon (stripColour),
      colour (stripColour)
{
    onOffButton.setColour (juce::TextButton::buttonColourId, juce::Colour (0xff555555));
    onOffButton.setColour (juce::TextButton::buttonOnColourId, colour);
    onOffButton.setClickingTogglesState (true);
    onOffButton.onClick = [this] { onOffChanged(); };
    onOffButton.setToggleState (true, juce::dontSendNotification);
    onOffButton.setTooltip ("Component on/off");
    addAndMakeVisible (onOffButton);
    onOffAttachment = bind ("onOff", onOffButton);
    // A strip rebuilt from a result that already exists replays its on/off,
    // solo and lock into the model: each control's action runs, as a click
    // would, where the parameter stands away from the control's start.
    if (! isUpdating && ! onOffButton.getToggleState())
        onOffChanged();

    styleSmallButton (soloButton, colour);
    soloButton.setClickingTogglesState (true);
    soloButton.onClick = [this] { soloChanged(); };
    soloButton.setToggleState (false, juce::dontSendNotification);
    soloButton.setTooltip ("Solo component");
    addAndMakeVisible (soloButton);
    soloAttachment = bind ("solo", soloButton);
    if (! isUpdating && soloButton.getToggleState())
        soloChanged();

    lockButton.setImage (lockIcons.unlockedImage);
    lockButton.alternateImage = lockIcons.lockedImage;
    lockButton.onClick = [this] { toggleLock(); };
    lockButton.setTooltip ("Lock component");
    addAndMakeVisible (lockButton);
    lockAttachment = bind ("lock", lockButton);
    if (! isUpdating && lockButton.getToggleState())
        toggleLock();

    // The shift buttons and the reset button act on the component's
    // signals and never replay: their parameters flip with every click, so
    // one left on by its last click would move the component, or throw it
    // back to its unshifted place, at every rebuild.
    const std::pair<HoldTextButton*, int> shifts[] = { { &shiftLeftButton, -1 }, { &shiftRightButton, 1 } };
    for (const auto& [button, steps] : shifts)
    {
        button->setButtonText (steps < 0 ? "<" : ">");
        styleSmallButton (*button, colour);
        button->setClickingTogglesState (true);
        holdOff (*button);
        button->onClick = [this, steps = steps] { shift (steps); };
        button->setToggleState (false, juce::dontSendNotification);
        button->setTooltip (steps < 0 ? "Shift to left" : "Shift to right");
        addAndMakeVisible (*button);
    }
    shiftLeftAttachment = bind ("shiftLeft", shiftLeftButton);
    shiftRightAttachment = bind ("shiftRight", shiftRightButton);

    resetButton.setImage (resetIcon.image);
    resetButton.onClick = [this] { resetShift(); };
    resetButton.setTooltip ("Reset component");
    addAndMakeVisible (resetButton);
    resetAttachment = bind ("reset", resetButton);

    gainBox.minValue = 0;
    gainBox.maxValue = 200;
    gainBox.defaultValue = 100;
    gainBox.value = 100;
    gainBox.refresh (juce::sendNotification);
    gainBox.setFont (juce::Font (11.0f, juce::Font::plain));
    gainBox.setEditable (false);
    gainBox.barColour = colour;
    gainBox.setColour (juce::Label::textColourId, kWhite);
    gainBox.setColour (juce::Label::backgroundColourId, kBlack);
    gainBox.setJustificationType (juce::Justification::horizontallyCentred);
    gainBox.onTextChange = [this] { gainBoxChanged(); };
    addAndMakeVisible (gainBox);
    gainBox.setTooltip ("Component level");

    // The gain parameter always reaches the model, at every rebuild.
    const juce::String gainId = "gain" + juce::String (index + 1);
    gainParameterChanged (ParameterBinding::currentValue (parameters, gainId, 100.0f));
    gainAttachment = ParameterBinding::value (parameters, gainId, [this] (float v) { gainParameterChanged (v); });
}

ComponentControlPanel::~ComponentControlPanel() = default;

std::unique_ptr<ParameterBinding::ButtonAttachment> ComponentControlPanel::bind (const juce::String& prefix,
                                                                                 juce::Button& button)
{
    return ParameterBinding::button (parameters, prefix + juce::String (index + 1), button);
}

void ComponentControlPanel::resized()
{
    const int K = std::max (1, numComponents);
    onOffButton.setBounds (1, 1, 20, 208 / K - 5);
    soloButton.setBounds (25, 1, 15, 15);
    lockButton.setBounds (45, 1, 15, 15);
    shiftLeftButton.setBounds (65, 1, 15, 15);
    shiftRightButton.setBounds (80, 1, 15, 15);
    resetButton.setBounds (100, 1, 15, 15);
    gainBox.setBounds (120, 1, 50, 15);
}

void ComponentControlPanel::onOffChanged()
{
    NmfLayer& layer = *processor.engine->mainLayer;
    if (layer.stateMatrix == nullptr || index >= kMaxComponents)
        return;

    const bool on = onOffButton.getToggleState();
    auto wanted = [on] (int32_t cell) {
        // A locked component stays locked: only automation reaches a locked
        // strip's on/off (the button is disabled), and unlocking the cell
        // behind the strip's back would let shifts move a component whose
        // strip shows it locked.
        if (cellIsLocked (cell))
            return cellValue (on ? CellState::LockedOn : CellState::LockedOff);
        return cellValue (on ? CellState::On : CellState::Off);
    };

    if (processor.soloMode.load())
    {
        // During a solo the on/off buttons are disabled, so only automation
        // or a replayed parameter gets here. The value belongs to the mix
        // that comes back when the solo ends, not to the soloed mix, which
        // it would otherwise break (a restored solo replays every strip's
        // on/off after the soloed strip's solo). Locked cells take no part
        // in a solo and follow at once.
        int32_t& saved = layer.stateBackup[index][index];
        saved = wanted (saved);
        int32_t& cell = layer.stateMatrix[index][index];
        if (cellIsLocked (cell) && cell != wanted (cell))
            cell = wanted (cell);
    }
    else
    {
        int32_t& cell = layer.stateMatrix[index][index];
        if (cell != wanted (cell))
            cell = wanted (cell);
    }
    processor.remixIfIdle();
}

void ComponentControlPanel::soloChanged()
{
    if (processor.componentsChanged.load())
        return;

    if (soloButton.getToggleState())
    {
        if (! processor.soloMode.load())
            processor.setSoloMode (true);
        NmfLayer* layer = processor.engine->mainLayer;
        layer_clear_active (layer);
        if (layer->stateMatrix != nullptr && index < kMaxComponents)
            layer->stateMatrix[index][index] = cellValue (CellState::On);
        justSoloed = true;
    }
    else
    {
        processor.setSoloMode (false);
    }
    processor.componentsChanged.store (true);
    processor.remixIfIdle();
}

void ComponentControlPanel::toggleLock()
{
    const bool t = lockButton.getToggleState();
    showLockImage (lockButton, t ? lockButton.alternateImage : lockButton.image);

    NmfLayer& layer = *processor.engine->mainLayer;
    int32_t* cell = layer.stateMatrix != nullptr && index < kMaxComponents ? &layer.stateMatrix[index][index] : nullptr;
    if (t)
    {
        locked = true;
        if (cell != nullptr)
        {
            if (*cell == cellValue (CellState::On))
                *cell = cellValue (CellState::LockedOn);
            else if (*cell == cellValue (CellState::Off))
                *cell = cellValue (CellState::LockedOff);
        }
        for (juce::Component* c : std::initializer_list<juce::Component*> { &soloButton, &onOffButton, &shiftLeftButton,
                                                                           &shiftRightButton, &resetButton, &gainBox })
            c->setEnabled (false);
    }
    else
    {
        locked = false;
        soloButton.setEnabled (true);
        if (cell != nullptr)
        {
            if (*cell == cellValue (CellState::LockedOn))
                *cell = cellValue (CellState::On);
            else if (*cell == cellValue (CellState::LockedOff))
                *cell = cellValue (CellState::Off);
        }
        onOffButton.setEnabled (! processor.soloMode.load());
        for (juce::Component* c : std::initializer_list<juce::Component*> { &shiftLeftButton, &shiftRightButton,
                                                                           &resetButton, &gainBox })
            c->setEnabled (true);
    }
}

void ComponentControlPanel::shift (int steps)
{
    const NmfEngine& engine = *processor.engine;
    if (engine.mainLayer->isFactorized.load() == 0 || processor.loadingState.load())
        return;

    processor.shiftComponent (index, steps);
    if (engine.quantization.load() == 0.0f)
        processor.shiftComponent (index, 0); // commits the collected hop
    processor.remixIfIdle();
}

void ComponentControlPanel::resetShift()
{
    // While the worker runs the signals and totals are its own.
    if (processor.factorizing.load())
        return;

    NmfEngine* engine = processor.engine.get();
    if (index < kMaxComponents)
        engine_shift_component_signal (engine, index, -engine->shiftSamples[index]);
    processor.remixIfIdle();
}

void ComponentControlPanel::gainBoxChanged()
{
    processor.setComponentGain (index, (float) gainBox.value / 100.0f);
    if (gainAttachment != nullptr)
        gainAttachment->setValueAsCompleteGesture ((float) gainBox.value);
}

void ComponentControlPanel::gainParameterChanged (float newValue)
{
    const int v = (int) newValue;
    gainBox.value = std::clamp (v, gainBox.minValue, gainBox.maxValue);
    gainBox.refresh (juce::dontSendNotification);
    processor.setComponentGain (index, (float) gainBox.value / 100.0f);
}
