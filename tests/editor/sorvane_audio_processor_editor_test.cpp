// The editor window without a desktop: its layout, what a new editor shows,
// every step of its timer driven through the processor's
// flags, the four button actions, the dialogs' callbacks, the memory
// estimate, a restored state shown by a new editor, and opening the window
// on a host's thread.
#include "strips_fixture.h"

#include "SorvaneAudioProcessorEditor.h"
#include "support/snapshots.h"

#include "cell_state.h"
#include "numeric/crt_random.h"
#include "nmf_engine.h"

#include <atomic>
#include <functional>
#include <limits>
#include <map>
#include <thread>

using editortest::FactorizedProcessor;

namespace
{
// An editor as a host makes one; its own timer is stopped, so each test
// runs the ticks it means to run and no other.
struct Editor
{
    explicit Editor (SorvaneAudioProcessor& p) : editor (p, p.parameters) { editor.stopTimer(); }
    SorvaneAudioProcessorEditor* operator->() { return &editor; }
    SorvaneAudioProcessorEditor editor;
};

// Runs everything posted so far on the message loop: a marker posted last
// comes out after every message posted before it.
void drainMessages()
{
    bool reached = false;
    juce::MessageManager::callAsync ([&reached] { reached = true; });
    ASSERT_TRUE (testsupport::pumpUntil ([&reached] { return reached; }, 10000));
}

const juce::Colour kEditorGrey = juce::Colour::fromFloatRGBA (0.14f, 0.14f, 0.14f, 1.0f);
} // namespace

//==============================================================================
TEST (SorvaneAudioProcessorEditor, FixedLayoutAndEightStripsWithoutAResult)
{
    SorvaneAudioProcessor p;
    Editor e (p);

    EXPECT_EQ (e->getWidth(), 1165);
    EXPECT_EQ (e->getHeight(), 215);
    EXPECT_FALSE (e->isResizable());
    EXPECT_EQ (e->getNumChildComponents(), 8); // no corner resizer among the children

    struct Case
    {
        const char* name;
        juce::Component* child;
        juce::Rectangle<int> bounds;
    };
    for (const auto& c : { Case { "logo", &e->logo, { 0, 5, 220, 400 } },
                           Case { "file", &e->mainFilePanel, { 10, 136, 220, 50 } },
                           Case { "control", &e->controlPanel, { 220, 0, 755, 320 } },
                           Case { "transport", &e->transportPanel, { 10, 160, 210, 50 } },
                           Case { "time shape", &e->globalActivationPanel, { 430, 160, 220, 50 } },
                           Case { "export", &e->exportPanel, { 655, 160, 120, 50 } },
                           Case { "mixer", &e->mixerPanel, { 780, 160, 195, 50 } },
                           Case { "strips", &e->componentPanel, { 980, 0, 175, 210 } } })
    {
        EXPECT_EQ (c.child->getBounds(), c.bounds) << c.name;
        EXPECT_TRUE (c.child->isVisible()) << c.name;
        EXPECT_EQ (c.child->getParentComponent(), &e.editor) << c.name;
    }

    // Children in the order they were added: later ones lie on top where
    // bounds overlap (the transport panel over the file panel's lower part).
    EXPECT_EQ (e->getIndexOfChildComponent (&e->logo), 0);
    EXPECT_EQ (e->getIndexOfChildComponent (&e->controlPanel), 1);
    EXPECT_EQ (e->getIndexOfChildComponent (&e->mainFilePanel), 2);
    EXPECT_EQ (e->getIndexOfChildComponent (&e->componentPanel), 7);

    EXPECT_EQ (e->componentPanel.numStrips, 8);
    EXPECT_TRUE (e->controlPanel.outWaveform.dropLabel.isVisible());
    EXPECT_EQ (&e->getLookAndFeel(), &e->lookAndFeel);
    EXPECT_EQ (&juce::Desktop::getInstance().getDefaultLookAndFeel(), &e->lookAndFeel);

    const auto image = editortest::writeSnapshot (e.editor, "editor-empty");
    // The editor's own grey shows in the gap between the panels.
    EXPECT_TRUE (editortest::coloursMatch (editortest::pixel (image, 977, 100), kEditorGrey))
        << editortest::pixel (image, 977, 100).toDisplayString (true);
}

TEST (SorvaneAudioProcessorEditor, DestructionGivesTheDesktopItsDefaultLookAndFeelBack)
{
    SorvaneAudioProcessor p;
    auto& desktop = juce::Desktop::getInstance();
    {
        Editor first (p);
        {
            Editor second (p);
            EXPECT_EQ (&desktop.getDefaultLookAndFeel(), &second->lookAndFeel);
        }
        // The second editor's look-and-feel is gone; the first's was no
        // longer the default and is left alone.
        EXPECT_NE (&desktop.getDefaultLookAndFeel(), &first->lookAndFeel);
        desktop.setDefaultLookAndFeel (&first->lookAndFeel);
    }
    EXPECT_EQ (dynamic_cast<LumivexLookAndFeel*> (&desktop.getDefaultLookAndFeel()), nullptr);
}

TEST (SorvaneAudioProcessorEditor, ANewEditorShowsTheResultThatExists)
{
    FactorizedProcessor f (3);
    f.engine().resultReady.store (0); // taken up by an earlier editor
    f->mainSoundPath = f.sound.getFullPathName();
    Editor e (*f);

    EXPECT_EQ (e->componentPanel.numStrips, 3);
    EXPECT_FALSE (e->controlPanel.outWaveform.dropLabel.isVisible());
    EXPECT_EQ (e->mainFilePanel.fileNameLabel.getText(), "loop.wav");
    // The notices of the refresh wait for the first tick.
    EXPECT_TRUE (f->transportChanged.load());
    EXPECT_TRUE (f->componentsChanged.load());
    EXPECT_TRUE (f->mixChanged.load());

    drainMessages(); // the components box's asynchronous selection
    EXPECT_EQ (e->controlPanel.componentsBox.getSelectedId(), 3);
    EXPECT_EQ (e->controlPanel.selectedK, 3);
}

//==============================================================================
// Step 1: a new result replaces the strips, snaps, resets the model and
// remixes; the previous sound's selection goes.
TEST (SorvaneAudioProcessorEditor, TimerTakesUpANewResult)
{
    FactorizedProcessor f (8);
    f.engine().resultReady.store (0);
    Editor e (*f);
    auto& waveform = e->controlPanel.outWaveform;
    ASSERT_EQ (e->componentPanel.numStrips, 8);

    // A new run with K = 3, finished while the editor looked on.
    f.factorize (3);
    ASSERT_EQ (f.engine().resultReady.load(), 1);
    e->controlPanel.snapButton.setToggleState (false, juce::sendNotificationSync);
    ASSERT_FALSE (waveform.snapToGrid);

    // What the previous sound left: a selection, a stray On cell off the
    // diagonal, a remix not yet shown.
    waveform.hasSelection = true;
    waveform.selectionDown = 100;
    waveform.selectionDrag = 300;
    f->hasSelection.store (true);
    f.layer().stateMatrix[0][1] = cellValue (CellState::On);
    f.engine().quantization.store (0.0f);
    // The decomposition left both mix pairs silent.
    auto mixPeak = [&f] {
        const float* left = stripstest::lastMixLeft (f.engine());
        float peak = 0.0f;
        for (int j = 0; j < f.layer().numSamples.load(); ++j)
            peak = std::max (peak, std::abs (left[j]));
        return peak;
    };
    ASSERT_EQ (mixPeak(), 0.0f);

    e->timerCallback();

    EXPECT_EQ (f.engine().resultReady.load(), 0);
    EXPECT_EQ (e->componentPanel.numStrips, 3);
    EXPECT_EQ (e->mainFilePanel.fileNameLabel.getText(), "loop.wav");
    EXPECT_FALSE (waveform.dropLabel.isVisible());
    EXPECT_FALSE (waveform.hasSelection);
    EXPECT_FALSE (f->hasSelection.load());
    EXPECT_EQ (f.layer().stateMatrix[0][1], cellValue (CellState::Off));
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ (f.layer().stateMatrix[i][i], cellValue (CellState::On)) << i;
    EXPECT_GT (mixPeak(), 0.0f) << "no remix";
    EXPECT_LT (stripstest::mixErrorFor (f.engine(), { 0, 1, 2 }), 1.0e-5f);
    // The later steps of the same tick took up the notices it raised.
    EXPECT_FALSE (f->gridChanged.load());
    EXPECT_FALSE (f->componentsChanged.load());
    EXPECT_FALSE (f->transportChanged.load());
    EXPECT_EQ (waveform.quantization, 0.0f);
    EXPECT_TRUE (e->componentPanel.strips[0]->shiftLeftButton.holdEnabled);
    EXPECT_EQ (waveform.numShown, 3); // display rebuilt from the new remix

    // The snap button's click is delivered as a message and switches
    // snapping on through its own action.
    drainMessages();
    EXPECT_TRUE (waveform.snapToGrid);
    EXPECT_TRUE (e->controlPanel.snapButton.getToggleState());
    EXPECT_EQ (e->transportPanel.beatsBox.value, (float) f.engine().beats.load());

    editortest::writeSnapshot (e.editor, "editor-new-result-k3");
}

TEST (SorvaneAudioProcessorEditor, NoResultIsTakenUpDuringARestoreOrWhileTheWorkerIsBusy)
{
    FactorizedProcessor f (2);
    f.engine().resultReady.store (0);
    Editor e (*f);
    f.factorize (4);

    for (const bool restoring : { true, false })
    {
        f->loadingState.store (restoring);
        f->factorizing.store (! restoring);
        e->timerCallback();
        EXPECT_EQ (f.engine().resultReady.load(), 1) << restoring;
        EXPECT_EQ (e->componentPanel.numStrips, 2) << restoring;
    }
    f->loadingState.store (false);
    f->factorizing.store (false);
    e->timerCallback();
    EXPECT_EQ (e->componentPanel.numStrips, 4);
}

// Step 2: the play picture and the pulse follow the transport.
TEST (SorvaneAudioProcessorEditor, TimerFollowsTheTransport)
{
    struct Case
    {
        const char* what;
        bool playing, pulseRunning, stoppedByHost, startOnNextBar, stopOnNextBar;
        bool pulseAfter;
    };
    const Case cases[] {
        { "stopped, nothing armed", false, false, false, false, false, false },
        { "playing", true, false, false, false, false, false },
        { "running pulse ends", false, true, false, true, false, false },
        { "host stopped playback", false, false, true, false, false, true },
        { "start armed for the next bar", false, false, false, true, false, true },
        { "stop armed for the next bar", true, false, false, false, true, true },
    };

    FactorizedProcessor f (2);
    Editor e (*f);
    auto& transport = e->transportPanel;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        if (c.pulseRunning)
            transport.startPulse();
        else
            transport.stopPulse();
        f->isPlaying.store (c.playing);
        f->stoppedByHost.store (c.stoppedByHost);
        f->startOnNextBar.store (c.startOnNextBar);
        f->stopOnNextBar.store (c.stopOnNextBar);
        transport.playButton.setToggleState (! c.playing, juce::dontSendNotification);
        f->transportChanged.store (true);

        e->timerCallback();

        EXPECT_FALSE (f->transportChanged.load());
        EXPECT_FALSE (f->stoppedByHost.load());
        EXPECT_EQ (transport.playButton.getToggleState(), c.playing);
        EXPECT_EQ (transport.playPulse.active, c.pulseAfter);
        EXPECT_EQ (transport.playPulse.getParentComponent() != nullptr, c.pulseAfter);
        EXPECT_EQ (f->isPlaying.load(), c.playing); // the toggle sent no notification
    }
    f->isPlaying.store (false);
}

// Step 3: solo on strip 3 switches the other solos off and disables every
// on/off button; solo off enables the unlocked ones only.
TEST (SorvaneAudioProcessorEditor, TimerAppliesSoloToTheStrips)
{
    FactorizedProcessor f (4);
    Editor e (*f);
    e->timerCallback(); // the result and the notices of construction
    auto strip = [&e] (int i) -> ComponentControlPanel& { return *e->componentPanel.strips[(size_t) i]; };

    stripstest::click (strip (1).lockButton);
    stripstest::click (strip (0).soloButton);
    e->timerCallback();
    stripstest::click (strip (2).soloButton); // the user solos component 3 instead
    ASSERT_TRUE (f->componentsChanged.load());
    e->timerCallback();

    EXPECT_FALSE (f->componentsChanged.load());
    EXPECT_TRUE (f->soloMode.load());
    for (int i = 0; i < 4; ++i)
    {
        SCOPED_TRACE (i);
        EXPECT_FALSE (strip (i).onOffButton.isEnabled());
        EXPECT_EQ (strip (i).soloButton.getToggleState(), i == 2);
        EXPECT_EQ (stripstest::parameterValue (*f, "solo" + juce::String (i + 1)) >= 0.5f, i == 2);
    }

    stripstest::click (strip (2).soloButton);
    e->timerCallback();
    EXPECT_FALSE (f->soloMode.load());
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ (strip (i).onOffButton.isEnabled(), i != 1) << i; // strip 2 is locked

    // While a run with another K is under way the strips may outnumber the
    // layer's components: only the first K strips are touched.
    f.layer().nmf.numComponents = 2;
    f->soloMode.store (true);
    f->componentsChanged.store (true);
    e->timerCallback();
    EXPECT_FALSE (strip (0).onOffButton.isEnabled());
    EXPECT_TRUE (strip (3).onOffButton.isEnabled());
    f.layer().nmf.numComponents = 4;
    f->soloMode.store (false);
}

// Steps 4 and 5: the display follows a remix, except while the worker is
// busy; a remix refused during a swap is repeated until it goes through.
TEST (SorvaneAudioProcessorEditor, TimerRebuildsTheDisplayAndRetriesARefusedRemix)
{
    FactorizedProcessor f (3);
    Editor e (*f);
    e->timerCallback();
    auto& waveform = e->controlPanel.outWaveform;
    ASSERT_EQ (waveform.numShown, 3);
    ASSERT_GT (waveform.levels[1], 0.0f);

    // Component 2 off: its envelope goes after the remix...
    f.layer().stateMatrix[1][1] = cellValue (CellState::Off);
    f->factorizing.store (true);
    f->mixChanged.store (true);
    f.engine().beats.store (12);
    e->timerCallback();
    EXPECT_FALSE (f->mixChanged.load());
    EXPECT_GT (waveform.levels[1], 0.0f) << "rebuilt while the worker was busy";
    f->factorizing.store (false);
    f->remixIfIdle();
    e->timerCallback();
    EXPECT_EQ (waveform.levels[1], 0.0f);
    EXPECT_GT (waveform.levels[0], 0.0f);
    EXPECT_EQ (waveform.beats, 12);

    // ...and a remix refused while a swap is pending comes again each tick.
    f.engine().swapPending.store (1);
    f->remixIfIdle();
    ASSERT_EQ (f.engine().remixRetry, 1);
    for (int tick = 0; tick < 3; ++tick)
    {
        e->timerCallback();
        EXPECT_EQ (f.engine().remixRetry, 1) << tick;
    }
    f.engine().swapPending.store (0);
    const auto writtenBefore = f.engine().lastWrittenPairIsA.load();
    e->timerCallback();
    EXPECT_EQ (f.engine().remixRetry, 0);
    EXPECT_NE (f.engine().lastWrittenPairIsA.load(), writtenBefore);
}

// Step 6: the grid, and shift buttons that repeat only without one.
TEST (SorvaneAudioProcessorEditor, TimerRedrawsTheGridAndSetsHowShiftButtonsRepeat)
{
    FactorizedProcessor f (3);
    Editor e (*f);
    e->timerCallback();

    for (const float q : { 0.0f, 0.25f, 1.0f, 0.0f })
    {
        SCOPED_TRACE (q);
        // A shift button held down when the grid changes.
        auto& held = e->componentPanel.strips[1]->shiftRightButton;
        held.setState (juce::Button::buttonDown);
        held.startTimer (100);
        f.engine().quantization.store (q);
        f->gridChanged.store (true);

        e->timerCallback();

        EXPECT_FALSE (f->gridChanged.load());
        EXPECT_EQ (e->controlPanel.outWaveform.quantization, q);
        for (auto& strip : e->componentPanel.strips)
            for (auto* button : { &strip->shiftLeftButton, &strip->shiftRightButton })
                EXPECT_EQ (button->holdEnabled, q == 0.0f);
        EXPECT_EQ (held.isTimerRunning(), q == 0.0f);
        EXPECT_EQ (held.getState() == juce::Button::buttonNormal, q != 0.0f);
        held.stopTimer();
        held.setState (juce::Button::buttonNormal);
    }
}

// Step 7: the meters show the levels within their own range.
TEST (SorvaneAudioProcessorEditor, TimerDrivesTheMetersWithinTheirRange)
{
    SorvaneAudioProcessor p;
    Editor e (p);
    struct Case
    {
        float left, right, shownLeft, shownRight;
    };
    for (const Case c : { Case { -100.0f, 10.0f, -60.0f, 6.0f }, Case { -12.5f, 0.0f, -12.5f, 0.0f },
                          Case { -60.0f, 6.0f, -60.0f, 6.0f } })
    {
        p.levelLeftDb.store (c.left);
        p.levelRightDb.store (c.right);
        e->timerCallback();
        EXPECT_EQ (e->mixerPanel.leftMeter.levelDb, c.shownLeft) << c.left;
        EXPECT_EQ (e->mixerPanel.rightMeter.levelDb, c.shownRight) << c.right;
    }
}

// Step 9: Cancel is enabled exactly while the progress is inside (0, 1).
TEST (SorvaneAudioProcessorEditor, TimerEnablesCancelOnlyDuringAFactorization)
{
    SorvaneAudioProcessor p;
    Editor e (p);
    for (const auto& [progress, enabled] : { std::pair { 0.37, true }, std::pair { 0.0, false }, std::pair { 1.0, false },
                                             std::pair { 0.999, true }, std::pair { 0.5, true } })
    {
        p.engine->mainLayer->progress.store (progress);
        e->timerCallback();
        EXPECT_EQ (e->controlPanel.cancelButton.isEnabled(), enabled) << progress;
        EXPECT_EQ (e->controlPanel.factorizeButton.getProgress(), progress);
    }
}

// Step 12: a change of sample rate factorizes again, but never into a
// worker that is still busy (the start would be dropped) and never in the
// middle of a restore (which runs again by itself).
TEST (SorvaneAudioProcessorEditor, ASampleRateChangeFactorizesAgainOnceTheWorkerIsFree)
{
    FactorizedProcessor f (2);
    Editor e (*f);
    e->timerCallback();
    drainMessages();

    f->prepareToPlay (48000.0, 512);
    ASSERT_TRUE (f->sampleRateChanged.load());

    f->factorizing.store (true); // a run is still under way
    for (int tick = 0; tick < 3; ++tick)
        e->timerCallback();
    EXPECT_TRUE (f->sampleRateChanged.load());
    EXPECT_FALSE (f->factorizationThread.isThreadRunning());

    f->factorizing.store (false);
    f->loadingState.store (true);
    e->timerCallback();
    EXPECT_TRUE (f->sampleRateChanged.load());
    EXPECT_FALSE (f->factorizationThread.isThreadRunning());
    f->loadingState.store (false);

    e->timerCallback();
    EXPECT_FALSE (f->sampleRateChanged.load());
    ASSERT_TRUE (testsupport::waitForWorker (*f));
    EXPECT_EQ (f.layer().sampleRate, 48000.0);
    EXPECT_EQ (f.layer().numSamples.load(), 48000); // one second at the new rate
    EXPECT_EQ (f.layer().nmf.numComponents, 2);
    EXPECT_EQ (f.engine().resultReady.load(), 1);
}

//==============================================================================
TEST (SorvaneAudioProcessorEditor, ResetAndRandomizeActOnlyOnAResult)
{
    SorvaneAudioProcessor empty;
    {
        Editor e (empty);
        empty.engine->shiftSamples[0] = 77;
        e->buttonClicked (&e->globalActivationPanel.resetButton);
        e->buttonClicked (&e->globalActivationPanel.randomizeButton);
        e->buttonClicked (&e->exportPanel.bounceButton);
        EXPECT_EQ (empty.engine->shiftSamples[0], 77);
        EXPECT_EQ (e->bounceChooser, nullptr);
    }

    FactorizedProcessor f (4);
    Editor e (*f);
    e->timerCallback();
    f.engine().quantization.store (0.25f);
    crt_srand (3);
    bool shifted = false;
    for (int attempt = 0; attempt < 5 && ! shifted; ++attempt)
    {
        e->buttonClicked (&e->globalActivationPanel.randomizeButton);
        for (int i = 0; i < 4; ++i)
            shifted = shifted || f.engine().shiftSamples[i] != 0;
    }
    EXPECT_TRUE (shifted);
    EXPECT_TRUE (f->mixChanged.load());

    e->buttonClicked (&e->globalActivationPanel.resetButton);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ (f.engine().shiftSamples[i], 0) << i;

    // Buttons the editor does not listen to are ignored.
    e->buttonClicked (&e->transportPanel.loopButton);
}

TEST (SorvaneAudioProcessorEditor, BounceDialogAnswerMovesTheFolderAndWritesOnlyToAFile)
{
    FactorizedProcessor f (2);
    Editor e (*f);
    e->timerCallback();
    const auto startFolder = e->lastExportDirectory;

    e->bounceFileChosen (juce::File()); // cancelled
    EXPECT_EQ (e->lastExportDirectory, startFolder);

    const auto folder = f.folder.file ("exports");
    ASSERT_TRUE (folder.getChildFile ("inner").createDirectory());
    e->bounceFileChosen (folder.getChildFile ("inner")); // a folder: nothing written
    EXPECT_EQ (e->lastExportDirectory, folder);
    EXPECT_EQ (folder.getChildFile ("inner").getNumberOfChildFiles (juce::File::findFiles), 0);

    const auto target = folder.getChildFile ("mix.wav");
    e->bounceFileChosen (target);
    EXPECT_EQ (e->lastExportDirectory, folder);
    double rate = 0.0;
    const auto written = testsupport::readSound (target, &rate);
    EXPECT_EQ (written.getNumSamples(), f->playEnd.load() - f->playStart.load());
    EXPECT_EQ (rate, 44100.0);
}

TEST (SorvaneAudioProcessorEditor, LoadDialogAnswerRequestsTheSoundAndStartsIt)
{
    FactorizedProcessor f (2);
    Editor e (*f);
    e->timerCallback();
    const auto startFolder = e->lastLoadDirectory;
    e->controlPanel.selectedK = 3;

    e->loadFileChosen (juce::File());
    EXPECT_EQ (e->lastLoadDirectory, startFolder);
    EXPECT_FALSE (f->factorizationThread.isThreadRunning());

    const auto other = testsupport::writeWav (f.folder.file ("other.wav"),
                                              testsupport::makeMusic (1, 22050, 44100.0), 44100.0, 16);
    // While a run is under way the request is refused: nothing starts and
    // the running sound keeps its name.
    f->factorizing.store (true);
    e->loadFileChosen (other);
    EXPECT_EQ (e->lastLoadDirectory, f.folder.file ("other.wav").getParentDirectory());
    EXPECT_TRUE (f->requestedSoundPath.isEmpty());
    EXPECT_EQ (e->mainFilePanel.fileNameLabel.getText(), "loop.wav");
    f->factorizing.store (false);

    e->loadFileChosen (other);
    EXPECT_EQ (f->factorizationThread.getSoundPath(), other.getFullPathName());
    ASSERT_TRUE (testsupport::waitForWorker (*f));
    EXPECT_EQ (f.layer().nmf.numComponents, 3);
    EXPECT_EQ (f.layer().numChannels.load(), 1);
    // The name changes with the result.
    EXPECT_EQ (e->mainFilePanel.fileNameLabel.getText(), "loop.wav");
    e->timerCallback();
    EXPECT_EQ (e->mainFilePanel.fileNameLabel.getText(), "other.wav");
    EXPECT_EQ (f->mainSoundPath, other.getFullPathName());
}

TEST (SorvaneAudioProcessorEditor, LoadPatternsCoverUpperCaseNames)
{
    const auto patterns = SorvaneAudioProcessorEditor::loadPatterns();
    EXPECT_TRUE (patterns.startsWith ("*.wav; *.aiff; *.aif; *.mp3; *.flac; *.ogg;"));
    juce::WildcardFileFilter filter (patterns, {}, {});
    for (const char* name : { "a.wav", "A.WAV", "b.aiff", "B.AIF", "c.mp3", "C.MP3", "d.flac", "D.FLAC", "e.ogg", "E.OGG" })
        EXPECT_TRUE (filter.isFileSuitable (juce::File ("/tmp").getChildFile (name))) << name;
    EXPECT_FALSE (filter.isFileSuitable (juce::File ("/tmp/notes.txt")));
}

TEST (SorvaneAudioProcessorEditor, FactorizeWithoutASoundOnlyStopsThePulse)
{
    SorvaneAudioProcessor p;
    Editor e (p);
    e->controlPanel.factorizePulse.start();
    e->changeListenerCallback (&e->controlPanel);
    EXPECT_FALSE (e->controlPanel.factorizePulse.active);
    EXPECT_FALSE (p.factorizationThread.isThreadRunning());
    EXPECT_FALSE (p.factorizing.load());

    // A broadcaster the editor does not know starts nothing either.
    juce::ChangeBroadcaster stranger;
    p.mainSoundPath = "/nonexistent/loop.wav";
    e->changeListenerCallback (&stranger);
    EXPECT_FALSE (p.factorizing.load());
}

TEST (SorvaneAudioProcessorEditor, FactorizeStartsTheWorkerWithTheChosenK)
{
    FactorizedProcessor f (2);
    Editor e (*f);
    e->timerCallback();
    e->controlPanel.selectedK = 5;
    e->changeListenerCallback (&e->controlPanel);
    ASSERT_TRUE (testsupport::waitForWorker (*f));
    EXPECT_EQ (f.layer().nmf.numComponents, 5);

    // A start while the worker runs is dropped: the running one goes on.
    f->factorizing.store (true);
    f->startFactorization (f.sound.getFullPathName(), 2);
    e->controlPanel.selectedK = 7;
    e->changeListenerCallback (&e->controlPanel.outWaveform);
    f->factorizing.store (false);
    ASSERT_TRUE (testsupport::waitForWorker (*f));
    EXPECT_EQ (f.layer().nmf.numComponents, 2);
}

//==============================================================================
// The memory estimate: what a factorization of K components adds, in whole
// gigabytes, for the file's header at the processing rate.
TEST (SorvaneAudioProcessorEditor, MemoryEstimate)
{
    constexpr double kMax = (double) std::numeric_limits<juce::int64>::max();
    struct Case
    {
        const char* what;
        juce::int64 length, channels, bits;
        double fileRate, processingRate;
        int K, gigabytes;
    };
    const Case cases[] {
        // 16-bit stereo, 5 minutes at 44.1 kHz: 52 920 000 bytes, 0.21 GB
        // per component; no warning up to K = 9.
        { "5 min 16-bit K 8", 13230000, 2, 16, 44100.0, 44100.0, 8, 1 },
        { "5 min 16-bit K 9", 13230000, 2, 16, 44100.0, 44100.0, 9, 1 },
        { "5 min 16-bit K 10", 13230000, 2, 16, 44100.0, 44100.0, 10, 2 },
        // 24-bit stereo, 20 minutes at 48 kHz: 1.38 GB per component.
        { "20 min 24-bit K 1", 57600000, 2, 24, 48000.0, 48000.0, 1, 1 },
        { "20 min 24-bit K 2", 57600000, 2, 24, 48000.0, 48000.0, 2, 2 },
        { "20 min 24-bit K 8", 57600000, 2, 24, 48000.0, 48000.0, 8, 11 },
        // Scaled by the processing rate.
        { "5 min 16-bit at 96 kHz", 13230000, 2, 16, 44100.0, 96000.0, 5, 2 },
        // The boundary: 4 x 125 000 000 bytes x 4 = 2e9 bytes exactly, and
        // one byte of audio less.
        { "exactly 2e9", 125000000, 1, 8, 44100.0, 44100.0, 4, 2 },
        { "just below 2e9", 124999999, 1, 8, 44100.0, 44100.0, 4, 1 },
        // 12-bit samples: the size in bytes is rounded, halves away from 0.
        { "12-bit odd length", 3, 1, 12, 44100.0, 44100.0, 1, 0 },
        // Damaged headers: no warning without a positive rate, and sizes
        // far beyond any machine saturate instead of wrapping.
        { "rate 0", 13230000, 2, 16, 0.0, 44100.0, 8, 0 },
        { "negative rate", 13230000, 2, 16, -44100.0, 44100.0, 8, 0 },
        { "NaN rate", 13230000, 2, 16, std::nan (""), 44100.0, 8, 0 },
        { "no processing rate", 13230000, 2, 16, 44100.0, 0.0, 8, 0 },
        { "negative length", -13230000, 2, 16, 44100.0, 44100.0, 8, 0 },
        { "largest length", std::numeric_limits<juce::int64>::max(), 2, 16, 44100.0, 44100.0, 8,
          std::numeric_limits<int>::max() },
        { "absurd channel count", 13230000, 4294967295LL, 32, 44100.0, 44100.0, 8, std::numeric_limits<int>::max() },
        { "absurd bit depth", (juce::int64) (kMax / 4), 65535, 4294967295LL, 1.0, 192000.0, 8,
          std::numeric_limits<int>::max() },
        { "tiny file rate", 1000, 1, 16, 1.0e-300, 44100.0, 2, std::numeric_limits<int>::max() },
        { "nothing to read", 0, 2, 16, 44100.0, 44100.0, 8, 0 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (SorvaneAudioProcessorEditor::estimatedGigabytes (c.length, c.channels, c.bits, c.fileRate,
                                                                    c.processingRate, c.K),
                   c.gigabytes)
            << c.what;
}

TEST (SorvaneAudioProcessorEditor, NoMemoryWarningForFilesThatDoNotOpen)
{
    SorvaneAudioProcessor p;
    Editor e (p);
    testsupport::TempFolder folder;
    const auto text = folder.file ("notes.wav");
    ASSERT_TRUE (text.replaceWithText ("not a sound"));
    EXPECT_FALSE (e->confirmMemoryUse (text.getFullPathName(), 8));
    EXPECT_FALSE (e->confirmMemoryUse (folder.file ("missing.wav").getFullPathName(), 8));
    EXPECT_FALSE (e->confirmMemoryUse (folder.file ("").getFullPathName(), 8)); // a folder
    EXPECT_FALSE (e->confirmMemoryUse ("/dev/zero", 8));
    EXPECT_EQ (e->memoryWarningAlert, nullptr);
}

//==============================================================================
// A state saved from one processor, opened in a new processor and a new
// editor: once the restore has finished the editor shows the saved sound,
// K, strips, gains, loop range and selection.
TEST (SorvaneAudioProcessorEditor, ARestoredStateIsShownByANewEditor)
{
    juce::MemoryBlock saved;
    FactorizedProcessor source (3, 2.0);
    {
        Editor e (*source);
        e->timerCallback();
        drainMessages();
        stripstest::setParameter (*source, "gain1", 150.0f);
        stripstest::setParameter (*source, "gain3", 40.0f);
        drainMessages(); // attachments follow parameters asynchronously
        ASSERT_EQ (e->componentPanel.strips[0]->gainBox.value, 150);
        source->shiftComponent (1, 2);
        source->setPlayRange (4410, 30000);
        source->hasSelection.store (true);
        source->selectionDown.store (120);
        source->selectionDrag.store (480);
        source.engine().beats.store (12);
        source->getStateInformation (saved);
    }
    const int32_t savedShift = source.engine().shiftSamples[1];
    ASSERT_NE (savedShift, 0);

    SorvaneAudioProcessor restored;
    restored.prepareToPlay (44100.0, 512);
    restored.setStateInformation (saved.getData(), (int) saved.getSize());
    ASSERT_TRUE (restored.loadingState.load());

    SorvaneAudioProcessorEditor editor (restored, restored.parameters); // its own timer runs
    ASSERT_TRUE (testsupport::pumpUntil ([&] { return ! restored.loadingState.load(); }, 60000));
    drainMessages();

    EXPECT_EQ (editor.mainFilePanel.fileNameLabel.getText(), "loop.wav");
    EXPECT_EQ (editor.controlPanel.componentsBox.getSelectedId(), 3);
    EXPECT_EQ (editor.controlPanel.selectedK, 3);
    ASSERT_EQ (editor.componentPanel.numStrips, 3);
    EXPECT_EQ (editor.componentPanel.strips[0]->gainBox.value, 150);
    EXPECT_EQ (editor.componentPanel.strips[1]->gainBox.value, 100);
    EXPECT_EQ (editor.componentPanel.strips[2]->gainBox.value, 40);
    EXPECT_FLOAT_EQ (restored.engine->mainLayer->componentGains[0], 1.5f);
    EXPECT_FLOAT_EQ (restored.engine->mainLayer->componentGains[2], 0.4f);
    EXPECT_EQ (restored.engine->shiftSamples[1], savedShift);
    EXPECT_EQ (restored.playStart.load(), 4410);
    EXPECT_EQ (restored.playEnd.load(), 30000);
    EXPECT_EQ (restored.playPosition.load(), 4410);
    EXPECT_EQ (editor.transportPanel.beatsBox.value, 12.0f);
    EXPECT_TRUE (editor.controlPanel.outWaveform.hasSelection);
    EXPECT_EQ (editor.controlPanel.outWaveform.selectionDown, 120);
    EXPECT_EQ (editor.controlPanel.outWaveform.selectionDrag, 480);
    EXPECT_FALSE (editor.controlPanel.outWaveform.dropLabel.isVisible());
    EXPECT_FALSE (restored.stateRestored.load());
    for (auto& strip : editor.componentPanel.strips)
        EXPECT_FALSE (strip->shiftLeftButton.holdEnabled);

    editortest::writeSnapshot (editor, "editor-restored-k3");
    restored.releaseResources();
}

//==============================================================================
// The whole editor as the user sees it with a result of eight components,
// then playing with a loop selection over the beat grid.
TEST (SorvaneAudioProcessorEditor, SnapshotsWithAResult)
{
    FactorizedProcessor f (8, 4.0);
    Editor e (*f);
    e->controlPanel.componentsBox.setSelectedId (8, juce::sendNotificationSync);
    e->timerCallback(); // takes the result up
    drainMessages();
    ASSERT_EQ (e->componentPanel.numStrips, 8);
    e->mixerPanel.leftMeter.levelDb = -60.0f;

    auto image = editortest::writeSnapshot (e.editor, "editor-result-k8");
    // Each strip's on/off button in its component's colour (the column
    // starts at x = 980 + 5, the strips 26 px apart).
    for (int i = 0; i < 8; ++i)
    {
        const auto& strip = *e->componentPanel.strips[(size_t) i];
        const auto at = strip.onOffButton.getScreenPosition() - e->getScreenPosition() + juce::Point<int> (10, 3);
        EXPECT_TRUE (editortest::coloursMatch (editortest::pixel (image, at.x, at.y), strip.colour))
            << i << ": " << editortest::pixel (image, at.x, at.y).toDisplayString (true);
    }

    // Playing, a selection of a quarter of the sound, the grid on.
    auto& waveform = e->controlPanel.outWaveform;
    if (! waveform.snapToGrid)
        e->controlPanel.snapButton.setToggleState (true, juce::sendNotificationSync);
    for (int id = 1; id <= e->globalActivationPanel.quantizationBox.getNumItems(); ++id)
        if (GlobalActivationControlComponent::gridStepForItem (id) == 0.5)
        {
            e->globalActivationPanel.quantizationBox.setSelectedId (id, juce::sendNotificationSync);
            break;
        }
    ASSERT_EQ (f.engine().quantization.load(), 0.5f);
    waveform.hasSelection = true;
    waveform.selectionDown = 150;
    waveform.selectionDrag = 337;
    f->isPlaying.store (true);
    f->transportChanged.store (true);
    f->playPosition.store (f.layer().numSamples.load() / 3);
    f->levelLeftDb.store (-9.0f);
    f->levelRightDb.store (-14.0f);
    e->timerCallback();
    e->controlPanel.cursor.timerCallback(); // as its own timer does

    image = editortest::writeSnapshot (e.editor, "editor-playing-selection-grid");
    EXPECT_TRUE (e->transportPanel.playButton.getToggleState());
    EXPECT_EQ (e->mixerPanel.leftMeter.levelDb, -9.0f);
    f->isPlaying.store (false);
}

//==============================================================================
// Opening the window never acts. A plug-in host on Linux builds the editor
// on its own thread, holding the message manager's lock (JUCE's VST3
// wrapper does so in createView): the attachments' first values then come
// later, as messages, once construction is over. Every toggle-per-click
// parameter stands on here, as after an odd number of clicks; a project
// with shifts, gains, beats, a range, a selection, a lock and a solo is
// open. Three editors built that way, each left running its timer for a
// while and closed again, change no parameter and nothing the project
// saves.
namespace
{
// Every parameter in its own units, every property of the saved state and
// the play position, as "name" -> value text.
std::map<juce::String, juce::String> projectAsSaved (SorvaneAudioProcessor& p)
{
    std::map<juce::String, juce::String> values;
    for (auto* parameter : p.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
            values["parameter " + ranged->getParameterID()] = juce::String (ranged->convertFrom0to1 (ranged->getValue()));

    juce::MemoryBlock block;
    p.getStateInformation (block);
    const auto xml = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
    EXPECT_NE (xml, nullptr);
    if (xml != nullptr)
        for (int i = 0; i < xml->getNumAttributes(); ++i)
            values["state " + xml->getAttributeName (i)] = xml->getAttributeValue (i);
    values["play position"] = juce::String (p.playPosition.load());
    return values;
}

void expectSameProject (const std::map<juce::String, juce::String>& before,
                        const std::map<juce::String, juce::String>& after)
{
    for (const auto& [name, value] : before)
    {
        const auto found = after.find (name);
        ASSERT_NE (found, after.end()) << name;
        EXPECT_EQ (found->second, value) << name;
    }
    EXPECT_EQ (after.size(), before.size());
}

// The toggle-per-click parameters: each click of their control flips them,
// and a change of their value clicks the control.
juce::StringArray togglePerClickParameters()
{
    juce::StringArray ids { "randTime", "resetTime", "stretchHalf", "stretchDouble", "rewind", "all" };
    for (int n = 1; n <= 8; ++n)
        for (auto* prefix : { "shiftLeft", "shiftRight", "reset" })
            ids.add (prefix + juce::String (n));
    return ids;
}

// Builds the processor's editor as a host on Linux does: on another thread
// that holds the message manager's lock, while this (the message) thread
// runs its loop.
std::unique_ptr<juce::AudioProcessorEditor> buildEditorOnHostThread (SorvaneAudioProcessor& p)
{
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    std::atomic<bool> built { false };
    std::thread host ([&] {
        const juce::MessageManagerLock lock;
        editor.reset (p.createEditorIfNeeded());
        built.store (true);
    });
    const bool done = testsupport::pumpUntil ([&] { return built.load(); }, 30000);
    host.join();
    EXPECT_TRUE (done);
    return editor;
}
} // namespace

TEST (SorvaneAudioProcessorEditor, OpeningTheWindowOnAHostThreadChangesNothing)
{
    FactorizedProcessor f (3, 2.0);
    auto& p = *f;
    {
        Editor e (p);
        e->timerCallback(); // the result taken up
        drainMessages();
        f.engine().quantization.store (0.25f);
        p.shiftComponent (1, 2);
        p.shiftComponent (2, -1);
        stripstest::setParameter (p, "gain3", 40.0f);
        stripstest::setParameter (p, "lock1", 1.0f);
        stripstest::setParameter (p, "solo2", 1.0f);
        drainMessages();
        e->timerCallback(); // the solo taken up
        e->transportPanel.beatsBox.setValue (12.0f, juce::sendNotificationSync);
        p.setPlayRange (4410, 30000);
        p.hasSelection.store (true);
        p.selectionDown.store (120);
        p.selectionDrag.store (480);
        p.playPosition.store (9000);
        e->timerCallback();
        ASSERT_TRUE (p.soloMode.load());
        ASSERT_EQ (f.layer().stateMatrix[0][0], cellValue (CellState::LockedOn));
        ASSERT_NE (f.engine().shiftSamples[1], 0);
        ASSERT_EQ (f.engine().beats.load(), 12);
        p.editorBeingDeleted (&e.editor);
    }
    // With no editor open nothing acts on a parameter. First every toggle
    // stands on; then the right shifts and the halving are off, so that
    // what the left shifts and the doubling would do is not undone by their
    // opposites.
    const juce::StringArray opposites = [] {
        juce::StringArray ids { "stretchHalf" };
        for (int n = 1; n <= 8; ++n)
            ids.add ("shiftRight" + juce::String (n));
        return ids;
    }();
    for (const bool withOpposites : { true, false })
    {
        SCOPED_TRACE (withOpposites ? "every toggle on" : "no right shift, no halving");
        for (const auto& id : togglePerClickParameters())
            stripstest::setParameter (p, id, withOpposites || ! opposites.contains (id) ? 1.0f : 0.0f);
        drainMessages();

        const auto before = projectAsSaved (p);
        for (int opening = 1; opening <= 3; ++opening)
        {
            SCOPED_TRACE ("opening " + juce::String (opening));
            auto editor = buildEditorOnHostThread (p);
            ASSERT_NE (editor, nullptr);
            // The late first values arrive; the editor's timer runs meanwhile.
            juce::MessageManager::getInstance()->runDispatchLoopUntil (300);
            drainMessages();
            p.editorBeingDeleted (editor.get());
            editor.reset();
            expectSameProject (before, projectAsSaved (p));
        }
    }
}
