// The export panel with a real mouse on a real X server: a press on the drag
// picture writes the file and starts the drag inside the window and the
// operating system's file drag, the release ends it; a press on the bounce
// button only tells its listener.
#include "ExportPanelComponent.h"

#include "LV_AlertWindow.h"

#include "support/factorized_processor.h"
#include "support/mouse_events.h"
#include "support/real_mouse.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace
{
// The panel on a processor with a result, in a window of its own, with a
// home folder of the test's own (the export folder lies under it); the real
// home comes back afterwards.
struct ExportWindow
{
    ExportWindow()
    {
        savedHome = std::getenv ("HOME") != nullptr ? std::getenv ("HOME") : "";
        const juce::File home = f.folder.file ("home");
        home.createDirectory();
        setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);

        panel = std::make_unique<ExportPanelComponent> (&*f);
        window.setUsingNativeTitleBar (false);
        window.setContentNonOwned (panel.get(), false);
        panel->setSize (120, 50);
        window.addToDesktop();
        window.centreWithSize (200, 120);
        window.setVisible (true);
        editortest::pumpUntil ([this] { return window.isShowing() && panel->getPeer() != nullptr; });
        juce::MessageManager::getInstance()->runDispatchLoopUntil (200);
    }

    ~ExportWindow()
    {
        window.clearContentComponent();
        panel.reset();
        setenv ("HOME", savedHome.toRawUTF8(), 1);
    }

    editortest::FactorizedProcessor f { 2 };
    juce::String savedHome;
    std::unique_ptr<ExportPanelComponent> panel;
    juce::DocumentWindow window { "export", juce::Colours::darkgrey, 0 };
};
} // namespace

TEST (ExportPanelWindow, RealPressWritesTheFileAndStartsTheDrags)
{
#if defined(__SANITIZE_ADDRESS__)
    // JUCE 7.0.5's X11 file drag decodes its embedded drag-cursor GIF, and
    // its GIF loader indexes a table at -2 there: UndefinedBehaviorSanitizer
    // stops the program inside JUCE. The Release run covers this path.
    GTEST_SKIP() << "JUCE's X11 drag cursor decoding trips the sanitizers";
#endif
    ExportWindow w;
    auto& panel = *w.panel;
    ASSERT_NE (panel.getPeer(), nullptr);
    juce::StringArray failures;
    panel.onExportFailed = [&] (const juce::File& folder) { failures.add (folder.getFullPathName()); };

    const auto folder = ExportPanelComponent::exportFolder();
    const auto picture = panel.localPointToGlobal (juce::Point<int> (30, 30));
    ASSERT_TRUE (editortest::xdotool ({ "mousemove", juce::String (picture.x), juce::String (picture.y), "mousedown", "1" }));
    EXPECT_TRUE (editortest::pumpUntil ([&] { return folder.findChildFiles (juce::File::findFiles, false, "*.wav").size() == 1; }));
    EXPECT_TRUE (editortest::pumpUntil ([&] { return panel.isDragAndDropActive(); }));
    ASSERT_TRUE (editortest::xdotool ({ "mouseup", "1" }));
    EXPECT_TRUE (editortest::pumpUntil ([&] { return ! panel.isDragAndDropActive(); }));
    EXPECT_TRUE (failures.isEmpty());

    const auto files = folder.findChildFiles (juce::File::findFiles, false, "*.wav");
    ASSERT_EQ (files.size(), 1);
    EXPECT_TRUE (files[0].getFileName().startsWith ("loop_SORVANE_"));
    EXPECT_EQ (testsupport::readSound (files[0]).getNumSamples(), w.f.layer().numSamples.load());
}

// A real press on the bounce button tells its listener (the editor, which
// opens its save dialog) once, and writes nothing: the drag export belongs
// to the drag picture alone.
TEST (ExportPanelWindow, RealPressOnTheBounceButtonOnlyTellsItsListener)
{
    if (! editortest::kRealInputIsReliable)
        GTEST_SKIP() << "real clicks and typing run in the Release build (see real_mouse.h)";
    ExportWindow w;
    auto& panel = *w.panel;
    ASSERT_NE (panel.getPeer(), nullptr);
    struct Counter : juce::Button::Listener
    {
        void buttonClicked (juce::Button*) override { ++clicks; }
        int clicks = 0;
    } counter;
    panel.bounceButton.addListener (&counter);

    ASSERT_TRUE (editortest::click (panel.bounceButton));
    EXPECT_TRUE (editortest::pumpUntil ([&] { return counter.clicks == 1; }));
    juce::MessageManager::getInstance()->runDispatchLoopUntil (200);
    EXPECT_EQ (counter.clicks, 1);
    EXPECT_FALSE (panel.isDragAndDropActive());
    EXPECT_FALSE (ExportPanelComponent::exportFolder().exists());
    panel.bounceButton.removeListener (&counter);
}

// A drag export that could not write its file tells the user with the
// system's alert; a second failure brings the same alert to the front, and
// the panel takes an open alert with it.
TEST (ExportPanelWindow, AFailedExportShowsOneAlert)
{
    editortest::FactorizedProcessor f (2);
    const juce::String savedHome = std::getenv ("HOME") != nullptr ? std::getenv ("HOME") : "";
    const juce::File home = f.folder.file ("home");
    ASSERT_TRUE (home.createDirectory());
    ASSERT_TRUE (home.getChildFile (".config").replaceWithText ("not a folder"));
    setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);

    auto countAlerts = [] {
        int n = 0;
        auto& desktop = juce::Desktop::getInstance();
        for (int i = 0; i < desktop.getNumComponents(); ++i)
            if (dynamic_cast<LV_AlertWindow*> (desktop.getComponent (i)) != nullptr)
                ++n;
        return n;
    };
    {
        ExportPanelComponent panel (&*f);
        panel.setSize (120, 50);
        for (int press = 0; press < 2; ++press)
            panel.mouseDown (editortest::mouseEvent (panel, 30.0f, 30.0f));
        juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
        EXPECT_EQ (countAlerts(), 1);
        auto* window = castToAlertWindow (panel.failureWindow);
        ASSERT_NE (window, nullptr);
        EXPECT_EQ (window->getName(), "Error");
        EXPECT_TRUE (window->isAlwaysOnTop());
        ASSERT_NE (panel.failureAlert, nullptr);
        EXPECT_EQ (panel.failureAlert->messageLabel.getText(), "Could not write export file.");
    }
    EXPECT_EQ (countAlerts(), 0);
    setenv ("HOME", savedHome.toRawUTF8(), 1);
}
