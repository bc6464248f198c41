// The holder's processor, audio device, input mute, device setup in the
// settings file and "Audio settings" dialog.
#include "LV_StandalonePluginHolder.h"

#include "AlertComponent.h"
#include "DarkPanel.h"
#include "LV_AlertWindow.h"
#include "SorvaneAudioProcessor.h"

#include <algorithm>

LV_StandalonePluginHolder::LV_StandalonePluginHolder (juce::PropertySet* settingsToUse,
                                                      const juce::String& preferredDefaultDeviceName,
                                                      const juce::Array<PluginInOuts>& channels)
    : settings (settingsToUse), channelConfiguration (channels)
{
    muteInputValue.addListener (this);
    muteInputValue = true;

    createPlugin();

    const bool enableAudioInput = getNumInputChannels() > 0;

    deviceManager.addAudioCallback (&maxSizeEnforcer);
    deviceManager.addMidiInputDeviceCallback ({}, &player);
    reloadAudioDeviceState (enableAudioInput, preferredDefaultDeviceName);
    startPlaying();
}

LV_StandalonePluginHolder::~LV_StandalonePluginHolder()
{
    stopTimer();

    // Windows this holder opened go before what they show: the export
    // question and an error shown in its place.
    if (auto* open = castToAlertWindow (exportAlertWindow))
        delete open;
    if (auto* open = castToAlertWindow (errorAlertWindow))
        delete open;

    // The dialog's device selector listens to the device manager, which goes
    // with this holder; a dialog left open at quit would outlive it.
    if (auto* dialog = settingsDialog.getComponent())
        delete dialog;

    deletePlugin();

    saveAudioDeviceState();
    deviceManager.removeMidiInputDeviceCallback ({}, &player);
    deviceManager.removeAudioCallback (&maxSizeEnforcer);

    muteInputValue.removeListener (this);
}

//==============================================================================
void LV_StandalonePluginHolder::createPlugin()
{
    // The processor learns from the wrapper type how it runs (its version
    // label says "Standalone").
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Standalone);
    processor = std::make_unique<SorvaneAudioProcessor>();
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);

    processor->disableNonMainBuses();
    processor->setRateAndBufferSizeDetails (44100, 512);

    // Play asks before it starts: without a device nothing would sound.
    if (auto* sorvane = dynamic_cast<SorvaneAudioProcessor*> (processor.get()))
        sorvane->outputDeviceOpen = [this] { return hasOpenOutputDevice(); };

    processorHasPotentialFeedbackLoop = getNumInputChannels() > 0 && getNumOutputChannels() > 0;
}

bool LV_StandalonePluginHolder::hasOpenOutputDevice()
{
    auto* device = deviceManager.getCurrentAudioDevice();
    return device != nullptr && device->isOpen() && device->isPlaying()
           && device->getActiveOutputChannels().countNumberOfSetBits() > 0;
}

void LV_StandalonePluginHolder::deletePlugin()
{
    stopPlaying();
    processor = nullptr;
}

int LV_StandalonePluginHolder::getNumInputChannels() const
{
    if (processor == nullptr)
        return 0;
    return channelConfiguration.size() > 0 ? channelConfiguration[0].numIns : processor->getMainBusNumInputChannels();
}

int LV_StandalonePluginHolder::getNumOutputChannels() const
{
    if (processor == nullptr)
        return 0;
    return channelConfiguration.size() > 0 ? channelConfiguration[0].numOuts : processor->getMainBusNumOutputChannels();
}

void LV_StandalonePluginHolder::startPlaying() { player.setProcessor (processor.get()); }

void LV_StandalonePluginHolder::stopPlaying() { player.setProcessor (nullptr); }

//==============================================================================
void LV_StandalonePluginHolder::reloadAudioDeviceState (bool enableAudioInput,
                                                        const juce::String& preferredDefaultDeviceName)
{
    std::unique_ptr<juce::XmlElement> savedState;

    if (settings != nullptr)
    {
        savedState = settings->getXmlValue ("audioSetup");
        muteInputValue.setValue (settings->getBoolValue ("shouldMuteInput", true));
    }

    const int inputChannels = getNumInputChannels();
    int outputChannels = getNumOutputChannels();

    // A MIDI effect still needs one output channel to get callbacks.
    if (inputChannels == 0 && outputChannels == 0 && processor != nullptr && processor->isMidiEffect())
        outputChannels = 1;

    // No device, or a saved device that is gone: the error text is ignored;
    // the default device opens instead, or none, and the user picks one in
    // "Audio settings".
    deviceManager.initialise (enableAudioInput ? inputChannels : 0, outputChannels, savedState.get(), true,
                              preferredDefaultDeviceName, nullptr);
}

void LV_StandalonePluginHolder::saveAudioDeviceState()
{
    if (settings == nullptr)
        return;

    // One line without a header; empty when nothing was set up explicitly.
    const auto xml = deviceManager.createStateXml();
    settings->setValue ("audioSetup", xml.get());
    settings->setValue ("shouldMuteInput", static_cast<bool> (muteInputValue.getValue()));
}

void LV_StandalonePluginHolder::valueChanged (juce::Value& value) { muteInput = static_cast<bool> (value.getValue()); }


//==============================================================================
void LV_StandalonePluginHolder::audioDeviceAboutToStart (juce::AudioIODevice* device)
{
    silentInputBuffer.setSize (device->getActiveInputChannels().countNumberOfSetBits(),
                               device->getCurrentBufferSizeSamples());
    silentInputBuffer.clear();
    startedBufferSize = device->getCurrentBufferSizeSamples();

    player.audioDeviceAboutToStart (device);
    player.setMidiOutput (deviceManager.getDefaultMidiOutput());
}

void LV_StandalonePluginHolder::audioDeviceIOCallbackWithContext (const float* const* inputChannelData,
                                                                  int numInputChannels,
                                                                  float* const* outputChannelData,
                                                                  int numOutputChannels, int numSamples,
                                                                  const juce::AudioIODeviceCallbackContext& context)
{
    // A device that reported no buffer size at its start left the player
    // unprepared (it prepares the processor only for a positive size and
    // must not be called then): such a device plays silence.
    if (startedBufferSize <= 0)
    {
        for (int c = 0; c < numOutputChannels; ++c)
            if (outputChannelData[c] != nullptr)
                juce::FloatVectorOperations::clear (outputChannelData[c], numSamples);
        return;
    }

    if (muteInput.load())
    {
        // The silent buffer holds the block size the device reported at its
        // start. A longer block (a device that reported no size) gets no
        // input channels at all, which the player reads as silence too.
        if (numSamples <= silentInputBuffer.getNumSamples())
        {
            silentInputBuffer.clear();
            inputChannelData = silentInputBuffer.getArrayOfReadPointers();
            numInputChannels = std::min (numInputChannels, silentInputBuffer.getNumChannels());
        }
        else
        {
            inputChannelData = nullptr;
            numInputChannels = 0;
        }
    }

    player.audioDeviceIOCallbackWithContext (inputChannelData, numInputChannels, outputChannelData, numOutputChannels,
                                             numSamples, context);
}

void LV_StandalonePluginHolder::audioDeviceStopped()
{
    player.setMidiOutput (nullptr);
    player.audioDeviceStopped();
    silentInputBuffer.setSize (0, 0);
    startedBufferSize = 0;
}

//==============================================================================
void LV_StandalonePluginHolder::CallbackMaxSizeEnforcer::audioDeviceAboutToStart (juce::AudioIODevice* device)
{
    maximumBlockSize = device->getCurrentBufferSizeSamples();
    inputPointers.resize (static_cast<size_t> (device->getActiveInputChannels().countNumberOfSetBits()));
    outputPointers.resize (static_cast<size_t> (device->getActiveOutputChannels().countNumberOfSetBits()));

    inner.audioDeviceAboutToStart (device);
}

void LV_StandalonePluginHolder::CallbackMaxSizeEnforcer::audioDeviceIOCallbackWithContext (
    const float* const* inputChannelData, int numInputChannels, float* const* outputChannelData,
    int numOutputChannels, int numSamples, const juce::AudioIODeviceCallbackContext& context)
{
    // The pointer arrays were sized for the channels active at the start; a
    // callback never reads more channels than the device passed.
    const int numIns = std::min (numInputChannels, static_cast<int> (inputPointers.size()));
    const int numOuts = std::min (numOutputChannels, static_cast<int> (outputPointers.size()));

    // A device that reported no buffer size at its start would make the
    // splitting loop below run with blocks of 0 samples for ever: its
    // callbacks pass through as one piece.
    const int blockLimit = maximumBlockSize > 0 ? maximumBlockSize : numSamples;

    for (int position = 0; position < numSamples;)
    {
        const int blockLength = std::min (blockLimit, numSamples - position);

        for (int c = 0; c < numIns; ++c)
            inputPointers[static_cast<size_t> (c)] =
                inputChannelData[c] != nullptr ? inputChannelData[c] + position : nullptr;
        for (int c = 0; c < numOuts; ++c)
            outputPointers[static_cast<size_t> (c)] =
                outputChannelData[c] != nullptr ? outputChannelData[c] + position : nullptr;

        inner.audioDeviceIOCallbackWithContext (inputPointers.data(), numIns, outputPointers.data(), numOuts,
                                                blockLength, context);
        position += blockLength;
    }
}

void LV_StandalonePluginHolder::CallbackMaxSizeEnforcer::audioDeviceStopped() { inner.audioDeviceStopped(); }

//==============================================================================
void LV_StandalonePluginHolder::showAudioSettingsDialog()
{
    int maxNumInputs = 0;
    int maxNumOutputs = 0;

    if (channelConfiguration.size() > 0)
    {
        const auto& defaultConfig = channelConfiguration.getReference (0);
        maxNumInputs = std::max (0, static_cast<int> (defaultConfig.numIns));
        maxNumOutputs = std::max (0, static_cast<int> (defaultConfig.numOuts));
    }

    if (auto* bus = processor->getBus (true, 0))
        maxNumInputs = std::max (0, bus->getDefaultLayout().size());
    if (auto* bus = processor->getBus (false, 0))
        maxNumOutputs = std::max (0, bus->getDefaultLayout().size());

    auto content = std::make_unique<SettingsComponent> (*this, deviceManager, maxNumInputs, maxNumOutputs);
    content->setSize (500, 550);
    content->setToRecommendedSize();

    juce::DialogWindow::LaunchOptions options;
    options.dialogBackgroundColour = content->getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId);
    options.content.setOwned (content.release());
    options.dialogTitle = "Audio settings";
    options.escapeKeyTriggersCloseButton = true;
    options.useNativeTitleBar = true;
    options.resizable = false;
    options.useBottomRightCornerResizer = false;

    settingsDialog = options.launchAsync();
}

//==============================================================================
LV_StandalonePluginHolder::SettingsComponent::SettingsComponent (LV_StandalonePluginHolder& holder,
                                                                 juce::AudioDeviceManager& manager, int maxInputs,
                                                                 int maxOutputs)
    : owner (holder),
      deviceSelector (manager, 0, maxInputs, 0, maxOutputs, false,
                      holder.processor != nullptr && holder.processor->producesMidi(), true, false)
{
    setOpaque (true);
    addAndMakeVisible (deviceSelector);
}

void LV_StandalonePluginHolder::SettingsComponent::paint (juce::Graphics& g)
{
    fillDarkPanel (g, getWidth(), getHeight());
}

void LV_StandalonePluginHolder::SettingsComponent::resized()
{
    const juce::ScopedValueSetter<bool> scope (isResizing, true);
    deviceSelector.setBounds (getLocalBounds());
}

void LV_StandalonePluginHolder::SettingsComponent::childBoundsChanged (juce::Component* child)
{
    if (! isResizing && child == &deviceSelector)
        setToRecommendedSize();
}

void LV_StandalonePluginHolder::SettingsComponent::setToRecommendedSize()
{
    setSize (getWidth(), deviceSelector.getHeight());
}
