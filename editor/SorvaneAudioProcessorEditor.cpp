#include "SorvaneAudioProcessorEditor.h"

#include "LV_AlertWindow.h"
#include "SorvaneAudioProcessor.h"
#include "SoundFileGuard.h"
#include "SpecialFolders.h"

#include "nmf_engine.h"
#include "remix.h"
#include "time_shifts.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <sys/stat.h>

namespace
{
constexpr int kWidth = 1165;
constexpr int kHeight = 215;
constexpr int kTickMs = 30;
constexpr int kTooltipDelayMs = 1000;

// The file a path names, as the loader resolves it (a path from an older
// project may be relative), when it is a regular file; else no file. A FIFO
// or a device would block the message thread in the open or the read.
juce::File regularFileAt (const juce::String& path)
{
    if (path.isEmpty())
        return {};
    const juce::File file = juce::File::isAbsolutePath (path) ? juce::File (path)
                                                              : juce::File::getCurrentWorkingDirectory().getChildFile (path);
    struct stat info {};
    if (::stat (file.getFullPathName().toRawUTF8(), &info) != 0 || ! S_ISREG (info.st_mode))
        return {};
    return file;
}
} // namespace

//==============================================================================
SorvaneAudioProcessorEditor::SorvaneAudioProcessorEditor (SorvaneAudioProcessor& p,
                                                          juce::AudioProcessorValueTreeState& tree)
    : juce::AudioProcessorEditor (p),
      lastExportDirectory (SpecialFolders::documents()),
      audioProcessor (p),
      parameters (tree),
      mainFilePanel (p),
      controlPanel (p, tree),
      transportPanel (p, tree),
      globalActivationPanel (p, tree),
      exportPanel (&p),
      mixerPanel (p, tree),
      componentPanel (p, tree),
      lastLoadDirectory (SpecialFolders::documents())
{
    tooltipWindow->setMillisecondsBeforeTipAppears (kTooltipDelayMs);

    setResizable (false, false);
    setSize (kWidth, kHeight);

    juce::Desktop::getInstance().setDefaultLookAndFeel (&lookAndFeel);
    setLookAndFeel (&lookAndFeel);

    NmfLayer& layer = *audioProcessor.engine->mainLayer;
    showsResult = layer.isFactorized.load() != 0;
    if (showsResult)
        refreshAfterFactorization (false);
    else
        componentPanel.setNumComponents (8, true);

    mainFilePanel.setFileName (audioProcessor.mainSoundPath);
    controlPanel.componentsBox.setSelectedId (layer.nmf.numComponents, juce::sendNotificationAsync);
    logo.setWrapperType ((int) audioProcessor.wrapperType);

    addAndMakeVisible (logo);
    addAndMakeVisible (controlPanel);
    controlPanel.addChangeListener (this);
    controlPanel.outWaveform.addChangeListener (this);
    controlPanel.outWaveform.onDropRefused = [this] { showNotice ("Notice", refusedSoundMessage()); };
    addAndMakeVisible (mainFilePanel);
    mainFilePanel.loadButton.addListener (this);
    addAndMakeVisible (transportPanel);
    transportPanel.onPlayWithoutDevice = [this] { showNotice ("Notice", noOutputDeviceMessage()); };
    addAndMakeVisible (globalActivationPanel);
    globalActivationPanel.randomizeButton.addListener (this);
    globalActivationPanel.resetButton.addListener (this);
    addAndMakeVisible (exportPanel);
    exportPanel.bounceButton.addListener (this);
    addAndMakeVisible (mixerPanel);
    addAndMakeVisible (componentPanel);

    // The keys belong to the editor: a press on a control gives the focus
    // back to it, so Return never presses the button clicked last and the
    // space bar always reaches keyPressed. Only a value box being edited
    // keeps the keys.
    setWantsKeyboardFocus (true);
    addMouseListener (&keyboardFocusKeeper, true);

    startTimer (kTickMs);
}

SorvaneAudioProcessorEditor::~SorvaneAudioProcessorEditor()
{
    stopTimer();
    removeMouseListener (&keyboardFocusKeeper);
    // A combo box's open menu (components, quantization) would call back
    // into a box that is gone.
    juce::PopupMenu::dismissAllActiveMenus();

    // The windows it opened show alerts it owns: they go first.
    delete castToAlertWindow (errorWindow);
    delete castToAlertWindow (memoryWarningWindow);

    controlPanel.removeChangeListener (this);
    controlPanel.outWaveform.removeChangeListener (this);
    controlPanel.outWaveform.onDropRefused = nullptr;
    transportPanel.onPlayWithoutDevice = nullptr;
    mainFilePanel.loadButton.removeListener (this);
    globalActivationPanel.randomizeButton.removeListener (this);
    globalActivationPanel.resetButton.removeListener (this);
    exportPanel.bounceButton.removeListener (this);

    setLookAndFeel (nullptr);
    // The desktop falls back to JUCE's own look-and-feel, unless another
    // editor made its own the default since.
    if (&juce::Desktop::getInstance().getDefaultLookAndFeel() == &lookAndFeel)
        juce::Desktop::getInstance().setDefaultLookAndFeel (nullptr);
}

//==============================================================================
void SorvaneAudioProcessorEditor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour::fromFloatRGBA (0.14f, 0.14f, 0.14f, 1.0f));
}

bool SorvaneAudioProcessorEditor::keyPressed (const juce::KeyPress& key)
{
    // In a host the space bar belongs to the host's own transport, which
    // the key must not reach through the editor; nothing reaches it.
    if (juce::JUCEApplicationBase::isStandaloneApp() && key.getKeyCode() == juce::KeyPress::spaceKey)
        transportPanel.playButton.triggerClick();
    return true;
}

void SorvaneAudioProcessorEditor::KeyboardFocusKeeper::mouseDown (const juce::MouseEvent& event)
{
    // The control's own press has run by now. A press on the value box
    // being edited (its text editor lets presses through to the box) leaves
    // the focus with it; any other press ends the editing and gives the keys
    // to the editor.
    auto* edited = dynamic_cast<juce::TextEditor*> (juce::Component::getCurrentlyFocusedComponent());
    auto* pressed = event.originalComponent;
    const bool onEditedBox = edited != nullptr && pressed != nullptr
                             && (edited == pressed || edited->isParentOf (pressed)
                                 || (dynamic_cast<juce::Label*> (pressed) != nullptr && pressed->isParentOf (edited)));
    if (! onEditedBox && editor.isShowing() && ! editor.hasKeyboardFocus (false))
        editor.grabKeyboardFocus();
}

void SorvaneAudioProcessorEditor::resized()
{
    logo.setBounds (0, 5, 220, 400);
    mainFilePanel.setBounds (10, 136, 220, 50);
    controlPanel.setBounds (220, 0, 755, 320);
    transportPanel.setBounds (10, 160, 210, 50);
    globalActivationPanel.setBounds (430, 160, 220, 50);
    exportPanel.setBounds (655, 160, 120, 50);
    mixerPanel.setBounds (780, 160, 195, 50);
    componentPanel.setBounds (980, 0, 175, 210);
}

//==============================================================================
void SorvaneAudioProcessorEditor::timerCallback()
{
    NmfEngine& engine = *audioProcessor.engine;

    // 1. A new result (a restore takes its own through the processor).
    if (engine.resultReady.load() != 0 && ! audioProcessor.loadingState.load() && ! audioProcessor.factorizing.load())
        takeUpNewResult();

    // A result that is gone once the worker is idle (a cancelled
    // factorization withdrew it, a restore's sound did not load) is no
    // longer shown: its waveform, strips and full bar would promise a sound
    // that no longer plays or exports.
    if (showsResult && engine.mainLayer->isFactorized.load() == 0 && ! audioProcessor.factorizing.load()
        && engine.resultReady.load() == 0)
        showEmptyState();

    // 2. Transport.
    if (audioProcessor.transportChanged.load())
        followTransport();

    // 3. Solo.
    if (audioProcessor.componentsChanged.load())
        applySolo();

    // 4. Waveform display after a remix.
    if (audioProcessor.mixChanged.load())
    {
        audioProcessor.mixChanged.store (false);
        if (! audioProcessor.factorizing.load())
        {
            controlPanel.outWaveform.buildDisplayData();
            controlPanel.outWaveform.setBeats (engine.beats.load());
        }
    }

    // 5. A remix refused during a swap.
    if (engine.remixRetry != 0)
        audioProcessor.remixIfIdle();

    // 6. Grid.
    if (audioProcessor.gridChanged.load())
        applyGrid();

    // 7. Meters.
    mixerPanel.updateMeters();

    // 8. The end of a state restore.
    if (audioProcessor.stateRestored.load())
        finishStateRestore();

    // 9. Cancel is there exactly while a factorization is under way.
    controlPanel.showProgress();

    // 10. A failed load.
    if (audioProcessor.loadFailed.load())
        reportFailedLoad();

    // 11. The answer to the memory warning.
    if (memoryWarningPending)
        pollMemoryWarning();

    // 12. A change of sample rate.
    if (audioProcessor.sampleRateChanged.load())
        factorizeAtNewRate();
}

void SorvaneAudioProcessorEditor::takeUpNewResult()
{
    auto& waveform = controlPanel.outWaveform;

    audioProcessor.engine->resultReady.store (0);
    // The strips' return to their start changes every component several
    // times over; the one remix at the end of this step covers them all.
    audioProcessor.holdRemixes();
    audioProcessor.adoptLoadedSound();
    mainFilePanel.setFileName (audioProcessor.mainSoundPath);
    waveform.dropLabel.setVisible (false);
    if (! waveform.snapToGrid)
        controlPanel.snapButton.triggerClick();
    refreshAfterFactorization (true);
    componentPanel.resetStrips();
    audioProcessor.gridChanged.store (true);
    layer_reset_matrix (audioProcessor.engine->mainLayer);

    // The loader has made the whole new sound the loop range; a selection
    // of the previous sound would still be drawn and saved over it. The
    // result clears it as ALL does.
    waveform.hasSelection = false;
    audioProcessor.hasSelection.store (false);
    audioProcessor.selectionDown.store (waveform.selectionDown);
    audioProcessor.selectionDrag.store (waveform.selectionDrag);
    waveform.repaint();

    audioProcessor.releaseRemixes();
    audioProcessor.remixIfIdle();
    showsResult = true;
}

void SorvaneAudioProcessorEditor::showEmptyState()
{
    showsResult = false;
    componentPanel.setNumComponents (8, true);
    controlPanel.outWaveform.clearDisplay();
    if (controlPanel.factorizePulse.active)
        controlPanel.factorizePulse.stop();
    // The cancelled run left the bar full (its sound had a result before);
    // the worker is idle, so nothing else writes the progress now.
    audioProcessor.engine->mainLayer->progress.store (0.0);
    controlPanel.showProgress();
}

void SorvaneAudioProcessorEditor::followTransport()
{
    const bool playing = audioProcessor.isPlaying.load();
    transportPanel.showPlayImage (! playing);
    transportPanel.playButton.setToggleState (playing, juce::dontSendNotification);

    if (transportPanel.playPulse.active)
    {
        transportPanel.stopPulse();
    }
    else if (audioProcessor.stoppedByHost.load())
    {
        audioProcessor.stoppedByHost.store (false);
        transportPanel.startPulse();
    }
    else if (audioProcessor.startOnNextBar.load() || audioProcessor.stopOnNextBar.load())
    {
        transportPanel.startPulse();
    }

    audioProcessor.transportChanged.store (false);
}

void SorvaneAudioProcessorEditor::applySolo()
{
    // The solo callbacks this runs return at once while componentsChanged
    // is still set, so it is cleared only afterwards.
    componentPanel.takeUpSoloChange (audioProcessor.engine->mainLayer->nmf.numComponents,
                                     audioProcessor.soloMode.load());
    audioProcessor.componentsChanged.store (false);
}

void SorvaneAudioProcessorEditor::applyGrid()
{
    audioProcessor.gridChanged.store (false);
    const float quantization = audioProcessor.engine->quantization.load();
    controlPanel.outWaveform.setQuantization (quantization);

    const bool hold = quantization == 0.0f;
    for (auto& strip : componentPanel.strips)
        for (auto* button : { &strip->shiftLeftButton, &strip->shiftRightButton })
        {
            button->holdEnabled = hold;
            if (! hold)
            {
                button->setState (juce::Button::buttonNormal);
                button->stopTimer();
            }
        }
}

void SorvaneAudioProcessorEditor::finishStateRestore()
{
    SorvaneAudioProcessor& p = audioProcessor;
    auto& waveform = controlPanel.outWaveform;

    p.stateRestored.store (false);
    mainFilePanel.setFileName (p.mainSoundPath);
    controlPanel.componentsBox.setSelectedId (p.restoredNumComponents, juce::sendNotificationSync);
    waveform.dropLabel.setVisible (false);

    // The processor has put the beats, the loop range and the read position
    // in place already (it finishes a restore whether a window is open or
    // not), through a jump request if playback had started. Written here
    // again they would race the audio thread and move playback a second
    // time: the window only shows them.
    waveform.hasSelection = p.hasSelection.load();
    waveform.selectionDown = p.selectionDown.load();
    waveform.selectionDrag = p.selectionDrag.load();

    if (! p.hostSync.load())
        transportPanel.playButton.setToggleState (false, juce::sendNotificationSync);

    // The strips replay their parameters and take their gains: one remix
    // at the end covers every change.
    p.holdRemixes();
    refreshAfterFactorization (false);
    transportPanel.beatsBox.setValue ((float) p.engine->beats.load(), juce::sendNotificationAsync);

    for (int i = 0; i < componentPanel.numStrips && i < (int) componentPanel.strips.size(); ++i)
    {
        auto& strip = *componentPanel.strips[(size_t) i];
        for (auto* button : { &strip.shiftLeftButton, &strip.shiftRightButton })
        {
            button->holdEnabled = false;
            button->setState (juce::Button::buttonNormal);
            button->stopTimer();
            button->setToggleState (false, juce::dontSendNotification);
        }
        // The gains were saved as box value / 100: the box shows the value
        // it had when the state was saved.
        const double shown = std::round ((double) p.restoredGains[i] * 100.0);
        const double limited = std::clamp (std::isfinite (shown) ? shown : 100.0, (double) strip.gainBox.minValue,
                                           (double) strip.gainBox.maxValue);
        strip.gainBox.value = (int) limited;
        strip.gainBox.refresh (juce::sendNotificationSync);
    }

    waveform.repaint();
    p.releaseRemixes();
    p.remixIfIdle();
    p.loadingState.store (false);
    showsResult = p.engine->mainLayer->isFactorized.load() != 0;
}

void SorvaneAudioProcessorEditor::reportFailedLoad()
{
    audioProcessor.loadFailed.store (false);
    showNotice ("Error", "Could not open sound file.");
}

void SorvaneAudioProcessorEditor::showNotice (const juce::String& title, const juce::String& message)
{
    if (auto* open = castToAlertWindow (errorWindow))
    {
        if (errorAlert != nullptr && errorAlert->messageLabel.getText() == message)
        {
            open->toFront (true);
            return;
        }
        delete open;
    }

    errorAlert = std::make_unique<AlertComponent> (message, 0);
    // The message starts 80 pixels in; a longer one widens the window.
    const int textWidth = (int) std::ceil (errorAlert->messageLabel.getFont().getStringWidthFloat (message));
    errorWindow = LV_AlertWindow::showCentred (title, *errorAlert, std::max (360, 80 + textWidth + 40), 130);
}

void SorvaneAudioProcessorEditor::pollMemoryWarning()
{
    if (memoryWarningAlert == nullptr)
    {
        memoryWarningPending = false;
        return;
    }

    switch (pollAlertAnswer (memoryWarningWindow, *memoryWarningAlert))
    {
        case AlertAnswer::waiting:
            return;
        case AlertAnswer::dismissed:
        case AlertAnswer::declined:
            memoryWarningPending = false;
            audioProcessor.dropSoundRequest();
            return;
        case AlertAnswer::confirmed:
            break;
    }

    memoryWarningPending = false;
    // "Yes" answers the request the warning named. A file dropped or a K
    // chosen while it was open is another request, which a start without
    // the check would let through however large it is: it gets its own
    // check instead.
    const bool sameRequest = audioProcessor.soundPathToFactorize() == memoryWarningPath
                             && controlPanel.selectedK == memoryWarningK;
    startFactorization (sameRequest);
}

void SorvaneAudioProcessorEditor::factorizeAtNewRate()
{
    // The flag stays up until the new run really starts: a start while the
    // worker still runs would be dropped, and the sound would go on playing
    // at the old rate (about 9 % off between 44.1 and 48 kHz). A restore
    // under way runs again at the new rate by itself, with its own K.
    if (audioProcessor.loadingState.load() || audioProcessor.factorizing.load()
        || audioProcessor.factorizationThread.isThreadRunning())
        return;

    audioProcessor.sampleRateChanged.store (false);
    startFactorization (false);
}

void SorvaneAudioProcessorEditor::closeMemoryWarning()
{
    if (auto* open = castToAlertWindow (memoryWarningWindow))
        open->closeButtonPressed();
    memoryWarningPending = false;
}

//==============================================================================
void SorvaneAudioProcessorEditor::buttonClicked (juce::Button* button)
{
    NmfLayer& layer = *audioProcessor.engine->mainLayer;
    const bool factorized = layer.isFactorized.load() != 0;

    if (button == &globalActivationPanel.resetButton)
    {
        if (factorized)
            audioProcessor.resetAllTimeShifts();
    }
    else if (button == &globalActivationPanel.randomizeButton)
    {
        if (factorized)
        {
            engine_randomize_shifts (audioProcessor.engine.get());
            audioProcessor.remixIfIdle();
        }
    }
    else if (button == &exportPanel.bounceButton)
    {
        if (! factorized)
            return;
        const auto name = SorvaneAudioProcessor::exportFileName (audioProcessor.mainSoundPath,
                                                                 juce::Time::getCurrentTime());
        bounceChooser = std::make_unique<juce::FileChooser> ("Bounce to wave file",
                                                             lastExportDirectory.getChildFile (name), "*", true);
        juce::Component::SafePointer<SorvaneAudioProcessorEditor> safe (this);
        // Where no system dialog exists JUCE shows its own browser, which
        // needs to be told that files (not folders) are chosen.
        bounceChooser->launchAsync (juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles
                                        | juce::FileBrowserComponent::warnAboutOverwriting,
                                    [safe] (const juce::FileChooser& chooser) {
                                        if (safe != nullptr)
                                            safe->bounceFileChosen (chooser.getResult());
                                    });
    }
    else if (button == &mainFilePanel.loadButton)
    {
        loadChooser = std::make_unique<juce::FileChooser> ("Load main sound", lastLoadDirectory, loadPatterns(), true);
        juce::Component::SafePointer<SorvaneAudioProcessorEditor> safe (this);
        loadChooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                                  [safe] (const juce::FileChooser& chooser) {
                                      if (safe != nullptr)
                                          safe->loadFileChosen (chooser.getResult());
                                  });
    }
}

void SorvaneAudioProcessorEditor::bounceFileChosen (const juce::File& file)
{
    if (file.getFullPathName().isEmpty())
        return;
    lastExportDirectory = file.getParentDirectory();
    if (file.isDirectory())
        return;

    // The dialog may have stayed open while a factorization started or a
    // restore withdrew the result; the user chose a file and learns why
    // nothing was written, as for a place that cannot be written.
    if (audioProcessor.factorizing.load())
        showNotice ("Notice", "Busy factorizing: file not written.");
    else if (audioProcessor.engine->mainLayer->isFactorized.load() == 0)
        showNotice ("Notice", "No result to export: file not written.");
    else if (! audioProcessor.bounceToWavFile (file))
        showNotice ("Error", "Could not write the wave file.");
}

void SorvaneAudioProcessorEditor::loadFileChosen (const juce::File& file)
{
    const auto path = file.getFullPathName();
    if (path.isEmpty())
        return;
    lastLoadDirectory = file.getParentDirectory();
    // Only a request until the sound has loaded: the name shown changes
    // with the result. Refused while a factorization runs, which the user
    // learns.
    if (audioProcessor.requestSoundFile (path))
        startFactorization (false);
    else if (audioProcessor.workerBusy())
        showNotice ("Notice", refusedSoundMessage());
}

juce::String SorvaneAudioProcessorEditor::noOutputDeviceMessage()
{
    return "No audio output: choose a device in \"Audio settings\".";
}

juce::String SorvaneAudioProcessorEditor::refusedSoundMessage()
{
    return "Busy factorizing: file not loaded.";
}

juce::String SorvaneAudioProcessorEditor::loadPatterns()
{
    // GTK's file dialog, and JUCE's own browser on Linux, match patterns
    // case-sensitively: "LOOP.WAV" needs a pattern of its own.
    return "*.wav; *.aiff; *.aif; *.mp3; *.flac; *.ogg;"
           "*.WAV; *.AIFF; *.AIF; *.MP3; *.FLAC; *.OGG;";
}

void SorvaneAudioProcessorEditor::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    if (source == &controlPanel || source == &controlPanel.outWaveform)
        startFactorization (false);
}

//==============================================================================
void SorvaneAudioProcessorEditor::startFactorization (bool skipMemoryCheck)
{
    if (controlPanel.factorizePulse.active)
        controlPanel.factorizePulse.stop();

    const juce::String path = audioProcessor.soundPathToFactorize();
    if (path.isEmpty())
        return;

    const int K = controlPanel.selectedK;
    if (! skipMemoryCheck && confirmMemoryUse (path, K))
    {
        memoryWarningPending = true;
        return;
    }

    // A warning still open asks about a request that this start replaces:
    // a later "Yes" to it must not start anything.
    if (memoryWarningPending && ! audioProcessor.factorizationThread.isThreadRunning())
        closeMemoryWarning();

    audioProcessor.startFactorization (path, K);
}

int SorvaneAudioProcessorEditor::estimatedGigabytes (juce::int64 lengthInSamples, juce::int64 numChannels,
                                                     juce::int64 bitsPerSample, double fileRate,
                                                     double processingRate, int K)
{
    // Computed in double throughout: the header fields come from the file,
    // and a damaged header's length, channel count or bit depth would
    // overflow a 64-bit product. A file rate that is not positive gives no
    // estimate (the loader refuses such a file anyway), and every result is
    // held within int instead of wrapping.
    if (! (std::isfinite (fileRate) && fileRate > 0.0) || ! (std::isfinite (processingRate) && processingRate > 0.0))
        return 0;

    const double bytes = std::round ((double) lengthInSamples * (double) numChannels * (double) bitsPerSample * 0.125);
    const double perComponent = std::trunc (processingRate / fileRate * 4.0 * bytes);
    const double estimate = (double) K * perComponent;
    const double gigabytes = std::floor (estimate * 1e-9);

    if (! (gigabytes > 0.0))
        return 0;
    if (gigabytes >= (double) std::numeric_limits<int>::max())
        return std::numeric_limits<int>::max();
    return (int) gigabytes;
}

bool SorvaneAudioProcessorEditor::confirmMemoryUse (const juce::String& path, int K)
{
    // The reader is opened here on the message thread, before the loader
    // sees the file: a file whose chunk table would make JUCE's readers
    // allocate gigabytes is refused first, as the loader refuses it.
    const juce::File file = regularFileAt (path);
    if (file == juce::File() || ! SoundFileGuard::isSafeToOpen (file))
        return false;
    std::unique_ptr<juce::AudioFormatReader> reader (audioProcessor.formatManager.createReaderFor (file));
    if (reader == nullptr)
        return false;

    const int gigabytes = estimatedGigabytes (reader->lengthInSamples, (juce::int64) reader->numChannels,
                                              (juce::int64) reader->bitsPerSample, reader->sampleRate,
                                              audioProcessor.sampleRate.load(), K);
    if (gigabytes < 2)
        return false;

    if (auto* open = castToAlertWindow (memoryWarningWindow))
    {
        open->toFront (true);
        return true;
    }

    memoryWarningAlert = std::make_unique<AlertComponent> ("Memory warning.", 1);
    memoryWarningAlert->setDetailText (juce::String ("The requested factorization will require up to ")
                                       + juce::String (gigabytes) + " GB of additional memory.\n\n"
                                       + "Sorvane works best with shorter sounds or fewer components. You can \n"
                                       + "go ahead, but keep in mind that Sorvane and your DAW might react slowly\n"
                                       + "or become unresponsive.\n");
    memoryWarningPath = path;
    memoryWarningK = K;
    memoryWarningWindow = LV_AlertWindow::showCentred ("Memory warning", *memoryWarningAlert, 500, 220);
    return true;
}

void SorvaneAudioProcessorEditor::refreshAfterFactorization (bool updating)
{
    componentPanel.setNumComponents (audioProcessor.engine->mainLayer->nmf.numComponents, updating);
    transportPanel.beatsBox.setValue ((float) audioProcessor.engine->beats.load(), juce::sendNotificationAsync);

    for (auto& strip : componentPanel.strips)
    {
        strip->shiftLeftButton.setToggleState (false, juce::dontSendNotification);
        strip->shiftRightButton.setToggleState (false, juce::dontSendNotification);
    }

    controlPanel.outWaveform.dropLabel.setVisible (false);

    audioProcessor.transportChanged.store (true);
    audioProcessor.componentsChanged.store (true);
    audioProcessor.mixChanged.store (true);
}
