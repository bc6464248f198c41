// The time-shape panel: the 13 quantization items and the grid step each
// sets in the engine, the binding to "quant", and the two buttons whose
// clicks the editor turns into random shifts and the reset of all shifts.
#include "GlobalActivationControlComponent.h"

#include "LumivexLookAndFeel.h"
#include "SorvaneAudioProcessor.h"
#include "SorvaneAudioProcessorEditor.h"

#include "support/factorized_processor.h"
#include "support/snapshots.h"

#include "nmf_engine.h"
#include "numeric/crt_random.h"

#include <gtest/gtest.h>

namespace
{
void setParameter (SorvaneAudioProcessor& p, const juce::String& id, float value)
{
    auto* parameter = p.parameters.getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}
} // namespace

TEST (GlobalActivationControl, ThirteenItemsAndTheGridStepEachSets)
{
    SorvaneAudioProcessor p;
    GlobalActivationControlComponent panel (p, p.parameters);
    auto& box = panel.quantizationBox;
    ASSERT_EQ (box.getNumItems(), 13);

    struct Case
    {
        int id;
        const char* text;
        float step;
    };
    const Case cases[] = { { 1, "none", 0.0f }, { 2, "4", 4.0f }, { 3, "2", 2.0f }, { 4, "1", 1.0f }, { 5, "1/2", 0.5f },
                           { 6, "1/4", 0.25f }, { 7, "1/8", 0.125f }, { 8, "6", 6.0f }, { 9, "3", 3.0f }, { 10, "1", 1.0f },
                           { 11, "1/3", (float) (1.0 / 3.0) }, { 12, "1/6", (float) (1.0 / 6.0) }, { 13, "1/12", (float) (1.0 / 12.0) } };
    for (const Case& c : cases)
    {
        SCOPED_TRACE (c.id);
        EXPECT_EQ (box.getItemText (c.id - 1), c.text);
        EXPECT_EQ (box.getItemId (c.id - 1), c.id);
        p.gridChanged.store (false);
        box.setSelectedId (c.id, juce::sendNotificationSync);
        EXPECT_EQ (p.engine->quantization.load(), c.step);
        EXPECT_TRUE (p.gridChanged.load());
        EXPECT_EQ (p.parameters.getParameter ("quant")->getValue(),
                   p.parameters.getParameter ("quant")->convertTo0to1 ((float) (c.id - 1)));
    }
    EXPECT_EQ (GlobalActivationControlComponent::gridStepForItem (0), 0.25);
    EXPECT_EQ (GlobalActivationControlComponent::gridStepForItem (14), 0.25);

    // "1" of the first group, then "1" of the second: the same step, so no
    // new snap is armed, but the grid notice is raised again.
    box.setSelectedId (4, juce::sendNotificationSync);
    p.engine->resnapPending = 0;
    p.gridChanged.store (false);
    box.setSelectedId (10, juce::sendNotificationSync);
    EXPECT_EQ (p.engine->resnapPending, 0);
    EXPECT_TRUE (p.gridChanged.load());

    // A host change of "quant" selects the matching item and sets the step.
    setParameter (p, "quant", 0.0f);
    EXPECT_EQ (box.getSelectedId(), 1);
    EXPECT_EQ (p.engine->quantization.load(), 0.0f);
}

TEST (GlobalActivationControl, NewPanelTakesTheStoredChoice)
{
    {
        SorvaneAudioProcessor p;
        GlobalActivationControlComponent panel (p, p.parameters);
        EXPECT_EQ (panel.quantizationBox.getSelectedId(), 6); // "1/4"
        EXPECT_EQ (p.engine->quantization.load(), 0.25f);
        EXPECT_EQ (p.engine->resnapPending, 0);
        EXPECT_TRUE (p.gridChanged.load());
    }
    {
        SorvaneAudioProcessor p;
        setParameter (p, "quant", 10.0f); // "1/3", as a restore leaves it
        GlobalActivationControlComponent panel (p, p.parameters);
        EXPECT_EQ (panel.quantizationBox.getSelectedId(), 11);
        EXPECT_EQ (p.engine->quantization.load(), (float) (1.0 / 3.0));
        EXPECT_EQ (p.engine->resnapPending, 1);
    }
}

// The buttons flip their parameters with every click. The editor listens to
// both and randomises or resets through the engine, for a click and for a
// host's change of either parameter.
TEST (GlobalActivationControl, ButtonsReachTheEditorAndTheEngine)
{
    editortest::FactorizedProcessor f (3);
    auto& p = *f;
    SorvaneAudioProcessorEditor editor (p, p.parameters);
    editor.stopTimer();
    editor.timerCallback(); // the result taken up
    auto& panel = editor.globalActivationPanel;
    p.engine->quantization.store (0.0f);
    crt_srand (5);

    auto shifted = [&p] {
        int moved = 0;
        for (int i = 0; i < 3; ++i)
            moved += p.engine->shiftSamples[i] != 0 ? 1 : 0;
        return moved;
    };
    auto drain = [] {
        bool reached = false;
        juce::MessageManager::callAsync ([&reached] { reached = true; });
        ASSERT_TRUE (testsupport::pumpUntil ([&reached] { return reached; }, 10000));
    };

    // A click (through the button's own click path) randomises.
    panel.randomizeButton.triggerClick();
    drain();
    EXPECT_EQ (p.parameters.getRawParameterValue ("randTime")->load(), 1.0f);
    EXPECT_GT (shifted(), 0);

    // A host clicks the reset: every shift goes.
    setParameter (p, "resetTime", 1.0f);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ (p.engine->shiftSamples[i], 0) << i;
    EXPECT_TRUE (panel.resetButton.getToggleState());

    // A host switching "randTime" off clicks the randomize button again.
    setParameter (p, "randTime", 0.0f);
    EXPECT_GT (shifted(), 0);
    EXPECT_FALSE (panel.randomizeButton.getToggleState());

    // A click on reset.
    panel.resetButton.triggerClick();
    drain();
    EXPECT_EQ (shifted(), 0);
    EXPECT_EQ (p.parameters.getRawParameterValue ("resetTime")->load(), 0.0f);
}

TEST (GlobalActivationControl, LayoutAndSnapshot)
{
    SorvaneAudioProcessor p;
    LumivexLookAndFeel lookAndFeel;
    GlobalActivationControlComponent panel (p, p.parameters);
    panel.setLookAndFeel (&lookAndFeel);
    panel.setBounds (430, 160, 220, 50);
    struct Case
    {
        juce::Component* child;
        juce::Rectangle<int> bounds;
    };
    for (const Case c : { Case { &panel.randomizeLabel, { 12, 3, 100, 17 } }, Case { &panel.randomizeButton, { 28, 21, 49, 22 } },
                          Case { &panel.resetButton, { 97, 24, 16, 16 } }, Case { &panel.quantizationLabel, { 125, 3, 60, 17 } },
                          Case { &panel.quantizationBox, { 130, 24, 50, 16 } }, Case { &panel.beatsUnitLabel, { 180, 23, 60, 17 } } })
        EXPECT_EQ (c.child->getBounds(), c.bounds);
    EXPECT_EQ (panel.randomizeLabel.getText(), "time randomize");
    EXPECT_EQ (panel.quantizationLabel.getText(), "quantization");
    EXPECT_EQ (panel.beatsUnitLabel.getText(), "beats");

    const auto image = editortest::writeSnapshot (panel, "time-shape-panel");
    // The reset picture: teal on black.
    EXPECT_TRUE (editortest::coloursMatch (editortest::pixel (image, 98, 25), juce::Colour (0xff000000)));
    panel.setLookAndFeel (nullptr);
}
