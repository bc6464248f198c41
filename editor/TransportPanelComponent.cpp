#include "TransportPanelComponent.h"

#include "PanelFrame.h"
#include "SorvaneAudioProcessor.h"

#include "nmf_engine.h"

#include <BinaryData.h>

#include <cmath>

namespace
{
const juce::Colour kTeal (0xff14b2a0);
const juce::Colour kBlack (0xff000000);

juce::Colour grey (float g)
{
    return juce::Colour::fromFloatRGBA (g, g, g, 1.0f);
}

juce::Image picture (const void* data, int size)
{
    // Decoded once by the image cache; a picture that does not decode is a
    // null image, and its button then draws nothing but its flash.
    return juce::ImageCache::getFromMemory (data, size);
}
} // namespace

TransportPanelComponent::TransportPanelComponent (SorvaneAudioProcessor& p, juce::AudioProcessorValueTreeState& apvts)
    : processor (p), parameters (apvts)
{
    // 1. Play / stop.
    addAndMakeVisible (playButton);
    playImage = picture (BinaryData::sorvane_play_png, BinaryData::sorvane_play_pngSize);
    stopImage = picture (BinaryData::sorvane_stop_png, BinaryData::sorvane_stop_pngSize);
    showPlayImage (! processor.isPlaying.load());
    playButton.setClickingTogglesState (true);
    playButton.setToggleState (false, juce::dontSendNotification);
    playButton.onClick = [this] { play(); };
    playButton.setTooltip ("Play/stop Lumivex's output");

    // 2. Rewind.
    rewindImage = picture (BinaryData::sorvane_rewind_png, BinaryData::sorvane_rewind_pngSize);
    rewindButton.setImage (rewindImage);
    rewindButton.onClick = [this] { rewind(); };
    addAndMakeVisible (rewindButton);
    rewindButton.setTooltip ("Rewind playback");

    // 3. Loop and 4. host: black off, teal on, text the other way round.
    for (auto* button : { &loopButton, &hostButton })
    {
        addAndMakeVisible (*button);
        button->setColour (juce::TextButton::buttonColourId, kBlack);
        button->setColour (juce::TextButton::buttonOnColourId, kTeal);
        button->setColour (juce::TextButton::textColourOffId, kTeal);
        button->setColour (juce::TextButton::textColourOnId, kBlack);
        button->setClickingTogglesState (true);
    }
    loopButton.setButtonText ("loop");
    loopButton.onClick = [this] { loop(); };
    loopButton.setToggleState (true, juce::dontSendNotification);
    loopButton.setTooltip ("Loop playback");

    hostButton.setButtonText ("host");
    hostButton.onClick = [this] { host(); };
    hostButton.setToggleState (false, juce::dontSendNotification);
    hostButton.setTooltip ("Enter host mode: Lumivex's playback will be in sync with the DAW host");
    // The standalone program has no host play head to follow.
    if (juce::JUCEApplicationBase::isStandaloneApp())
        hostButton.setEnabled (false);

    // 5. Beats, 1 to 256. Shown before its action is set: a new panel
    // changes nothing in the engine.
    beatsBox.minValue = 1.0f;
    beatsBox.maxValue = 256.0f;
    beatsBox.defaultValue = 8.0f;
    beatsBox.value = 8.0f;
    beatsBox.setText (juce::String (8), juce::dontSendNotification);
    beatsBox.step = 1.0f;
    beatsBox.setFont (juce::Font (11.0f, juce::Font::plain));
    beatsBox.setEditable (true, false, false);
    beatsBox.setColour (juce::Label::textColourId, kTeal);
    beatsBox.setColour (juce::Label::backgroundColourId, kBlack);
    beatsBox.setColour (juce::Label::textWhenEditingColourId, kTeal);
    beatsBox.setColour (juce::Label::backgroundWhenEditingColourId, kBlack);
    beatsBox.setJustificationType (juce::Justification::horizontallyCentred);
    beatsBox.onTextChange = [this] { beatsChanged(); };
    beatsBox.onEditorShow = [this] {
        // Presses and drags keep reaching the box while its text is edited.
        if (auto* editor = beatsBox.getCurrentTextEditor())
            editor->setInterceptsMouseClicks (false, false);
    };
    addAndMakeVisible (beatsBox);
    beatsBox.setTooltip ("Number of beats in the main sound (click to edit)");

    // 6. Caption.
    beatsLabel.setFont (juce::Font (11.0f, juce::Font::plain));
    beatsLabel.setColour (juce::Label::textColourId, grey (0.8f));
    beatsLabel.setText ("beats", juce::dontSendNotification);
    beatsLabel.setJustificationType (juce::Justification::centred);
    addAndMakeVisible (beatsLabel);

    // 7. Halve and 8. double.
    halveButton.setButtonText (juce::String (juce::CharPointer_UTF8 ("\xc3\xb7" "2")));
    doubleButton.setButtonText (juce::String (juce::CharPointer_UTF8 ("\xc3\x97" "2")));
    for (auto* button : { &halveButton, &doubleButton })
    {
        button->setColour (juce::TextButton::textColourOnId, kTeal);
        button->setColour (juce::TextButton::textColourOffId, kTeal);
        button->setColour (juce::TextButton::buttonColourId, kBlack);
        button->cornerSize = 6.0f;
        button->textOffsetY = 1;
    }
    halveButton.onClick = [this] { halve(); };
    addAndMakeVisible (halveButton);
    halveButton.setTooltip ("Halves the number of beats (will play at double speed in host mode)");
    doubleButton.onClick = [this] { doubleBeats(); };
    addAndMakeVisible (doubleButton);
    doubleButton.setTooltip ("Doubles the number of beats (will play at half speed in host mode)");

    // 9. The bindings. Each button takes its parameter's value first, so
    // binding it acts on nothing: opening an editor never starts playback,
    // rewinds, switches host sync or changes the beats, whatever the
    // parameters hold. A stored "loop" off switches looping off now, as the
    // loop button's click would.
    playAttachment = ParameterBinding::button (parameters, "play", playButton);
    loopAttachment = ParameterBinding::button (parameters, "loop", loopButton);
    rewindAttachment = ParameterBinding::button (parameters, "rewind", rewindButton);
    hostAttachment = ParameterBinding::button (parameters, "host", hostButton);
    doubleAttachment = ParameterBinding::button (parameters, "stretchDouble", doubleButton);
    halveAttachment = ParameterBinding::button (parameters, "stretchHalf", halveButton);
    if (! loopButton.getToggleState())
        loop();
}

TransportPanelComponent::~TransportPanelComponent()
{
    // The bindings go before the buttons they bind; the pulse's timer stops.
    halveAttachment.reset();
    doubleAttachment.reset();
    hostAttachment.reset();
    rewindAttachment.reset();
    loopAttachment.reset();
    playAttachment.reset();
    playPulse.stop();
}

void TransportPanelComponent::paint (juce::Graphics& g)
{
    paintPanelFrame (g, *this);
}

void TransportPanelComponent::resized()
{
    const double h = getHeight();
    playButton.setBounds (5, (int) (h * 0.5 - 15), 30, 30);
    playPulse.setBounds (playButton.getBounds());
    rewindButton.setBounds (41, 10, 14, 14);
    loopButton.setBounds (60, 10, 40, 13);
    hostButton.setBounds (41, 27, 59, 13);
    halveButton.setBounds (108, (int) (h * 0.5 - 9), 18, 18);
    doubleButton.setBounds (128, (int) (h * 0.5 - 9), 18, 18);
    beatsLabel.setBounds (156, (int) (h * 0.5 - 15), 45, 10);
    beatsBox.setBounds (156, 25, 45, 14);
}

void TransportPanelComponent::showPlayImage (bool stopped)
{
    playButton.setImage (stopped ? playImage : stopImage);
}

void TransportPanelComponent::startPulse()
{
    addAndMakeVisible (playPulse);
    playPulse.toFront (false);
    playPulse.start();
}

void TransportPanelComponent::stopPulse()
{
    playPulse.stop();
    removeChildComponent (&playPulse);
}

//==============================================================================
void TransportPanelComponent::play()
{
    // Nothing to play before a result exists; the editor's timer puts the
    // toggle back at the next change of the transport.
    if (processor.engine->mainLayer->isFactorized.load() == 0)
        return;

    // Without an output device the cursor would never move and nothing
    // would say why: the press is taken back and the user is told.
    if (playButton.getToggleState() && ! processor.isPlaying.load() && processor.outputDeviceOpen != nullptr
        && ! processor.outputDeviceOpen())
    {
        playButton.setToggleState (false, juce::dontSendNotification);
        showPlayImage (true);
        if (onPlayWithoutDevice != nullptr)
            onPlayWithoutDevice();
        return;
    }

    if (! processor.hostSync.load())
    {
        processor.setPlaying (playButton.getToggleState());
        showPlayImage (! playButton.getToggleState());
        return;
    }

    // Host mode: a press arms or disarms a start (while stopped) or a stop
    // (while playing) at the next bar.
    processor.setPlaying (! processor.isPlaying.load());
    if (! processor.isPlaying.load())
        showPlayImage (true);
    if (processor.startOnNextBar.load() || processor.stopOnNextBar.load())
    {
        if (! playPulse.active)
            startPulse();
    }
    else if (playPulse.active)
    {
        stopPulse();
    }
}

void TransportPanelComponent::rewind()
{
    // The start of the sound, not of the loop range; the range stays.
    constexpr int target = 0;
    const NmfEngine& engine = *processor.engine;
    const float q = engine.quantization.load();
    if (q == 0.0f)
    {
        processor.requestJumpNow (target, false);
        return;
    }

    // While playing: at the next grid line after the read position, and
    // never beyond the end of the range that plays. A grid without a usable
    // step (no sound, no beats) jumps at the end of the block.
    const int beats = engine.beats.load();
    const float g = beats != 0 ? static_cast<float> (engine.mainLayer->numSamples.load()) / static_cast<float> (beats) * q
                               : 0.0f;
    processor.requestJumpOnGrid (g, target, false);
}

void TransportPanelComponent::loop()
{
    processor.setLooping (loopButton.getToggleState());
}

void TransportPanelComponent::host()
{
    processor.setHostSync (hostButton.getToggleState());
}

void TransportPanelComponent::beatsChanged()
{
    // The audio thread reads the beats for host sync: an atomic store.
    processor.engine->beats.store (static_cast<int32_t> (beatsBox.value));
    processor.mixChanged.store (true);
    processor.gridChanged.store (true);
}

void TransportPanelComponent::halve()
{
    beatsBox.setValue (beatsBox.value * 0.5f, juce::sendNotification);
}

void TransportPanelComponent::doubleBeats()
{
    beatsBox.setValue (beatsBox.value * 2.0f, juce::sendNotification);
}
