// The quit path on a real X server: without component output the program
// quits at once; with it, the export question comes up once however often
// the user asks to quit, and its three answers lead where they should. The
// answers are real clicks; the holder's timer is driven by hand, and the
// save dialog's answer is handed to its callback (a native dialog cannot be
// driven from here). Quitting is observed, not done.
#include "LV_StandalonePluginHolder.h"

#include "AlertComponent.h"
#include "LV_AlertWindow.h"
#include "SpecialFolders.h"
#include "processor/processor_test_support.h"
#include "file_dialog.h"
#include "real_mouse.h"
#include "remix.h"
#include "snapshots.h"

#include <gtest/gtest.h>

using namespace testsupport;

namespace
{
class QuitPath : public ::testing::Test
{
protected:
    void SetUp() override
    {
        holder = std::make_unique<LV_StandalonePluginHolder> (nullptr);
        holder->deviceManager.closeAudioDevice();
        holder->quitApplication = [this] { ++quits; };
    }

    void TearDown() override { holder = nullptr; }

    SorvaneAudioProcessor& processor() { return *dynamic_cast<SorvaneAudioProcessor*> (holder->processor.get()); }

    // Loads and factorizes a short real sound, as the editor would have.
    void factorizeASound()
    {
        auto& p = processor();
        sound = writeWav (temp.file ("drums.wav"), makeMusic (1, 22050, 44100.0), 44100.0, 16);
        p.prepareToPlay (44100.0, 512);
        p.mainSoundPath = sound.getFullPathName();
        p.startFactorization (p.mainSoundPath, 2);
        ASSERT_TRUE (waitForWorker (p));
        ASSERT_EQ (p.engine->mainLayer->isFactorized.load(), 1);
        p.engine->resultReady.store (0);
        layer_reset_matrix (p.engine->mainLayer);
        p.remixIfIdle();
        ASSERT_TRUE (holder->hasComponentOutput());
    }

    LV_AlertWindow* prompt() { return castToAlertWindow (holder->exportAlertWindow); }

    // A real click on an alert's button, until what it should cause is
    // seen. A window just put on the screen may not be mapped yet where JUCE
    // placed it: a click sent then lands on whatever was below, and is sent
    // again (the buttons' answers only ever go one way, so a repeat is
    // harmless).
    static bool clickUntil (juce::Component& button, const std::function<bool()>& caused)
    {
        for (int attempt = 0; attempt < 4; ++attempt)
        {
            editortest::click (button);
            editortest::pumpUntil ([] { return ! juce::Desktop::getInstance().getMainMouseSource().isDragging(); });
            if (editortest::pumpUntil (caused, 3000))
                return true;
        }
        return false;
    }

    // The save dialog closes with this answer (an empty file: cancelled).
    // The dialog that the holder opened goes first, as it would on the
    // screen, so that no modal dialog stays open behind what follows.
    void answerSaveDialog (const juce::File& chosen)
    {
        holder->bounceChooser = nullptr;
        holder->bounceChooserCallback (chosen);
    }

    static int alertWindowsOnDesktop()
    {
        int n = 0;
        auto& desktop = juce::Desktop::getInstance();
        for (int i = 0; i < desktop.getNumComponents(); ++i)
            if (dynamic_cast<LV_AlertWindow*> (desktop.getComponent (i)) != nullptr)
                ++n;
        return n;
    }

    // Shows the question and waits until it is on the screen. The holder's
    // timer is stopped there and driven by hand, tick by tick.
    void askToQuit()
    {
        holder->requestQuit();
        ASSERT_TRUE (holder->isTimerRunning());
        EXPECT_EQ (holder->getTimerInterval(), 50);
        holder->stopTimer();
        ASSERT_NE (prompt(), nullptr);
        ASSERT_TRUE (editortest::pumpUntil ([this] { return prompt() != nullptr && prompt()->isShowing(); }));
    }

    TempFolder temp;
    juce::File sound;
    std::unique_ptr<LV_StandalonePluginHolder> holder;
    int quits = 0;
};
} // namespace

TEST_F (QuitPath, WithoutComponentOutputItQuitsAtOnceWithoutAQuestion)
{
    holder->requestQuit();
    EXPECT_EQ (quits, 1);
    EXPECT_EQ (prompt(), nullptr);
    EXPECT_FALSE (holder->isTimerRunning());
    EXPECT_EQ (alertWindowsOnDesktop(), 0);
}

TEST_F (QuitPath, TheQuestionComesUpOnceCentredOnTopForTwoRequests)
{
    factorizeASound();
    askToQuit();

    auto* window = prompt();
    EXPECT_EQ (window->getName(), "Save");
    EXPECT_EQ (window->getBounds().getWidth(), 360);
    EXPECT_EQ (window->getBounds().getHeight(), 130);
    const auto area = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->userArea;
    EXPECT_LE (std::abs (window->getBounds().getCentreX() - area.getCentreX()), 1);
    EXPECT_LE (std::abs (window->getBounds().getCentreY() - area.getCentreY()), 1);
    EXPECT_TRUE (window->isAlwaysOnTop());
    ASSERT_NE (holder->exportAlert, nullptr);
    EXPECT_EQ (holder->exportAlert->messageLabel.getText(), "Export sound before closing?");
    EXPECT_EQ (holder->exportAlert->alertType, 2);
    // "Don't export" on the left, "Cancel" and "Export" on the right.
    EXPECT_LT (holder->exportAlert->declineButton.getRight(), holder->exportAlert->dismissButton.getX());
    EXPECT_LT (holder->exportAlert->dismissButton.getRight(), holder->exportAlert->confirmButton.getX());
    editortest::writeSnapshot (*window, "standalone-quit-prompt");

    // Asked again while it is open: the same question, nothing new.
    const auto* alert = holder->exportAlert.get();
    holder->requestQuit();
    EXPECT_EQ (prompt(), window);
    EXPECT_EQ (holder->exportAlert.get(), alert);
    EXPECT_EQ (alertWindowsOnDesktop(), 1);
    holder->timerCallback();
    EXPECT_EQ (quits, 0);
    EXPECT_TRUE (holder->exportAlertShown);
}

TEST_F (QuitPath, DontExportQuitsAtTheNextTickAndCancelStays)
{
    factorizeASound();

    // "Cancel" closes the question; the program stays.
    askToQuit();
    ASSERT_TRUE (clickUntil (holder->exportAlert->dismissButton, [this] { return prompt() == nullptr; }));
    holder->timerCallback();
    EXPECT_EQ (quits, 0);
    EXPECT_FALSE (holder->exportAlertShown);

    // The next request asks afresh.
    const auto* cancelled = holder->exportAlert.get();
    askToQuit();
    EXPECT_NE (holder->exportAlert.get(), cancelled);
    EXPECT_FALSE (holder->exportAlert->confirmed);
    EXPECT_FALSE (holder->exportAlert->dontExport);

    // "Don't export": the next tick closes the question and quits.
    ASSERT_TRUE (clickUntil (holder->exportAlert->declineButton, [this] { return holder->exportAlert->dontExport; }));
    EXPECT_EQ (quits, 0);
    holder->timerCallback();
    EXPECT_EQ (quits, 1);
    EXPECT_TRUE (editortest::pumpUntil ([this] { return prompt() == nullptr; }));
    EXPECT_FALSE (holder->bounceChooser != nullptr);
}

TEST_F (QuitPath, ExportOffersTheDefaultFileWritesTheChosenOneAndQuits)
{
    factorizeASound();
    auto& p = processor();
    p.setPlayRange (1000, 12000);

    askToQuit();
    ASSERT_TRUE (clickUntil (holder->exportAlert->confirmButton, [this] { return holder->exportAlert->confirmed; }));
    EXPECT_NE (prompt(), nullptr); // open until the holder has read the answer
    holder->timerCallback();
    EXPECT_EQ (quits, 0);
    EXPECT_NE (holder->bounceChooser, nullptr);
    EXPECT_TRUE (editortest::pumpUntil ([this] { return prompt() == nullptr; }));

    // Offered: the sound's name and the time, in the documents folder.
    const auto before = juce::Time::getCurrentTime();
    const auto offered = holder->defaultBounceFile();
    EXPECT_EQ (offered.getParentDirectory(), SpecialFolders::documents());
    EXPECT_TRUE (offered.getFileName().startsWith ("drums_SORVANE_")) << offered.getFileName();
    EXPECT_TRUE (offered.getFileName() == SorvaneAudioProcessor::exportFileName (sound.getFullPathName(), before)
                 || offered.getFileName()
                        == SorvaneAudioProcessor::exportFileName (sound.getFullPathName(), juce::Time::getCurrentTime()));

    // The user saves under a new name: the loop range is written, then the
    // next tick quits.
    const auto chosen = temp.file ("mine.wav");
    answerSaveDialog (chosen);
    EXPECT_EQ (quits, 0);
    holder->timerCallback();
    EXPECT_EQ (quits, 1);
    const auto written = readSound (chosen);
    EXPECT_EQ (written.getNumSamples(), 11000);
    EXPECT_GT (written.getMagnitude (0, 0, written.getNumSamples()), 0.01f);
}

// Cancelling the save dialog cancels the quit: the program and its result
// stay, and nothing is written. A folder chosen instead of a file writes
// nothing either, so the program stays and says so.
TEST_F (QuitPath, ACancelledDialogKeepsTheProgramAndAChosenFolderShowsTheError)
{
    factorizeASound();
    const auto folder = temp.file ("folder");
    ASSERT_TRUE (folder.createDirectory());

    answerSaveDialog (juce::File());
    holder->timerCallback();
    holder->timerCallback();
    EXPECT_EQ (quits, 0);
    EXPECT_TRUE (holder->hasComponentOutput());
    EXPECT_EQ (castToAlertWindow (holder->errorAlertWindow), nullptr);

    answerSaveDialog (folder);
    holder->timerCallback();
    EXPECT_EQ (quits, 0);
    ASSERT_NE (castToAlertWindow (holder->errorAlertWindow), nullptr);
    EXPECT_EQ (holder->errorAlert->messageLabel.getText(), "Could not write the wave file.");
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
}

// The same through the windows, as a user does it: "Export" in the question,
// then "Cancel" in the save dialog. The program stays with its result, and
// the next request to quit asks afresh.
TEST_F (QuitPath, CancelInTheSaveDialogCancelsTheQuit)
{
    if (! editortest::kRealInputIsReliable)
        GTEST_SKIP() << "real clicks in the file dialog run in the Release build (see real_mouse.h)";
    factorizeASound();
    askToQuit();
    ASSERT_TRUE (clickUntil (holder->exportAlert->confirmButton, [this] { return holder->exportAlert->confirmed; }));
    holder->timerCallback();
    ASSERT_NE (holder->bounceChooser, nullptr);

    ASSERT_TRUE (editortest::pressInFileDialog ("Bounce to wave file", "Cancel"));
    for (int tick = 0; tick < 3; ++tick)
        holder->timerCallback();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
    EXPECT_EQ (quits, 0) << "the quit went on after the dialog was cancelled";
    EXPECT_TRUE (holder->hasComponentOutput());
    EXPECT_EQ (prompt(), nullptr);
    EXPECT_EQ (alertWindowsOnDesktop(), 0);

    askToQuit();
    EXPECT_FALSE (holder->exportAlert->confirmed);
}

// Quitting while a new sound loads: the run is stopped first. Stopped in its
// load, it hands the previous result back, and only then does the question
// come; "Export" writes that result, which the busy worker would have
// refused, and the program quits.
TEST_F (QuitPath, AQuitDuringALoadStopsItAndOffersThePreviousResult)
{
    if (! editortest::kRealInputIsReliable)
        GTEST_SKIP() << "real clicks and typing in the file dialog run in the Release build (see real_mouse.h)";
    factorizeASound();
    auto& p = processor();
    const int previousLength = p.engine->mainLayer->numSamples.load();
    const auto other = writeWav (temp.file ("long.wav"), makeMusic (2, 30 * 44100, 44100.0), 44100.0, 16);

    p.startFactorization (other.getFullPathName(), 8);
    holder->requestQuit();
    EXPECT_EQ (prompt(), nullptr) << "an export offered now would be refused";
    EXPECT_EQ (quits, 0);

    ASSERT_TRUE (editortest::pumpUntil ([this] { return prompt() != nullptr && prompt()->isShowing(); }));
    EXPECT_FALSE (p.workerBusy());
    ASSERT_TRUE (holder->hasComponentOutput());
    EXPECT_EQ (p.engine->mainLayer->numSamples.load(), previousLength);
    holder->stopTimer(); // the ticks are driven by hand from here

    ASSERT_TRUE (clickUntil (holder->exportAlert->confirmButton, [this] { return holder->exportAlert->confirmed; }));
    holder->timerCallback();
    const auto chosen = temp.file ("previous.wav");
    ASSERT_TRUE (editortest::chooseInFileDialog ("Bounce to wave file", chosen.getFullPathName()));
    holder->timerCallback();
    EXPECT_EQ (quits, 1);
    EXPECT_EQ (castToAlertWindow (holder->errorAlertWindow), nullptr) << holder->errorAlert->messageLabel.getText();
    EXPECT_EQ (readSound (chosen).getNumSamples(), previousLength);
}

// Quitting while the decomposition of a new sound runs: that sound has
// replaced the previous one, and no result exists to export. The run is
// stopped and the program quits without a question, as it does with
// nothing decomposed, and without waiting for the run to finish.
TEST_F (QuitPath, AQuitDuringTheDecompositionStopsItAndQuitsWithoutAQuestion)
{
    factorizeASound();
    auto& p = processor();
    const auto other = writeWav (temp.file ("long.wav"), makeMusic (2, 60 * 44100, 44100.0), 44100.0, 16);

    p.startFactorization (other.getFullPathName(), 8);
    ASSERT_TRUE (editortest::pumpUntil ([&p] {
        const double progress = p.engine->mainLayer->progress.load();
        return p.workerStage.load() == SorvaneAudioProcessor::WorkerStage::factorizing && progress > 0.0 && progress < 0.5;
    }));
    holder->requestQuit();
    ASSERT_TRUE (editortest::pumpUntil ([this] { return quits > 0; }, 30000));
    EXPECT_EQ (quits, 1);
    EXPECT_FALSE (p.workerBusy());
    EXPECT_EQ (p.engine->mainLayer->isFactorized.load(), 0);
    EXPECT_EQ (prompt(), nullptr);
    EXPECT_EQ (alertWindowsOnDesktop(), 0);
}

TEST_F (QuitPath, AFailedWriteShowsTheErrorAndStaysUntilAWriteSucceeds)
{
    factorizeASound();

    // A folder that does not exist, and a full disk.
    const juce::File targets[] = { temp.file ("gone").getChildFile ("x.wav"), juce::File ("/dev/full") };
    for (const auto& target : targets)
    {
        SCOPED_TRACE (target.getFullPathName());

        askToQuit();
        ASSERT_TRUE (clickUntil (holder->exportAlert->confirmButton, [this] { return holder->exportAlert->confirmed; }));
        holder->timerCallback();

        answerSaveDialog (target);
        holder->timerCallback();
        holder->timerCallback();
        EXPECT_EQ (quits, 0) << "the remix would be lost";

        auto* error = castToAlertWindow (holder->errorAlertWindow);
        ASSERT_NE (error, nullptr);
        ASSERT_TRUE (editortest::pumpUntil ([error] { return error->isShowing(); }));
        EXPECT_EQ (error->getName(), "Error");
        EXPECT_EQ (error->getWidth(), 360);
        EXPECT_EQ (error->getHeight(), 130);
        EXPECT_TRUE (error->isAlwaysOnTop());
        EXPECT_EQ (holder->errorAlert->alertType, 0);
        EXPECT_EQ (holder->errorAlert->messageLabel.getText(), "Could not write the wave file.");
        editortest::writeSnapshot (*error, "standalone-quit-export-error");

        // "OK" closes it; the program still runs.
        ASSERT_TRUE (clickUntil (holder->errorAlert->dismissButton, [this] { return castToAlertWindow (holder->errorAlertWindow) == nullptr; }));
        EXPECT_EQ (quits, 0);
    }

    // Another try to a good place writes and quits.
    askToQuit();
    ASSERT_TRUE (clickUntil (holder->exportAlert->confirmButton, [this] { return holder->exportAlert->confirmed; }));
    holder->timerCallback();
    const auto good = temp.file ("good.wav");
    answerSaveDialog (good);
    holder->timerCallback();
    EXPECT_EQ (quits, 1);
    EXPECT_GT (readSound (good).getNumSamples(), 0);
}

TEST_F (QuitPath, TheHolderTakesAnOpenQuestionAndErrorWithIt)
{
    factorizeASound();
    askToQuit();
    answerSaveDialog (temp.file ("gone").getChildFile ("x.wav"));
    juce::Component::SafePointer<juce::Component> question (prompt());
    juce::Component::SafePointer<juce::Component> error (castToAlertWindow (holder->errorAlertWindow));
    ASSERT_NE (question, nullptr);
    ASSERT_NE (error, nullptr);

    holder = nullptr;
    EXPECT_EQ (question, nullptr);
    EXPECT_EQ (error, nullptr);
    EXPECT_EQ (alertWindowsOnDesktop(), 0);
}
