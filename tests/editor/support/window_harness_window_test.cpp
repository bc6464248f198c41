// The windowed test harness itself: a desktop window on the private X
// server is placed, shown, kept on top and painted, and a snapshot of it
// is written.
#include "snapshots.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

TEST (WindowHarness, DesktopWindowIsShownCentredAndOnTop)
{
    juce::DocumentWindow window ("harness", juce::Colours::darkgrey, 0);
    window.setUsingNativeTitleBar (false);
    window.addToDesktop();
    window.centreWithSize (300, 120);
    window.setVisible (true);
    window.setAlwaysOnTop (true);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (200);

    ASSERT_NE (window.getPeer(), nullptr);
    EXPECT_TRUE (window.isOnDesktop());
    EXPECT_TRUE (window.isShowing());
    EXPECT_TRUE (window.isAlwaysOnTop());
    const auto screen = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->userArea;
    EXPECT_LE (std::abs (window.getBounds().getCentreX() - screen.getCentreX()), 1);
    EXPECT_EQ (window.getWidth(), 300);

    editortest::writeSnapshot (window, "harness-window");
}
