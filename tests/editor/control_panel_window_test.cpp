// The control panel in a real window: the cursor above the waveform lets a
// real drag through, so the drag selects a loop range; a real click then
// removes it.
#include "ControlPanelComponent.h"

#include "LumivexLookAndFeel.h"
#include "factorized_processor.h"
#include "real_mouse.h"
#include "snapshots.h"

#include "remix.h"

#include <gtest/gtest.h>

TEST (ControlPanelWindow, RealDragThroughTheCursorSelectsAndAClickRemovesIt)
{
    editortest::FactorizedProcessor p (2);
    p->engine->resultReady = 0;
    layer_reset_matrix (&p.layer());
    p->remixIfIdle();
    LumivexLookAndFeel lnf;
    ControlPanelComponent panel (*p, p->parameters);
    panel.setLookAndFeel (&lnf);
    panel.setSize (760, 215);
    panel.outWaveform.dropLabel.setVisible (false);
    panel.outWaveform.buildDisplayData();
    p->parameters.getParameter ("snap")->setValueNotifyingHost (0.0f); // free selections
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    ASSERT_FALSE (panel.outWaveform.snapToGrid);

    juce::DocumentWindow window ("control", juce::Colours::darkgrey, 0);
    window.setUsingNativeTitleBar (false);
    window.setContentNonOwned (&panel, true);
    window.addToDesktop();
    window.centreWithSize (window.getWidth(), window.getHeight());
    window.setVisible (true);
    window.toFront (true);
    ASSERT_TRUE (editortest::pumpUntil ([&] { return window.isShowing() && window.getPeer() != nullptr; }));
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
    editortest::writeSnapshot (window, "control-panel-window-selection");

    ASSERT_TRUE (editortest::clickAt (panel.outWaveform, { 375, 75 }));
    ASSERT_TRUE (editortest::pumpUntil ([&] { return ! p->hasSelection.load(); }));
    EXPECT_EQ (p->playStart.load(), 0);
    EXPECT_EQ (p->playEnd.load(), S);
    EXPECT_EQ (p->playPosition.load(), (int) ((float) S * 375.0f / 750.0f));

    window.clearContentComponent();
    panel.setLookAndFeel (nullptr);
}
