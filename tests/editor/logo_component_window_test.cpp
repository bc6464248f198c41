// The help window on a real X server: one window however often "?" is
// clicked, Escape closes it and every other key is swallowed, "OK" and a
// successful "Open PDF manual" close it, the content outlives every window,
// and the logo bar takes an open window with it. The maker's link opens its
// address through the desktop's opener and leaves no process behind.
#include "LogoComponent.h"

#include "DocumentOpener.h"
#include "LV_HelpWindow.h"

#include "processor/processor_test_support.h"
#include "support/child_processes.h"
#include "support/real_mouse.h"
#include "support/snapshots.h"

#include <gtest/gtest.h>

namespace
{
int helpWindowsOnDesktop()
{
    int n = 0;
    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (dynamic_cast<LV_HelpWindow*> (desktop.getComponent (i)) != nullptr)
            ++n;
    return n;
}

void pump (int ms = 50)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (ms);
}
} // namespace

TEST (HelpWindow, OneWindowEscapeClosesAndEveryKeyIsSwallowed)
{
    LogoComponent logo;
    logo.setWrapperType (2);
    logo.showHelpWindow();
    pump();
    auto* window = dynamic_cast<LV_HelpWindow*> (logo.helpWindow.getComponent());
    ASSERT_NE (window, nullptr);
    EXPECT_TRUE (window->isOnDesktop());
    EXPECT_TRUE (window->isAlwaysOnTop());
    EXPECT_EQ (window->getName(), "Window");
    EXPECT_EQ (window->getWidth(), 770);
    EXPECT_EQ (window->getHeight(), 480);
    EXPECT_EQ (window->getContentComponent(), logo.helpContent.get());
    EXPECT_FALSE (window->isUsingNativeTitleBar());
    EXPECT_EQ (window->getDesktopWindowStyleFlags() & juce::ComponentPeer::windowHasCloseButton, 0);
    const auto screen = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->userArea;
    EXPECT_LE (std::abs (window->getBounds().getCentreX() - screen.getCentreX()), 1);

    // A second click brings the same window to the front.
    logo.showHelpWindow();
    pump();
    EXPECT_EQ (logo.helpWindow.getComponent(), window);
    EXPECT_EQ (helpWindowsOnDesktop(), 1);

    // Every key is consumed; only Escape closes.
    for (const auto& key : { juce::KeyPress ('a'), juce::KeyPress (juce::KeyPress::spaceKey), juce::KeyPress (juce::KeyPress::returnKey) })
        EXPECT_TRUE (window->keyPressed (key));
    EXPECT_NE (logo.helpWindow.getComponent(), nullptr);
    editortest::writeSnapshot (*window, "help-window-vst3");
    EXPECT_TRUE (window->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_EQ (logo.helpWindow.getComponent(), nullptr);
    EXPECT_EQ (helpWindowsOnDesktop(), 0);

    // The content survives and is shown again by a new window.
    ASSERT_NE (logo.helpContent, nullptr);
    EXPECT_EQ (logo.helpContent->getParentComponent(), nullptr);
    logo.showHelpWindow();
    pump();
    auto* second = dynamic_cast<LV_HelpWindow*> (logo.helpWindow.getComponent());
    ASSERT_NE (second, nullptr);
    EXPECT_EQ (second->getContentComponent(), logo.helpContent.get());
    EXPECT_TRUE (logo.helpContent->versionLabel.getText().startsWith ("v2.0.1 VST3 W(R), "));
}

TEST (HelpWindow, OkAndAnOpenedManualCloseTheWindow)
{
    testsupport::TempFolder temp;
    LogoComponent logo;
    logo.setWrapperType (6);
    auto& help = *logo.helpContent;
    juce::StringArray opened;
    help.openDocument = [&] (const juce::String& address) { opened.add (address); };

    logo.showHelpWindow();
    pump();
    ASSERT_NE (logo.helpWindow.getComponent(), nullptr);
    help.okButton.triggerClick();
    ASSERT_TRUE (testsupport::pumpUntil ([&] { return logo.helpWindow.getComponent() == nullptr; }, 10000));

    // No manual: the window stays open.
    help.manualFolder = temp.file ("no manual");
    logo.showHelpWindow();
    pump();
    help.manualButton.triggerClick();
    pump (200);
    EXPECT_NE (logo.helpWindow.getComponent(), nullptr);
    EXPECT_TRUE (opened.isEmpty());

    // A manual: it is handed to the opener and the window closes.
    help.manualFolder = temp.file ("with manual");
    ASSERT_TRUE (help.manualFolder.createDirectory());
    ASSERT_TRUE (help.manualFolder.getChildFile ("sorvane2_manual.pdf").replaceWithText ("%PDF-1.4"));
    help.manualButton.triggerClick();
    ASSERT_TRUE (testsupport::pumpUntil ([&] { return logo.helpWindow.getComponent() == nullptr; }, 10000));
    EXPECT_EQ (opened.size(), 1);
}

TEST (HelpWindow, DestroyingTheLogoBarClosesAnOpenWindow)
{
    auto logo = std::make_unique<LogoComponent>();
    logo->setWrapperType (6);
    logo->showHelpWindow();
    pump();
    ASSERT_EQ (helpWindowsOnDesktop(), 1);
    editortest::writeSnapshot (*logo->helpWindow.getComponent(), "help-window-standalone");
    logo.reset();
    EXPECT_EQ (helpWindowsOnDesktop(), 0);
}

// The maker's link, clicked a few times, hands its address to the desktop's
// opener each time, and no process of this program is left behind (JUCE's
// own link forked a shell it never waited for: a zombie per click).
TEST (HelpWindow, TheMakerLinkOpensItsAddressAndLeavesNoProcessBehind)
{
    testsupport::TempFolder temp;
    const auto log = temp.file ("opened.txt");
    const auto opener = editortest::writeRecordingOpener (log.getParentDirectory(), log);
    LogoComponent logo;
    logo.setWrapperType (6);
    auto& help = *logo.helpContent;
    // The real opener's way of starting a program, with a program that only
    // writes down its address instead of starting a browser.
    help.openDocument = [opener] (const juce::String& address) { DocumentOpener::launch (opener, address); };
    logo.showHelpWindow();
    ASSERT_TRUE (testsupport::pumpUntil ([&] { return help.makerLinkButton.isShowing(); }, 10000));
    pump (100);

    juce::StringArray lines;
    for (int clicks = 1; clicks <= 3; ++clicks)
    {
        ASSERT_TRUE (editortest::pressButton (help.makerLinkButton));
        ASSERT_TRUE (testsupport::pumpUntil ([&] {
            lines.clear();
            lines.addLines (log.loadFileAsString().trim());
            return lines.size() >= clicks;
        }, 10000)) << "the link did not reach the opener";
    }
    pump (300);
    EXPECT_EQ (lines.size(), 3);
    for (const auto& line : lines)
        EXPECT_EQ (line.upToLastOccurrenceOf ("|", false, false), HelpComponent::makerAddress);

    const auto children = editortest::childProcesses();
    EXPECT_TRUE (children.empty()) << children.size() << " process(es) left behind, the first in state "
                                   << (children.empty() ? ' ' : children.front().state);
}
