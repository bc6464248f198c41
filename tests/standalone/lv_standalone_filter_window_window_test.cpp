// The main window on a real X server: title bar with "Audio settings", the
// editor as its content, its place on the screen from the settings, the
// position written back when it goes, the "Audio settings" dialog, and the
// space bar, pressed on the real keyboard.
#include "LV_StandaloneFilterWindow.h"

#include "LV_AlertWindow.h"
#include "SorvaneAudioProcessor.h"
#include "SorvaneAudioProcessorEditor.h"
#include "processor/processor_test_support.h"
#include "real_mouse.h"
#include "snapshots.h"

#include <gtest/gtest.h>

namespace
{
juce::Rectangle<int> mainUserArea()
{
    return juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->userArea;
}

// A main window as the application builds it, made visible; its quit path
// only counts quits (a real quit would end the test program).
struct ShownWindow
{
    explicit ShownWindow (juce::PropertySet* settings)
        : window (std::make_unique<LV_StandaloneFilterWindow> (
            "Sorvane", juce::LookAndFeel::getDefaultLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId),
            settings))
    {
        window->getPluginHolder()->quitApplication = [this] { ++quits; };
        window->setVisible (true);
        testsupport::pumpUntil ([this] { return window->isShowing() && window->getPeer() != nullptr; }, 10000);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
    }

    std::unique_ptr<LV_StandaloneFilterWindow> window;
    int quits = 0;
};

// Runs xdotool (real pointer and keyboard input on the X server).
bool xdotool (const juce::StringArray& arguments)
{
    juce::StringArray command { "xdotool" };
    command.addArray (arguments);
    juce::ChildProcess process;
    if (! process.start (command))
        return false;
    return process.waitForProcessToFinish (10000) && process.getExitCode() == 0;
}

// The texts of every label under a component.
void collectLabelTexts (juce::Component& component, juce::StringArray& texts)
{
    if (auto* label = dynamic_cast<juce::Label*> (&component))
        texts.add (label->getText());
    for (auto* child : component.getChildren())
        collectLabelTexts (*child, texts);
}
} // namespace

TEST (StandaloneWindow, FirstStartIsCentredWithItsTitleBarAndTheEditorAsContent)
{
    juce::PropertySet settings;
    ShownWindow shown (&settings);
    auto& window = *shown.window;

    EXPECT_EQ (window.getName(), "Sorvane");
    EXPECT_FALSE (window.isUsingNativeTitleBar());
    const auto centred = LV_StandaloneFilterWindow::centreInArea (window.getWidth(), window.getHeight(), mainUserArea());
    // The window manager confirms the place of a new window a moment later.
    testsupport::pumpUntil ([&] { return window.getPosition() == centred; }, 5000);
    EXPECT_EQ (window.getPosition(), centred);

    // "Audio settings" on the left of the title bar, minimise and close on
    // the right, no maximise.
    auto& button = window.getAudioSettingsButton();
    EXPECT_EQ (button.getButtonText(), "Audio settings");
    EXPECT_EQ (window.getTitleBarHeight(), 26);
    EXPECT_EQ (button.getBounds(), juce::Rectangle<int> (8, 6, 120, 18));
    EXPECT_TRUE (button.isShowing());
    EXPECT_TRUE (button.getTriggeredOnMouseDown());
    ASSERT_NE (window.getCloseButton(), nullptr);
    ASSERT_NE (window.getMinimiseButton(), nullptr);
    EXPECT_EQ (window.getMaximiseButton(), nullptr);
    EXPECT_GT (window.getMinimiseButton()->getX(), button.getRight());
    EXPECT_GT (window.getCloseButton()->getX(), window.getMinimiseButton()->getX());

    // The content is the processor's active editor, at the editor's size,
    // and the window can be resized only if that editor can.
    auto* processor = window.getPluginHolder()->processor.get();
    auto* editor = processor->getActiveEditor();
    ASSERT_NE (editor, nullptr);
    auto* content = window.getContentComponent();
    ASSERT_NE (content, nullptr);
    EXPECT_TRUE (content->isParentOf (editor));
    EXPECT_EQ (content->getLocalBounds(), editor->getBounds());
    EXPECT_EQ (window.isResizable(), editor->isResizable());

    editortest::writeSnapshot (window, "standalone-main-window");

    // The close button goes through the quit path: nothing decomposed, so
    // it quits at once; the window itself stays until the program ends.
    window.closeButtonPressed();
    EXPECT_EQ (shown.quits, 1);
    EXPECT_TRUE (window.isShowing());

    // Deleting the window deletes the editor and tells the processor first.
    juce::Component::SafePointer<juce::Component> hosted (editor);
    shown.window = nullptr;
    EXPECT_EQ (hosted, nullptr);
}

TEST (StandaloneWindow, SavedPositionIsUsedPulledInsideOrIgnored)
{
    struct Case
    {
        const char* name;
        int savedX, savedY;
        bool centred;        // the saved position does not count
        juce::Point<int> at; // else: where the window's top-left corner goes (-1: the far edge)
    };
    const Case cases[] = {
        { "windowX -100 means no position", -100, 300, true, {} },
        { "windowY -100 means no position", 300, -100, true, {} },
        { "inside the screen", 120, 140, false, { 120, 140 } },
        { "partly past the right and bottom edges", 1900, 1070, false, { -1, -1 } },
        { "partly past the left and top edges", -400, -30, false, { 0, 0 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        juce::PropertySet settings;
        settings.setValue ("windowX", c.savedX);
        settings.setValue ("windowY", c.savedY);

        ShownWindow shown (&settings);
        auto& window = *shown.window;
        const auto area = mainUserArea();
        juce::Point<int> expected;
        if (c.centred)
            expected = LV_StandaloneFilterWindow::centreInArea (window.getWidth(), window.getHeight(), area);
        else
            expected = { c.at.x < 0 ? area.getRight() - window.getWidth() : c.at.x,
                         c.at.y < 0 ? area.getBottom() - window.getHeight() : c.at.y };
        testsupport::pumpUntil ([&] { return window.getPosition() == expected; }, 5000);
        EXPECT_EQ (window.getPosition(), expected);
        EXPECT_TRUE (area.contains (window.getBounds()));

        // The window's place when it goes is what the next start reads.
        const auto last = window.getPosition();
        shown.window = nullptr;
        EXPECT_EQ (settings.getIntValue ("windowX", -1), last.x);
        EXPECT_EQ (settings.getIntValue ("windowY", -1), last.y);
    }
}

TEST (StandaloneWindow, AudioSettingsOpensOnPressAndIsTheDeviceSelectorOnTheDarkPanel)
{
    juce::PropertySet settings;
    ShownWindow shown (&settings);
    auto& window = *shown.window;
    auto* holder = window.getPluginHolder();

    // A real press on the button: the dialog is there before the release.
    const auto centre = window.getAudioSettingsButton().getScreenBounds().getCentre();
    ASSERT_TRUE (xdotool ({ "mousemove", juce::String (centre.x), juce::String (centre.y) }));
    juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
    ASSERT_TRUE (xdotool ({ "mousedown", "1" }));
    EXPECT_TRUE (testsupport::pumpUntil ([holder] { return holder->settingsDialog != nullptr; }, 10000))
        << "no dialog while the mouse button is down";
    ASSERT_TRUE (xdotool ({ "mouseup", "1" }));
    EXPECT_TRUE (testsupport::pumpUntil (
        [] { return ! juce::Desktop::getInstance().getMainMouseSource().isDragging(); }, 10000))
        << "the release never reached the program";

    auto* dialog = dynamic_cast<juce::DialogWindow*> (holder->settingsDialog.getComponent());
    ASSERT_NE (dialog, nullptr);
    testsupport::pumpUntil ([dialog] { return dialog->isShowing(); }, 10000);
    EXPECT_EQ (dialog->getName(), "Audio settings");
    EXPECT_TRUE (dialog->isUsingNativeTitleBar());
    EXPECT_FALSE (dialog->isResizable());

    auto* content = dynamic_cast<LV_StandalonePluginHolder::SettingsComponent*> (dialog->getContentComponent());
    ASSERT_NE (content, nullptr);
    // 500 wide and as high as the selector when it is laid out; JUCE's
    // dialog then switches to the native title bar and hands the room of
    // its own title bar and edges (2 x 28 pixels) to the content as well.
    EXPECT_GE (content->getWidth(), 500);
    EXPECT_LE (content->getWidth(), 502);
    EXPECT_EQ (content->getDeviceSelector().getWidth(), content->getWidth());
    EXPECT_GE (content->getHeight(), content->getDeviceSelector().getHeight());
    EXPECT_LE (content->getHeight(), content->getDeviceSelector().getHeight() + 28);
    EXPECT_EQ (dialog->getContentComponent(), content);

    // Neither a MIDI input list nor a MIDI output selector.
    juce::StringArray labels;
    collectLabelTexts (content->getDeviceSelector(), labels);
    EXPECT_FALSE (labels.contains ("Active MIDI inputs:")) << labels.joinIntoString ("|");
    EXPECT_FALSE (labels.contains ("MIDI Output:")) << labels.joinIntoString ("|");

    editortest::writeSnapshot (*content, "standalone-audio-settings");

    // Escape closes it.
    static_cast<juce::Component*> (dialog)->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
    EXPECT_TRUE (testsupport::pumpUntil ([holder] { return holder->settingsDialog == nullptr; }, 10000));
    EXPECT_EQ (juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0);
}

TEST (StandaloneWindow, QuittingWithAudioSettingsOpenDeletesTheDialogFirst)
{
    juce::PropertySet settings;
    ShownWindow shown (&settings);
    auto* holder = shown.window->getPluginHolder();
    holder->showAudioSettingsDialog();
    juce::Component::SafePointer<juce::Component> dialog (holder->settingsDialog.getComponent());
    ASSERT_NE (dialog, nullptr);
    testsupport::pumpUntil ([&] { return dialog != nullptr && dialog->isShowing(); }, 10000);

    // Shutdown deletes the window, and with it the holder and its device
    // manager, which the open dialog's selector listens to.
    shown.window = nullptr;
    EXPECT_EQ (dialog, nullptr);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
    for (int i = 0; i < juce::Desktop::getInstance().getNumComponents(); ++i)
        EXPECT_EQ (dynamic_cast<juce::DialogWindow*> (juce::Desktop::getInstance().getComponent (i)), nullptr);
    EXPECT_EQ (juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0);
}

// The space bar starts and stops playback whenever the window is active,
// whatever was clicked last: real keys through the window, as a user presses
// them. Return never presses the button clicked last. Only the beats box,
// while it is edited, keeps the keys.
TEST (StandaloneWindow, SpacePlaysAndStopsWhateverWasClickedLast)
{
    if (! editortest::kRealInputIsReliable)
        GTEST_SKIP() << "real clicks and typing run in the Release build (see real_mouse.h)";
    juce::PropertySet settings;
    ShownWindow shown (&settings);
    auto& window = *shown.window;
    auto& holder = *window.getPluginHolder();
    // The test plays the audio thread's part, as a device would.
    holder.deviceManager.closeAudioDevice();
    auto& p = dynamic_cast<SorvaneAudioProcessor&> (*holder.processor);
    p.outputDeviceOpen = [] { return true; };
    p.prepareToPlay (44100.0, 512);
    testsupport::installResult (p, 44100, 2, 2);
    p.playStart.store (0);
    p.playEnd.store (44100);
    auto* editor = dynamic_cast<SorvaneAudioProcessorEditor*> (p.getActiveEditor());
    ASSERT_NE (editor, nullptr);
    auto& transport = editor->transportPanel;

    const auto windowId = juce::String ((juce::uint64) (juce::pointer_sized_uint) window.getPeer()->getNativeHandle());
    ASSERT_TRUE (editortest::xdotool ({ "windowactivate", "--sync", windowId }));
    ASSERT_TRUE (testsupport::pumpUntil ([&] { return window.isActiveWindow(); }, 10000));

    auto key = [] (const char* name) { return editortest::xdotool ({ "key", name }); };
    // Runs blocks as the audio thread would until a requested stop is done.
    auto finishStop = [&p] {
        juce::AudioBuffer<float> buffer (2, 512);
        juce::MidiBuffer midi;
        for (int block = 0; block < 50 && p.isPlaying.load(); ++block)
            p.processBlock (buffer, midi);
    };
    // Space starts, Return does nothing, Space stops.
    auto spacePlaysAndStops = [&] (juce::Button* clickedLast) {
        ASSERT_TRUE (key ("space"));
        EXPECT_TRUE (testsupport::pumpUntil ([&] { return p.isPlaying.load(); }, 10000)) << "space did not start";
        const bool toggle = clickedLast != nullptr && clickedLast->getToggleState();
        ASSERT_TRUE (key ("Return"));
        juce::MessageManager::getInstance()->runDispatchLoopUntil (200);
        if (clickedLast != nullptr)
            EXPECT_EQ (clickedLast->getToggleState(), toggle) << "Return pressed the button clicked last";
        EXPECT_TRUE (p.isPlaying.load());
        ASSERT_TRUE (key ("space"));
        EXPECT_TRUE (testsupport::pumpUntil ([&] { return p.stopRequested.load() || ! p.isPlaying.load(); }, 10000))
            << "space did not stop";
        finishStop();
        EXPECT_FALSE (p.isPlaying.load());
        juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
    };

    {
        SCOPED_TRACE ("nothing clicked");
        spacePlaysAndStops (nullptr);
    }

    struct Case
    {
        const char* name;
        juce::Component* clicked;
        juce::Button* button;
    };
    for (const Case c : { Case { "loop button", &transport.loopButton, &transport.loopButton },
                          Case { "SNAP button", &editor->controlPanel.snapButton, &editor->controlPanel.snapButton },
                          Case { "volume knob", &editor->mixerPanel.volumeSlider, nullptr },
                          Case { "a strip's solo button", &editor->componentPanel.strips[0]->soloButton,
                                 &editor->componentPanel.strips[0]->soloButton },
                          Case { "Audio settings", &window.getAudioSettingsButton(), nullptr } })
    {
        SCOPED_TRACE (c.name);
        ASSERT_TRUE (editortest::click (*c.clicked));
        juce::MessageManager::getInstance()->runDispatchLoopUntil (200);
        if (c.clicked == &window.getAudioSettingsButton())
        {
            // The dialog it opens is closed again; the main window is active.
            ASSERT_TRUE (testsupport::pumpUntil ([&] { return holder.settingsDialog != nullptr; }, 10000));
            delete holder.settingsDialog.getComponent();
            ASSERT_TRUE (editortest::xdotool ({ "windowactivate", "--sync", windowId }));
            ASSERT_TRUE (testsupport::pumpUntil ([&] { return window.isActiveWindow(); }, 10000));
        }
        spacePlaysAndStops (c.button);
    }

    // The beats box being edited takes the space as text; once the edit
    // ends with Return, the space plays again.
    {
        SCOPED_TRACE ("beats box");
        ASSERT_TRUE (editortest::click (transport.beatsBox));
        ASSERT_TRUE (testsupport::pumpUntil ([&] { return transport.beatsBox.getCurrentTextEditor() != nullptr; }, 10000));
        ASSERT_TRUE (key ("space"));
        juce::MessageManager::getInstance()->runDispatchLoopUntil (300);
        EXPECT_FALSE (p.isPlaying.load()) << "the edited box gave the space away";
        ASSERT_TRUE (key ("Return"));
        ASSERT_TRUE (testsupport::pumpUntil ([&] { return transport.beatsBox.getCurrentTextEditor() == nullptr; }, 10000));
        spacePlaysAndStops (nullptr);
    }
    editortest::writeSnapshot (window, "standalone-after-keys");
}

// Play pressed while no output device is open: nothing would sound and the
// cursor would never move. The press is taken back (the play picture stays)
// and a notice says so and where to choose a device.
TEST (StandaloneWindow, PlayWithoutAnOutputDeviceSaysSoAndPointsToAudioSettings)
{
    juce::PropertySet settings;
    ShownWindow shown (&settings);
    auto* holder = shown.window->getPluginHolder();
    holder->deviceManager.closeAudioDevice();
    auto& processor = *dynamic_cast<SorvaneAudioProcessor*> (holder->processor.get());
    auto* editor = dynamic_cast<SorvaneAudioProcessorEditor*> (processor.getActiveEditor());
    ASSERT_NE (editor, nullptr);

    // A sound decomposed, as the load dialog would have started it.
    testsupport::TempFolder temp;
    const auto sound = testsupport::writeWav (temp.file ("loop.wav"), testsupport::makeMusic (2, 22050, 44100.0),
                                              44100.0, 16);
    ASSERT_TRUE (processor.requestSoundFile (sound.getFullPathName()));
    editor->startFactorization (false);
    ASSERT_TRUE (testsupport::waitForWorker (processor));
    ASSERT_TRUE (testsupport::pumpUntil ([&] { return editor->componentPanel.numStrips == 8
                                                      && ! editor->controlPanel.outWaveform.dropLabel.isVisible(); },
                                         10000));

    auto& transport = editor->transportPanel;
    ASSERT_TRUE (editortest::pressButton (transport.playButton));
    ASSERT_TRUE (testsupport::pumpUntil ([&] { return castToAlertWindow (editor->errorWindow) != nullptr; }, 10000));
    auto* notice = castToAlertWindow (editor->errorWindow);
    EXPECT_EQ (editor->errorAlert->messageLabel.getText(), "No audio output: choose a device in \"Audio settings\".");
    EXPECT_TRUE (notice->isAlwaysOnTop());
    EXPECT_FALSE (processor.isPlaying.load());
    EXPECT_FALSE (transport.playButton.getToggleState());
    EXPECT_TRUE (transport.playButton.image.getPixelData() == transport.playImage.getPixelData());

    // The whole message fits the notice.
    const auto& label = editor->errorAlert->messageLabel;
    EXPECT_LE (label.getX() + label.getFont().getStringWidthFloat (label.getText()), (float) notice->getWidth() - 10.0f);
    ASSERT_TRUE (testsupport::pumpUntil ([&] { return notice->isShowing(); }, 10000));
    juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
    editortest::writeSnapshot (*notice, "standalone-play-without-device");
}
