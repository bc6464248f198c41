// The window of the system: the plug-in's editor in a host and the content
// of the standalone program's main window. It lays the panels out in one
// fixed 1165 x 215 window and runs the 30 ms timer that is the message
// thread's end of every hand-over with the worker thread and the audio
// thread: a finished factorization, the transport, solo, the waveform after a
// remix, a refused remix, the grid, the meters, the end of a state restore,
// Cancel, a failed load, the answer to the memory warning and a change of
// sample rate. Everything that must outlive it lives in the processor; a new
// editor rebuilds what it shows from there.
#pragma once

#include "ComponentPanel.h"
#include "ControlPanelComponent.h"
#include "ExportPanelComponent.h"
#include "GlobalActivationControlComponent.h"
#include "LogoComponent.h"
#include "LumivexLookAndFeel.h"
#include "MainFilePanelComponent.h"
#include "MixerPanelComponent.h"
#include "TransportPanelComponent.h"

#include "AlertComponent.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class SorvaneAudioProcessor;

class SorvaneAudioProcessorEditor : public juce::AudioProcessorEditor,
                                    public juce::ChangeListener,
                                    public juce::Button::Listener,
                                    public juce::Timer
{
public:
    SorvaneAudioProcessorEditor (SorvaneAudioProcessor& processor, juce::AudioProcessorValueTreeState& parameters);
    ~SorvaneAudioProcessorEditor() override;

    void paint (juce::Graphics& g) override;
    bool keyPressed (const juce::KeyPress& key) override;
    void resized() override;
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;
    void buttonClicked (juce::Button* button) override;
    void timerCallback() override;

    // Loads and factorizes the requested sound (or the main sound again);
    // unless skipMemoryCheck, a large factorization first asks.
    void startFactorization (bool skipMemoryCheck);
    // True when it has shown (or brought to the front) the memory warning
    // and the factorization waits for the answer.
    bool confirmMemoryUse (const juce::String& path, int K);
    // New strips for the main layer's K and the notices for the next ticks.
    void refreshAfterFactorization (bool updating);

    // What the two file dialogs do with the file the user chose (an empty
    // path: the dialog was cancelled).
    void bounceFileChosen (const juce::File& file);
    void loadFileChosen (const juce::File& file);

    // The whole gigabytes of extra memory a factorization of K components
    // needs for a file with this header, processed at processingRate. The
    // warning asks from 2 on.
    static int estimatedGigabytes (juce::int64 lengthInSamples, juce::int64 numChannels, juce::int64 bitsPerSample,
                                   double fileRate, double processingRate, int K);

    // The load dialog's patterns.
    static juce::String loadPatterns();

    // What a sound dropped or chosen while a factorization runs is told.
    static juce::String refusedSoundMessage();
    // What Play says in the standalone program without an output device.
    static juce::String noOutputDeviceMessage();

    //==================================================================
    juce::File lastExportDirectory;
    SorvaneAudioProcessor& audioProcessor;
    juce::AudioProcessorValueTreeState& parameters;
    LumivexLookAndFeel lookAndFeel;
    MainFilePanelComponent mainFilePanel;
    ControlPanelComponent controlPanel;
    TransportPanelComponent transportPanel;
    GlobalActivationControlComponent globalActivationPanel;
    ExportPanelComponent exportPanel;
    MixerPanelComponent mixerPanel;
    LogoComponent logo;
    ComponentPanel componentPanel;
    std::unique_ptr<juce::FileChooser> bounceChooser;
    std::unique_ptr<juce::FileChooser> loadChooser;
    juce::Component::SafePointer<juce::Component> errorWindow;
    std::unique_ptr<AlertComponent> errorAlert;
    juce::Component::SafePointer<juce::Component> memoryWarningWindow;
    std::unique_ptr<AlertComponent> memoryWarningAlert;
    bool memoryWarningPending = false;
    // The request the open memory warning asks about: a "Yes" starts only
    // that one.
    juce::String memoryWarningPath;
    int memoryWarningK = 0;
    juce::File lastLoadDirectory;
    juce::SharedResourcePointer<juce::TooltipWindow> tooltipWindow;

    // The editor shows a result (strips, waveform, a full bar); false before
    // the first one and once it is gone.
    bool showsResult = false;

private:
    // Hears every press in the editor, on whichever control, and gives the
    // keyboard focus back to the editor.
    struct KeyboardFocusKeeper final : juce::MouseListener
    {
        explicit KeyboardFocusKeeper (juce::Component& e) : editor (e) {}
        void mouseDown (const juce::MouseEvent& event) override;
        juce::Component& editor;
    };
    KeyboardFocusKeeper keyboardFocusKeeper { *this };

    void takeUpNewResult();
    // The window as at start: the hint in a bare waveform area, eight idle
    // strips and an empty bar.
    void showEmptyState();
    void followTransport();
    void applySolo();
    void applyGrid();
    void finishStateRestore();
    void reportFailedLoad();
    void pollMemoryWarning();
    void factorizeAtNewRate();
    void closeMemoryWarning();
    // The editor's one notice window (a failed load, a failed or refused
    // export, a refused sound, no output device): the same message again
    // only comes to the front, another message replaces it.
    void showNotice (const juce::String& title, const juce::String& message);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SorvaneAudioProcessorEditor)
};
