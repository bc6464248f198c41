// The transport panel in a real window of the standalone program's kind:
// a real press on play starts playback, the host button cannot be pressed
// (no host play head), and a typed number of beats reaches the engine.
#include "TransportPanelComponent.h"

#include "LumivexLookAndFeel.h"
#include "factorized_processor.h"
#include "real_mouse.h"
#include "snapshots.h"

#include "remix.h"

#include <gtest/gtest.h>

namespace
{
struct TransportWindow
{
    TransportWindow() : p (2)
    {
        p->engine->resultReady = 0;
        layer_reset_matrix (&p.layer());
        p->remixIfIdle();
        panel = std::make_unique<TransportPanelComponent> (*p, p->parameters);
        panel->setLookAndFeel (&lnf);
        panel->setSize (210, 50);
        window.setUsingNativeTitleBar (false);
        window.setContentNonOwned (panel.get(), true);
        window.addToDesktop();
        window.centreWithSize (window.getWidth(), window.getHeight());
        window.setVisible (true);
        window.toFront (true);
        editortest::pumpUntil ([this] { return window.isShowing() && window.getPeer() != nullptr; });
        juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
    }

    ~TransportWindow()
    {
        panel->beatsBox.hideEditor (true);
        window.clearContentComponent();
        panel->setLookAndFeel (nullptr);
        p->isPlaying = false;
        p->engine->isPlaying = 0;
    }


    editortest::FactorizedProcessor p;
    LumivexLookAndFeel lnf;
    std::unique_ptr<TransportPanelComponent> panel;
    juce::DocumentWindow window { "transport", juce::Colours::darkgrey, 0 };
};
} // namespace

TEST (TransportPanelWindow, RealPressesOnPlayAndOnTheDisabledHostButton)
{
    TransportWindow w;
    ASSERT_TRUE (juce::JUCEApplicationBase::isStandaloneApp());
    EXPECT_FALSE (w.panel->hostButton.isEnabled()) << "no host play head in the standalone program";

    ASSERT_TRUE (editortest::click (w.panel->hostButton));
    juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
    EXPECT_FALSE (w.panel->hostButton.getToggleState());
    EXPECT_FALSE (w.p->hostSync.load());

    ASSERT_TRUE (editortest::click (w.panel->playButton));
    ASSERT_TRUE (editortest::pumpUntil ([&] { return w.p->isPlaying.load(); }));
    EXPECT_TRUE (w.panel->playButton.image.getPixelData() == w.panel->stopImage.getPixelData());
    editortest::writeSnapshot (w.window, "transport-panel-window-playing");
}

TEST (TransportPanelWindow, TypedBeatsReachTheEngine)
{
    TransportWindow w;
    auto& box = w.panel->beatsBox;
    const struct
    {
        const char* typed;
        int beats;
        const char* shown;
    } cases[] = { { "12", 12, "12" }, { "300", 256, "256" }, { "2.5", 2, "2.5" },
                  // Text without a number keeps the beats the box had.
                  { "abc", 2, "2.5" }, { "1,5", 2, "2.5" } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.typed);
        // A press soon after the last one at the same place would count as
        // a double-click (which resets the box) instead of opening it.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (juce::MouseEvent::getDoubleClickTimeout() + 100);
        ASSERT_TRUE (editortest::click (box));
        ASSERT_TRUE (editortest::pumpUntil ([&] { return box.isBeingEdited(); }));
        auto* editor = box.getCurrentTextEditor();
        ASSERT_NE (editor, nullptr);
        bool self = true, children = true;
        editor->getInterceptsMouseClicks (self, children);
        EXPECT_FALSE (self || children) << "presses keep reaching the box while it is edited";
        ASSERT_TRUE (editortest::pumpUntil ([&] { return editor->hasKeyboardFocus (false); }));
        ASSERT_TRUE (editortest::typeAndReturn (c.typed));
        ASSERT_TRUE (editortest::pumpUntil ([&] { return ! box.isBeingEdited(); }));
        EXPECT_EQ (box.getText(), c.shown);
        EXPECT_EQ (w.p->engine->beats.load(), c.beats);
        EXPECT_TRUE (w.p->gridChanged.load());
        w.p->gridChanged.store (false);
    }
}
