// The editor with a desktop: the failed-load alert (shown once, brought to
// the front by a second failure), the memory warning and what each answer
// does, the two file dialogs, which close with the editor, and keys pressed
// on the real keyboard.
#include "support/factorized_processor.h"

#include "LV_AlertWindow.h"
#include "SorvaneAudioProcessorEditor.h"
#include "file_dialog.h"
#include "real_mouse.h"
#include "snapshots.h"

#include "nmf_engine.h"

#include <filesystem>

using editortest::FactorizedProcessor;
using editortest::chooseInFileDialog;
using editortest::topLevelWindowNamed;

namespace
{
struct Editor
{
    explicit Editor (SorvaneAudioProcessor& p) : editor (p, p.parameters) { editor.stopTimer(); }
    SorvaneAudioProcessorEditor* operator->() { return &editor; }
    SorvaneAudioProcessorEditor editor;
};

void drainMessages()
{
    bool reached = false;
    juce::MessageManager::callAsync ([&reached] { reached = true; });
    ASSERT_TRUE (testsupport::pumpUntil ([&reached] { return reached; }, 10000));
}

// The alert windows on the desktop.
std::vector<LV_AlertWindow*> alertWindows()
{
    std::vector<LV_AlertWindow*> found;
    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* w = dynamic_cast<LV_AlertWindow*> (desktop.getComponent (i)))
            found.push_back (w);
    return found;
}

// A WAV file of 8-bit mono whose header announces dataBytes of audio; the
// data is a hole in a sparse file, so no disk is used. Its estimate is
// 4 x dataBytes per component (at the file's own rate), and the loader
// refuses it at once: it holds more samples than a 32-bit index reaches.
juce::File writeHugeWav (const juce::File& file, uint32_t dataBytes)
{
    juce::MemoryOutputStream header;
    header.write ("RIFF", 4);
    header.writeInt ((int) (36u + dataBytes));
    header.write ("WAVEfmt ", 8);
    header.writeInt (16);
    header.writeShort (1);     // PCM
    header.writeShort (1);     // mono
    header.writeInt (44100);   // rate
    header.writeInt (44100);   // bytes per second
    header.writeShort (1);     // block align
    header.writeShort (8);     // bits
    header.write ("data", 4);
    header.writeInt ((int) dataBytes);
    EXPECT_TRUE (file.replaceWithData (header.getData(), header.getDataSize()));
    std::filesystem::resize_file (file.getFullPathName().toStdString(), 44u + dataBytes);
    return file;
}

// The editor with an alert window laid over it, centred, as the user sees
// both on the screen.
void writeOverlaySnapshot (juce::Component& editor, juce::Component& window, const juce::String& name)
{
    const auto back = editortest::render (editor);
    const auto front = window.createComponentSnapshot (window.getLocalBounds(), true, 1.0f);
    const int height = std::max (back.getHeight(), front.getHeight() + 20);
    juce::Image image (juce::Image::ARGB, back.getWidth(), height, true);
    juce::Graphics g (image);
    g.fillAll (juce::Colour (0xff000000));
    g.drawImageAt (back, 0, 0);
    g.drawImageAt (front, (back.getWidth() - front.getWidth()) / 2, (height - front.getHeight()) / 2);
    editortest::writeSnapshot (image, name);
}

// The editor as the content of a real window on the screen, its timer
// running, as the standalone program shows it.
struct EditorWindow
{
    explicit EditorWindow (SorvaneAudioProcessor& p) : editor (p, p.parameters)
    {
        window.setUsingNativeTitleBar (false);
        window.setContentNonOwned (&editor, true);
        window.addToDesktop();
        window.centreWithSize (window.getWidth(), window.getHeight());
        window.setVisible (true);
        window.toFront (true);
        testsupport::pumpUntil ([this] { return window.isShowing() && window.getPeer() != nullptr; }, 10000);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
    }

    ~EditorWindow() { window.clearContentComponent(); }

    // Waits until the editor's timer has taken up a result of K components.
    bool showsStrips (int K)
    {
        return testsupport::pumpUntil ([this, K] { return editor.componentPanel.numStrips == K; }, 10000);
    }

    juce::DocumentWindow window { "Sorvane", juce::Colours::black, 0 };
    SorvaneAudioProcessorEditor editor;
};


const juce::String expectedDetail (int gigabytes)
{
    return juce::String ("The requested factorization will require up to ") + juce::String (gigabytes)
           + " GB of additional memory.\n\n"
           + "Sorvane works best with shorter sounds or fewer components. You can \n"
           + "go ahead, but keep in mind that Sorvane and your DAW might react slowly\n"
           + "or become unresponsive.\n";
}
} // namespace

TEST (SorvaneAudioProcessorEditorWindow, FailedLoadAlertIsShownOnceAndBroughtToTheFront)
{
    FactorizedProcessor f (2);
    auto e = std::make_unique<Editor> (*f);
    (*e)->timerCallback();
    ASSERT_TRUE (alertWindows().empty());

    f->loadFailed.store (true);
    (*e)->timerCallback();
    EXPECT_FALSE (f->loadFailed.load());
    auto* window = castToAlertWindow ((*e)->errorWindow);
    ASSERT_NE (window, nullptr);
    EXPECT_EQ (alertWindows().size(), 1u);
    EXPECT_EQ (window->getName(), "Error");
    EXPECT_EQ (window->getWidth(), 360);
    EXPECT_EQ (window->getHeight(), 130);
    EXPECT_TRUE (window->isOnDesktop());
    EXPECT_TRUE (window->isVisible());
    EXPECT_TRUE (window->isAlwaysOnTop());
    ASSERT_NE ((*e)->errorAlert, nullptr);
    EXPECT_EQ ((*e)->errorAlert->messageLabel.getText(), "Could not open sound file.");
    EXPECT_EQ ((*e)->errorAlert->alertType, 0);
    drainMessages();
    writeOverlaySnapshot (e->editor, *window, "editor-failed-load-alert");

    // A second failure while it is open: the same window, nothing new.
    auto* alertBefore = (*e)->errorAlert.get();
    f->loadFailed.store (true);
    (*e)->timerCallback();
    EXPECT_FALSE (f->loadFailed.load());
    EXPECT_EQ (castToAlertWindow ((*e)->errorWindow), window);
    EXPECT_EQ ((*e)->errorAlert.get(), alertBefore);
    EXPECT_EQ (alertWindows().size(), 1u);

    // Closed with "OK", a later failure opens a new one.
    (*e)->errorAlert->dismissButton.triggerClick();
    ASSERT_TRUE (testsupport::pumpUntil ([&] { return castToAlertWindow ((*e)->errorWindow) == nullptr; }, 10000));
    f->loadFailed.store (true);
    (*e)->timerCallback();
    EXPECT_NE (castToAlertWindow ((*e)->errorWindow), nullptr);
    EXPECT_EQ (alertWindows().size(), 1u);

    // The editor takes its window with it.
    e.reset();
    EXPECT_TRUE (alertWindows().empty());
}

TEST (SorvaneAudioProcessorEditorWindow, MemoryWarningAnsweredNoDropsTheRequest)
{
    FactorizedProcessor f (2);
    Editor e (*f);
    e->timerCallback();
    drainMessages(); // the components box's first selection
    const auto huge = writeHugeWav (f.folder.file ("huge.wav"), 4000000000u);

    ASSERT_TRUE (f->requestSoundFile (huge.getFullPathName()));
    e->controlPanel.componentsBox.setSelectedId (8, juce::sendNotificationSync);
    e->startFactorization (false);

    EXPECT_TRUE (e->memoryWarningPending);
    EXPECT_FALSE (f->factorizing.load());
    auto* window = castToAlertWindow (e->memoryWarningWindow);
    ASSERT_NE (window, nullptr);
    EXPECT_EQ (window->getName(), "Memory warning");
    EXPECT_EQ (window->getWidth(), 500);
    EXPECT_EQ (window->getHeight(), 220);
    EXPECT_TRUE (window->isAlwaysOnTop());
    EXPECT_EQ (e->memoryWarningAlert->messageLabel.getText(), "Memory warning.");
    EXPECT_EQ (e->memoryWarningAlert->alertType, 1);
    EXPECT_EQ (e->memoryWarningAlert->detailLabel.getText(), expectedDetail (128)); // 8 x 4 x 4e9 bytes
    drainMessages();
    writeOverlaySnapshot (e.editor, *window, "editor-memory-warning");

    // Nothing happens while the question is open.
    for (int tick = 0; tick < 3; ++tick)
        e->timerCallback();
    EXPECT_TRUE (e->memoryWarningPending);

    e->memoryWarningAlert->dismissButton.triggerClick(); // "No"
    ASSERT_TRUE (testsupport::pumpUntil ([&] { return castToAlertWindow (e->memoryWarningWindow) == nullptr; }, 10000));
    e->timerCallback();
    EXPECT_FALSE (e->memoryWarningPending);
    EXPECT_FALSE (f->factorizing.load());
    EXPECT_FALSE (f->factorizationThread.isThreadRunning());
    EXPECT_TRUE (f->requestedSoundPath.isEmpty());
    EXPECT_EQ (f->soundPathToFactorize(), f.sound.getFullPathName());
    EXPECT_EQ (f.layer().isFactorized.load(), 1); // the result stays
}

TEST (SorvaneAudioProcessorEditorWindow, MemoryWarningAnsweredYesStartsOnTheNextTickWithoutASecondWarning)
{
    FactorizedProcessor f (2);
    Editor e (*f);
    e->timerCallback();
    drainMessages(); // the components box's first selection
    const auto huge = writeHugeWav (f.folder.file ("huge.wav"), 4000000000u);

    ASSERT_TRUE (f->requestSoundFile (huge.getFullPathName()));
    e->controlPanel.componentsBox.setSelectedId (3, juce::sendNotificationSync);
    e->startFactorization (false);
    ASSERT_TRUE (e->memoryWarningPending);
    EXPECT_EQ (e->memoryWarningAlert->detailLabel.getText(), expectedDetail (48));

    e->memoryWarningAlert->confirmButton.triggerClick(); // "Yes"
    ASSERT_TRUE (testsupport::pumpUntil ([&] { return e->memoryWarningAlert->confirmed; }, 10000));
    e->timerCallback();

    EXPECT_FALSE (e->memoryWarningPending);
    EXPECT_EQ (castToAlertWindow (e->memoryWarningWindow), nullptr);
    EXPECT_TRUE (alertWindows().empty()) << "asked a second time";
    EXPECT_EQ (f->factorizationThread.getSoundPath(), huge.getFullPathName());
    EXPECT_EQ (f->factorizationThread.numComponents.load(), 3);

    // This file holds more samples than the loader can index: it is
    // reported as a file that does not open, and the previous sound stays.
    ASSERT_TRUE (testsupport::waitForWorker (*f));
    EXPECT_TRUE (f->loadFailed.load());
    e->timerCallback();
    EXPECT_NE (castToAlertWindow (e->errorWindow), nullptr);
    EXPECT_EQ (f->mainSoundPath, f.sound.getFullPathName());
}

// "Yes" answers the request the warning was shown for. A larger file
// dropped, or another K chosen, while it was open is a new request and gets
// its own check; a small request that starts meanwhile ends the question.
TEST (SorvaneAudioProcessorEditorWindow, MemoryWarningYesStartsOnlyTheRequestItAskedAbout)
{
    FactorizedProcessor f (2);
    Editor e (*f);
    e->timerCallback();
    drainMessages(); // the components box's first selection
    const auto first = writeHugeWav (f.folder.file ("first.wav"), 1000000000u);
    const auto larger = writeHugeWav (f.folder.file ("larger.wav"), 4000000000u);

    ASSERT_TRUE (f->requestSoundFile (first.getFullPathName()));
    e->controlPanel.componentsBox.setSelectedId (2, juce::sendNotificationSync);
    e->startFactorization (false);
    auto* asked = castToAlertWindow (e->memoryWarningWindow);
    ASSERT_NE (asked, nullptr);
    EXPECT_EQ (e->memoryWarningAlert->detailLabel.getText(), expectedDetail (8));

    // The larger file dropped meanwhile: the open warning comes to the
    // front, unchanged.
    ASSERT_TRUE (f->requestSoundFile (larger.getFullPathName()));
    e->startFactorization (false);
    EXPECT_EQ (castToAlertWindow (e->memoryWarningWindow), asked);
    EXPECT_EQ (e->memoryWarningAlert->detailLabel.getText(), expectedDetail (8));
    EXPECT_EQ (alertWindows().size(), 1u);

    e->memoryWarningAlert->confirmButton.triggerClick();
    ASSERT_TRUE (testsupport::pumpUntil ([&] { return e->memoryWarningAlert->confirmed; }, 10000));
    e->timerCallback();

    // Not started: the larger file is asked about on its own.
    EXPECT_FALSE (f->factorizing.load());
    EXPECT_FALSE (f->factorizationThread.isThreadRunning());
    EXPECT_TRUE (e->memoryWarningPending);
    ASSERT_NE (castToAlertWindow (e->memoryWarningWindow), nullptr);
    EXPECT_EQ (e->memoryWarningPath, larger.getFullPathName());
    EXPECT_EQ (e->memoryWarningAlert->detailLabel.getText(), expectedDetail (32));

    // Another K chosen before "Yes": asked again for that K.
    e->controlPanel.componentsBox.setSelectedId (4, juce::sendNotificationSync);
    e->memoryWarningAlert->confirmButton.triggerClick();
    ASSERT_TRUE (testsupport::pumpUntil ([&] { return e->memoryWarningAlert->confirmed; }, 10000));
    e->timerCallback();
    EXPECT_FALSE (f->factorizing.load());
    EXPECT_TRUE (e->memoryWarningPending);
    EXPECT_EQ (e->memoryWarningK, 4);
    EXPECT_EQ (e->memoryWarningAlert->detailLabel.getText(), expectedDetail (64));

    // A small sound chosen meanwhile starts at once and ends the question.
    ASSERT_TRUE (f->requestSoundFile (f.sound.getFullPathName()));
    e->startFactorization (false);
    EXPECT_FALSE (e->memoryWarningPending);
    EXPECT_TRUE (alertWindows().empty());
    EXPECT_EQ (f->factorizationThread.getSoundPath(), f.sound.getFullPathName());
    ASSERT_TRUE (testsupport::waitForWorker (*f));
    EXPECT_EQ (f.layer().nmf.numComponents, 4);
    EXPECT_EQ (f.engine().resultReady.load(), 1);
}

TEST (SorvaneAudioProcessorEditorWindow, FileDialogsOpenFromTheirButtonsAndCloseWithTheEditor)
{
    FactorizedProcessor f (2);
    auto e = std::make_unique<Editor> (*f);
    (*e)->timerCallback();

    (*e)->buttonClicked (&(*e)->mainFilePanel.loadButton);
    ASSERT_NE ((*e)->loadChooser, nullptr);
    ASSERT_TRUE (testsupport::pumpUntil ([] { return topLevelWindowNamed ("Load main sound") != nullptr; }, 10000));

    (*e)->buttonClicked (&(*e)->exportPanel.bounceButton);
    ASSERT_NE ((*e)->bounceChooser, nullptr);
    ASSERT_TRUE (testsupport::pumpUntil ([] { return topLevelWindowNamed ("Bounce to wave file") != nullptr; }, 10000));

    e.reset();
    drainMessages();
    EXPECT_EQ (topLevelWindowNamed ("Load main sound"), nullptr);
    EXPECT_EQ (topLevelWindowNamed ("Bounce to wave file"), nullptr);
}


// Cancel pressed while a new factorization runs: the result it replaced
// was withdrawn when the run began, and none comes. The window then shows
// what it shows at start (the hint in a bare waveform area, eight idle
// strips, an empty bar), and bounce offers nothing.
TEST (SorvaneAudioProcessorEditorWindow, AfterCancelTheWindowShowsTheEmptyStateAsAtStart)
{
    FactorizedProcessor f (2, 60.0);
    EditorWindow w (*f);
    auto& e = w.editor;
    auto& waveform = e.controlPanel.outWaveform;
    const auto showsAResult = [&] { return ! waveform.dropLabel.isVisible() && waveform.numColumns > 0; };
    ASSERT_TRUE (testsupport::pumpUntil ([&] { return showsAResult() && e.componentPanel.numStrips == 2; }, 10000));

    // FACTORIZE again with eight components (about two seconds of work),
    // then Cancel while it runs. A click held up on a loaded machine may
    // reach Cancel only after the run has finished: then again.
    e.controlPanel.componentsBox.setSelectedId (8, juce::sendNotificationSync);
    bool cancelled = false;
    for (int attempt = 0; attempt < 4 && ! cancelled; ++attempt)
    {
        ASSERT_TRUE (testsupport::pumpUntil (showsAResult, 10000));
        ASSERT_TRUE (editortest::click (e.controlPanel.factorizeButton));
        ASSERT_TRUE (testsupport::pumpUntil ([&] { return e.controlPanel.cancelButton.isEnabled(); }, 30000));
        ASSERT_TRUE (editortest::pressButton (e.controlPanel.cancelButton));
        ASSERT_TRUE (testsupport::waitForWorker (*f));
        cancelled = f.layer().isFactorized.load() == 0;
    }
    ASSERT_TRUE (cancelled) << "every run finished before Cancel reached it";

    EXPECT_TRUE (testsupport::pumpUntil ([&] { return waveform.dropLabel.isVisible(); }, 5000));
    EXPECT_EQ (waveform.numColumns, 0);
    EXPECT_EQ (e.componentPanel.numStrips, 8);
    EXPECT_EQ (e.controlPanel.factorizeButton.getProgress(), 0.0);
    EXPECT_FALSE (e.controlPanel.cancelButton.isEnabled());
    juce::MessageManager::getInstance()->runDispatchLoopUntil (200); // the bar's own timer redraws it
    editortest::writeSnapshot (w.window, "editor-window-after-cancel");

    // Nothing to bounce: the button opens no dialog.
    ASSERT_TRUE (editortest::click (e.exportPanel.bounceButton));
    juce::MessageManager::getInstance()->runDispatchLoopUntil (200);
    EXPECT_EQ (e.bounceChooser, nullptr);
    EXPECT_EQ (topLevelWindowNamed ("Bounce to wave file"), nullptr);
}

// A bounce to a place that cannot be written tells the user, with the same
// "Error" alert the quit path shows, instead of failing silently.
TEST (SorvaneAudioProcessorEditorWindow, BounceToAPlaceThatCannotBeWrittenShowsTheError)
{
    if (! editortest::kRealInputIsReliable)
        GTEST_SKIP() << "real clicks and typing in the file dialog run in the Release build (see real_mouse.h)";
    FactorizedProcessor f (2);
    EditorWindow w (*f);
    ASSERT_TRUE (w.showsStrips (2));
    auto& e = w.editor;

    ASSERT_TRUE (editortest::click (e.exportPanel.bounceButton));
    ASSERT_TRUE (chooseInFileDialog ("Bounce to wave file", "/nonexistent/dir/x.wav"));

    ASSERT_TRUE (testsupport::pumpUntil ([&] { return castToAlertWindow (e.errorWindow) != nullptr; }, 10000));
    auto* window = castToAlertWindow (e.errorWindow);
    EXPECT_EQ (window->getName(), "Error");
    EXPECT_EQ (window->getWidth(), 360);
    EXPECT_EQ (window->getHeight(), 130);
    EXPECT_TRUE (window->isAlwaysOnTop());
    ASSERT_NE (e.errorAlert, nullptr);
    EXPECT_EQ (e.errorAlert->alertType, 0);
    EXPECT_EQ (e.errorAlert->messageLabel.getText(), "Could not write the wave file.");
    EXPECT_FALSE (juce::File ("/nonexistent").exists());
    drainMessages();
    writeOverlaySnapshot (e, *window, "editor-bounce-write-error");
}

// A sound chosen in the load dialog, or dropped on the waveform, while a
// factorization runs is not taken; the user is told why, and the waveform
// shows no drop colour for a drop it refuses.
TEST (SorvaneAudioProcessorEditorWindow, ASoundChosenOrDroppedWhileFactorizingIsRefusedAndSaysWhy)
{
    if (! editortest::kRealInputIsReliable)
        GTEST_SKIP() << "real clicks and typing in the file dialog run in the Release build (see real_mouse.h)";
    FactorizedProcessor f (2);
    EditorWindow w (*f);
    ASSERT_TRUE (w.showsStrips (2));
    auto& e = w.editor;
    const auto other = testsupport::writeWav (f.folder.file ("other.wav"), testsupport::makeMusic (1, 22050, 44100.0),
                                              44100.0, 16);
    const auto loaded = f->mainSoundPath;

    // A run under way: its busy flag is held up for as long as the user
    // needs here.
    f->factorizing.store (true);

    ASSERT_TRUE (editortest::click (e.mainFilePanel.loadButton));
    ASSERT_TRUE (chooseInFileDialog ("Load main sound", other.getFullPathName()));
    ASSERT_TRUE (testsupport::pumpUntil ([&] { return castToAlertWindow (e.errorWindow) != nullptr; }, 10000));
    auto* window = castToAlertWindow (e.errorWindow);
    EXPECT_EQ (window->getName(), "Notice");
    EXPECT_TRUE (window->isAlwaysOnTop());
    EXPECT_EQ (e.errorAlert->alertType, 0);
    EXPECT_EQ (e.errorAlert->messageLabel.getText(), "Busy factorizing: file not loaded.");
    EXPECT_EQ (f->mainSoundPath, loaded);
    EXPECT_EQ (f->soundPathToFactorize(), loaded);
    drainMessages();
    writeOverlaySnapshot (e, *window, "editor-refused-load");

    ASSERT_TRUE (editortest::pressButton (e.errorAlert->dismissButton));
    ASSERT_TRUE (testsupport::pumpUntil ([&] { return castToAlertWindow (e.errorWindow) == nullptr; }, 10000));

    // The same for a drop, which shows no hover colour on its way in.
    auto& waveform = e.controlPanel.outWaveform;
    const juce::StringArray files { other.getFullPathName() };
    ASSERT_TRUE (waveform.isInterestedInFileDrag (files));
    waveform.fileDragEnter (files, 100, 50);
    EXPECT_EQ (waveform.backgroundColour, juce::Colour::fromFloatRGBA (0.06f, 0.06f, 0.06f, 1.0f));
    waveform.filesDropped (files, 100, 50);
    ASSERT_NE (castToAlertWindow (e.errorWindow), nullptr);
    EXPECT_EQ (e.errorAlert->messageLabel.getText(), "Busy factorizing: file not loaded.");
    EXPECT_EQ (f->soundPathToFactorize(), loaded);

    f->factorizing.store (false);
}

// Real keys pressed while the editor's window is active, after a click on
// one of its buttons. In the standalone program the space bar starts and
// stops playback as a click on play does; in a plug-in it does nothing. No
// key pressed inside the editor reaches the window (or the host) behind it,
// and Return never presses the button clicked last.
TEST (SorvaneAudioProcessorEditorWindow, SpacePlaysOnlyInTheStandaloneAndNoKeyLeavesTheEditor)
{
    if (! editortest::kRealInputIsReliable)
        GTEST_SKIP() << "real clicks and typing run in the Release build (see real_mouse.h)";
    FactorizedProcessor f (2);
    Editor e (*f);
    e->timerCallback();

    struct HostWindow : juce::DocumentWindow
    {
        HostWindow() : juce::DocumentWindow ("editor keys", juce::Colours::black, 0) {}
        bool keyPressed (const juce::KeyPress&) override
        {
            ++keysReachingHost;
            return true;
        }
        int keysReachingHost = 0;
    } window;
    window.setUsingNativeTitleBar (false);
    window.setContentNonOwned (&e.editor, true);
    window.addToDesktop();
    window.centreWithSize (window.getWidth(), window.getHeight());
    window.setVisible (true);
    ASSERT_TRUE (testsupport::pumpUntil ([&] { return window.isShowing() && window.getPeer() != nullptr; }, 10000));

    auto& loop = e->transportPanel.loopButton;
    ASSERT_TRUE (editortest::click (loop));
    ASSERT_TRUE (testsupport::pumpUntil ([&] { return window.isActiveWindow(); }, 10000));

    const auto standaloneFactory = juce::JUCEApplicationBase::createInstance;
    ASSERT_TRUE (juce::JUCEApplicationBase::isStandaloneApp());
    struct Case
    {
        bool standalone;
        const char* key;
        bool plays;
    };
    for (const Case c : { Case { true, "space", true }, Case { false, "space", false }, Case { true, "a", false },
                          Case { true, "Return", false }, Case { false, "Return", false },
                          Case { false, "Escape", false } })
    {
        SCOPED_TRACE (juce::String (c.standalone ? "standalone " : "plug-in ") + c.key);
        f->isPlaying.store (false);
        f->engine->isPlaying.store (0);
        f->stopRequested.store (false);
        e->transportPanel.playButton.setToggleState (false, juce::dontSendNotification);
        const bool looping = loop.getToggleState();

        // A plug-in runs in a host: no application of its own.
        juce::JUCEApplicationBase::createInstance = c.standalone ? standaloneFactory : nullptr;
        ASSERT_TRUE (editortest::xdotool ({ "key", c.key }));
        if (c.plays)
            EXPECT_TRUE (testsupport::pumpUntil ([&] { return f->isPlaying.load(); }, 10000));
        else
            juce::MessageManager::getInstance()->runDispatchLoopUntil (300);
        juce::JUCEApplicationBase::createInstance = standaloneFactory;

        EXPECT_EQ (f->isPlaying.load(), c.plays);
        EXPECT_EQ (e->transportPanel.playButton.getToggleState(), c.plays);
        EXPECT_EQ (loop.getToggleState(), looping);
        EXPECT_EQ (window.keysReachingHost, 0);
    }
    f->isPlaying.store (false);
    f->engine->isPlaying.store (0);
    window.clearContentComponent();
}
