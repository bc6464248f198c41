// Runs the processor on an audio device outside a plug-in host: owns the
// processor, the device manager and the processor player, opens the device
// with the setup kept in the settings file, mutes the device input, writes the
// setup back when it goes, shows the "Audio settings" dialog, and carries the
// quit path that offers to export the sound before the program quits.
//
// Threads: everything runs on the message thread except the three audio
// callbacks (of the holder and of its CallbackMaxSizeEnforcer), which the
// device manager calls on the device's thread. They read muteInput (atomic)
// and use buffers sized only in audioDeviceAboutToStart, before callbacks
// flow; they never allocate, lock or wait.
#pragma once

#include <juce_audio_utils/juce_audio_utils.h>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

class AlertComponent;

class LV_StandalonePluginHolder : public juce::AudioIODeviceCallback, public juce::Timer, public juce::Value::Listener
{
public:
    // A preferred layout: numbers of input and output channels.
    struct PluginInOuts
    {
        short numIns, numOuts;
    };

    // settings: the application's user settings, not owned; null reads and
    // writes nothing. channels: preferred layouts, empty in this program.
    LV_StandalonePluginHolder (juce::PropertySet* settings, const juce::String& preferredDefaultDeviceName = {},
                               const juce::Array<PluginInOuts>& channels = {});
    ~LV_StandalonePluginHolder() override;

    //==================================================================
    // Audio callbacks (device thread, through maxSizeEnforcer)
    void audioDeviceIOCallbackWithContext (const float* const* inputChannelData, int numInputChannels,
                                           float* const* outputChannelData, int numOutputChannels, int numSamples,
                                           const juce::AudioIODeviceCallbackContext& context) override;
    void audioDeviceAboutToStart (juce::AudioIODevice* device) override;
    void audioDeviceStopped() override;

    virtual void createPlugin();
    virtual void deletePlugin();

    //==================================================================
    void startPlaying();
    void stopPlaying();
    void reloadAudioDeviceState (bool enableAudioInput, const juce::String& preferredDefaultDeviceName);
    void saveAudioDeviceState();
    void showAudioSettingsDialog();
    // Whether an output device is open and running.
    bool hasOpenOutputDevice();

    // The channel counts the processor is run with: the first preferred
    // layout if there is one, else the processor's main buses.
    int getNumInputChannels() const;
    int getNumOutputChannels() const;

    void valueChanged (juce::Value& value) override;
    void timerCallback() override;

    //==================================================================
    // Quit path (message thread)

    // The window's close button and the system's quit request: quits at once
    // when the main sound has no component output, else asks whether to
    // export it first (or brings the open question to the front). A load
    // or factorization under way is stopped first, and the request is
    // answered once the worker is idle.
    void requestQuit();

    // Opens the "Bounce to wave file" save dialog (from the timer, after
    // "Export"), offering defaultBounceFile.
    void showBounceChooser();

    // The export file name of the main sound at this moment, in the folder
    // of the last export.
    juce::File defaultBounceFile() const;

    // The save dialog's answer (an empty file when it was cancelled):
    // writes the export, then quits at the next tick. Cancelled, it keeps
    // the program; a failed write (or a folder) shows an error and stays,
    // so the remix is not lost.
    void bounceChooserCallback (const juce::File& chosen);

    // Whether the processor's main sound has component output.
    bool hasComponentOutput() const;
    // Whether the processor's worker is loading or factorizing.
    bool workerBusy() const;

    // How the quit path ends the program: JUCE's quit message by default;
    // tests put their own observer here.
    std::function<void()> quitApplication = [] { juce::JUCEApplicationBase::quit(); };

    //==================================================================
    // Hands the device's buffers to the holder in blocks of at most the
    // buffer size the device reported when it started.
    class CallbackMaxSizeEnforcer : public juce::AudioIODeviceCallback
    {
    public:
        explicit CallbackMaxSizeEnforcer (juce::AudioIODeviceCallback& callbackToWrap) : inner (callbackToWrap) {}

        void audioDeviceIOCallbackWithContext (const float* const* inputChannelData, int numInputChannels,
                                               float* const* outputChannelData, int numOutputChannels, int numSamples,
                                               const juce::AudioIODeviceCallbackContext& context) override;
        void audioDeviceAboutToStart (juce::AudioIODevice* device) override;
        void audioDeviceStopped() override;

    private:
        juce::AudioIODeviceCallback& inner;
        int maximumBlockSize = 0;
        std::vector<const float*> inputPointers;
        std::vector<float*> outputPointers;
    };

    // The content of the "Audio settings" dialog: JUCE's device selector on
    // the system's dark panel, as high as the selector.
    class SettingsComponent : public juce::Component
    {
    public:
        SettingsComponent (LV_StandalonePluginHolder& holder, juce::AudioDeviceManager& manager, int maxInputs,
                           int maxOutputs);

        void paint (juce::Graphics& g) override;
        void resized() override;
        void childBoundsChanged (juce::Component* child) override;
        void setToRecommendedSize();

        juce::AudioDeviceSelectorComponent& getDeviceSelector() { return deviceSelector; }

    private:
        LV_StandalonePluginHolder& owner;
        juce::AudioDeviceSelectorComponent deviceSelector;
        bool isResizing = false;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SettingsComponent)
    };

    //==================================================================
    juce::PropertySet* settings = nullptr;
    std::unique_ptr<juce::AudioProcessor> processor;
    juce::AudioDeviceManager deviceManager;
    juce::AudioProcessorPlayer player;
    juce::Array<PluginInOuts> channelConfiguration;

    bool processorHasPotentialFeedbackLoop = true;
    std::atomic<bool> muteInput { true };
    juce::Value muteInputValue;
    juce::AudioBuffer<float> silentInputBuffer;

    std::unique_ptr<juce::FileChooser> bounceChooser;
    juce::Component::SafePointer<juce::Component> exportAlertWindow;
    std::unique_ptr<AlertComponent> exportAlert;
    bool exportAlertShown = false;
    bool quitAfterExport = false;

    // A failed export before quitting is reported instead of quitting.
    juce::Component::SafePointer<juce::Component> errorAlertWindow;
    std::unique_ptr<AlertComponent> errorAlert;

    // The quit path's next step, taken by the timer once a run it stopped
    // has ended.
    std::function<void()> afterWorker;

    // The "Audio settings" dialog owns itself; the holder deletes it before
    // its device manager, which the dialog's selector still uses.
    juce::Component::SafePointer<juce::Component> settingsDialog;

    CallbackMaxSizeEnforcer maxSizeEnforcer { *this };

private:
    // Stops the worker's run and has the timer take the step once it has
    // ended.
    void stopWorkerThen (std::function<void()> step);
    // Writes the export to the file and quits at the next tick; a write
    // that fails shows the error and stays.
    void exportAndQuit (const juce::File& target);

    // The buffer size the device reported at its start; written before
    // callbacks flow, like silentInputBuffer.
    int startedBufferSize = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LV_StandalonePluginHolder)
};
