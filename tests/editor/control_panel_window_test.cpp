// The control panel in a real window: the cursor above the waveform lets a
// real drag through, so the drag selects a loop range; a real click then
// removes it. While the position moves, the screen shows one line where it
// is and nothing left where it was.
#include "ControlPanelComponent.h"

#include "LumivexLookAndFeel.h"
#include "factorized_processor.h"
#include "real_mouse.h"
#include "screen_grab.h"
#include "snapshots.h"

#include "remix.h"

#include <gtest/gtest.h>

namespace
{
// A control panel on a processor holding a new result of two components,
// taken up, in a window of its own once shown.
struct PanelInWindow
{
    PanelInWindow()
    {
        p->engine->resultReady = 0;
        layer_reset_matrix (&p.layer());
        p->remixIfIdle();
        panel.setLookAndFeel (&lnf);
        panel.setSize (760, 215);
        panel.outWaveform.dropLabel.setVisible (false);
        panel.outWaveform.buildDisplayData();
    }

    ~PanelInWindow()
    {
        window.clearContentComponent();
        panel.setLookAndFeel (nullptr);
    }

    // True once the window is on the screen.
    bool show()
    {
        window.setUsingNativeTitleBar (false);
        window.setContentNonOwned (&panel, true);
        window.addToDesktop();
        window.centreWithSize (window.getWidth(), window.getHeight());
        window.setVisible (true);
        window.toFront (true);
        return editortest::pumpUntil ([&] { return window.isShowing() && window.getPeer() != nullptr; });
    }

    editortest::FactorizedProcessor p { 2 };
    LumivexLookAndFeel lnf;
    ControlPanelComponent panel { *p, p->parameters };
    juce::DocumentWindow window { "control", juce::Colours::darkgrey, 0 };
};
} // namespace

TEST (ControlPanelWindow, RealDragThroughTheCursorSelectsAndAClickRemovesIt)
{
    PanelInWindow w;
    auto& p = w.p;
    auto& panel = w.panel;
    p->parameters.getParameter ("snap")->setValueNotifyingHost (0.0f); // free selections
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    ASSERT_FALSE (panel.outWaveform.snapToGrid);
    ASSERT_TRUE (w.show());
    juce::MessageManager::getInstance()->runDispatchLoopUntil (100);

    const auto origin = panel.outWaveform.localPointToGlobal (juce::Point<int> (0, 75));
    EXPECT_EQ (juce::Desktop::getInstance().findComponentAt (origin + juce::Point<int> (300, 0)), &panel.outWaveform)
        << "the cursor takes no mouse events";

    const int S = p.layer().numSamples;
    ASSERT_TRUE (editortest::dragFrom (panel.outWaveform, { 300, 75 }, -200, 0));
    ASSERT_TRUE (editortest::pumpUntil ([&] { return p->hasSelection.load(); }));
    EXPECT_EQ (p->playStart.load(), (int) (100.0f * (float) S / 750.0f));
    EXPECT_EQ (p->playEnd.load(), (int) (300.0f * (float) S / 750.0f));
    EXPECT_EQ (p->playPosition.load(), p->playStart.load());
    editortest::writeSnapshot (w.window, "control-panel-window-selection");

    ASSERT_TRUE (editortest::clickAt (panel.outWaveform, { 375, 75 }));
    ASSERT_TRUE (editortest::pumpUntil ([&] { return ! p->hasSelection.load(); }));
    EXPECT_EQ (p->playStart.load(), 0);
    EXPECT_EQ (p->playEnd.load(), S);
    EXPECT_EQ (p->playPosition.load(), (int) ((float) S * 375.0f / 750.0f));
}

// The cursor's ticks repaint only the strips around the line; after moves
// on, a jump back to the loop start and on again, what the X server shows
// of the area is a whole paint of it: the grid and envelopes under the old
// places, one white line at the new one.
TEST (ControlPanelWindow, MovingCursorLeavesNoLineBehindOnScreen)
{
    PanelInWindow w;
    auto& p = w.p;
    auto& panel = w.panel;
    auto& wave = panel.outWaveform;
    p->parameters.getParameter ("snap")->setValueNotifyingHost (1.0f);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    wave.setBeats (16);
    wave.setQuantization (0.25f);
    ASSERT_TRUE (wave.snapToGrid);
    ASSERT_TRUE (w.show());

    const int S = p.layer().numSamples;
    for (const int position : { S / 3, S / 3 + S / 300, S / 3 + S / 100, S / 2, 0, S / 20, S * 2 / 3 })
    {
        p->playPosition = position;
        ASSERT_TRUE (editortest::pumpUntil ([&] { return panel.cursor.paintedCursorX() == panel.cursor.cursorX(); }));
        juce::MessageManager::getInstance()->runDispatchLoopUntil (60); // the window paints
    }

    const auto whole = panel.createComponentSnapshot (wave.getBounds(), true, 1.0f).convertedToFormat (juce::Image::ARGB);
    const auto differing = [&whole] (const juce::Image& shot) { return editortest::differingPixels (shot, whole, 2); };
    juce::Image shot;
    const bool same = editortest::pumpUntil (
        [&] {
            shot = editortest::grabScreen (wave.getScreenBounds());
            return differing (shot) == 0;
        },
        10000);
    editortest::writeSnapshot (shot, "control-panel-window-cursor-moved");
    EXPECT_TRUE (same) << differing (shot) << " pixels differ from a whole paint";

    // One white line, two pixels wide, at two thirds of the width.
    std::vector<int> white;
    for (int x = 0; x < shot.getWidth(); ++x)
        if (shot.getPixelAt (x, 20).getBrightness() > 0.97f)
            white.push_back (x);
    ASSERT_FALSE (white.empty());
    EXPECT_LE (white.back() - white.front(), 2);
    EXPECT_NEAR (white.front(), 500, 2);
}
