// One strip's callbacks on a real decomposition: on/off, solo with the
// editor's solo step, lock, the shift buttons, reset and the gain box, each
// going through the processor's mix operations.
#include "strips_fixture.h"

#include "support/mouse_events.h"

#include "remix.h"
#include "time_shifts.h"

using namespace stripstest;

namespace
{
class ComponentControlPanelTest : public ::testing::Test
{
protected:
    editortest::FactorizedProcessor f { 4 };
    SorvaneAudioProcessor& p = *f;
    NmfLayer& layer = f.layer();
    Column column { p };

    void SetUp() override
    {
        takeUpNewResult (column.panel, p);
    }

    ComponentControlPanel& strip (int i) { return column.strip (i); }

    // A press and release of a shift button, as the mouse delivers them.
    static void press (HoldTextButton& button)
    {
        button.mouseDown (editortest::mouseEvent (button, 7, 7));
        button.mouseUp (editortest::mouseEvent (button, 7, 7));
    }
};
} // namespace

TEST_F (ComponentControlPanelTest, OnOffSwitchesTheCellAndRemixes)
{
    click (strip (2).onOffButton);
    EXPECT_EQ (layer.stateMatrix[2][2], cellValue (CellState::Off));
    EXPECT_EQ (parameterValue (p, "onOff3"), 0.0f);
    EXPECT_LT (mixErrorFor (*p.engine, { 0, 1, 3 }), 1.0e-6f);

    // Host automation runs the same callback.
    setParameter (p, "onOff3", 1.0f);
    EXPECT_TRUE (strip (2).onOffButton.getToggleState());
    EXPECT_EQ (layer.stateMatrix[2][2], cellValue (CellState::On));
    EXPECT_LT (mixErrorFor (*p.engine, { 0, 1, 2, 3 }), 1.0e-6f);
}

// Automation of "onOff" on a locked strip keeps the component locked: the
// cell follows the value between LockedOn and LockedOff, so the shift
// operations still leave it alone, as the strip shows.
TEST_F (ComponentControlPanelTest, OnOffAutomationOnALockedStripKeepsTheLock)
{
    click (strip (1).lockButton);
    ASSERT_EQ (layer.stateMatrix[1][1], cellValue (CellState::LockedOn));

    setParameter (p, "onOff2", 0.0f);
    EXPECT_EQ (layer.stateMatrix[1][1], cellValue (CellState::LockedOff));
    EXPECT_LT (mixErrorFor (*p.engine, { 0, 2, 3 }), 1.0e-6f);

    p.engine->quantization.store (0.0f);
    setParameter (p, "shiftRight2", 1.0f);
    engine_randomize_shifts (p.engine.get());
    EXPECT_EQ (p.engine->shiftSamples[1], 0);

    setParameter (p, "onOff2", 1.0f);
    EXPECT_EQ (layer.stateMatrix[1][1], cellValue (CellState::LockedOn));
    click (strip (1).lockButton);
    EXPECT_EQ (layer.stateMatrix[1][1], cellValue (CellState::On));
}

// Lock disables exactly the solo, on/off, shift, reset and gain controls;
// the cell keeps its sign, so nothing is remixed.
TEST_F (ComponentControlPanelTest, LockDisablesTheComponentsControlsAndKeepsItsSign)
{
    click (strip (3).onOffButton); // Off
    auto& s = strip (3);
    struct Case
    {
        int32_t before, locked;
    };
    for (const Case c : { Case { cellValue (CellState::Off), cellValue (CellState::LockedOff) },
                          Case { cellValue (CellState::On), cellValue (CellState::LockedOn) } })
    {
        layer.stateMatrix[3][3] = c.before;
        const auto pair = p.engine->lastWrittenPairIsA.load();

        click (s.lockButton);
        EXPECT_TRUE (s.locked);
        EXPECT_EQ (layer.stateMatrix[3][3], c.locked);
        EXPECT_TRUE (s.lockButton.getNormalImage() == s.lockIcons.lockedImage);
        for (juce::Component* c2 : std::initializer_list<juce::Component*> { &s.soloButton, &s.onOffButton, &s.shiftLeftButton,
                                                                            &s.shiftRightButton, &s.resetButton, &s.gainBox })
            EXPECT_FALSE (c2->isEnabled());
        EXPECT_TRUE (s.lockButton.isEnabled());
        EXPECT_TRUE (strip (2).soloButton.isEnabled()); // other strips keep theirs

        click (s.lockButton);
        EXPECT_FALSE (s.locked);
        EXPECT_EQ (layer.stateMatrix[3][3], c.before);
        EXPECT_TRUE (s.lockButton.getNormalImage() == s.lockIcons.unlockedImage);
        for (juce::Component* c2 : std::initializer_list<juce::Component*> { &s.soloButton, &s.onOffButton, &s.shiftLeftButton,
                                                                            &s.shiftRightButton, &s.resetButton, &s.gainBox })
            EXPECT_TRUE (c2->isEnabled());
        EXPECT_EQ (p.engine->lastWrittenPairIsA.load(), pair);
    }

    // Unlocking during a solo leaves the on/off button disabled.
    click (s.lockButton);
    p.soloMode.store (true);
    click (s.lockButton);
    EXPECT_FALSE (s.onOffButton.isEnabled());
    EXPECT_TRUE (s.soloButton.isEnabled());
    p.soloMode.store (false);
}

// Solo of component 3 while component 1 is locked on: 1 and 3 audible; the
// editor's next tick switches the other solo buttons off and disables every
// on/off button. Soloing another component keeps the first backup; solo off
// brings the diagonal from before the first solo back.
TEST_F (ComponentControlPanelTest, SoloWithTheEditorsSoloStep)
{
    click (strip (0).lockButton);
    click (strip (3).onOffButton);
    const std::vector<int32_t> beforeSolo { 2, 1, 1, -1 };
    ASSERT_EQ (diagonal (layer), beforeSolo);

    click (strip (2).soloButton);
    EXPECT_TRUE (p.soloMode.load());
    EXPECT_TRUE (strip (2).justSoloed);
    EXPECT_TRUE (p.componentsChanged.load());
    EXPECT_EQ (diagonal (layer), (std::vector<int32_t> { 2, -1, 1, -1 }));
    EXPECT_LT (mixErrorFor (*p.engine, { 0, 2 }), 1.0e-6f);

    soloStep (column.panel, p);
    EXPECT_FALSE (strip (2).justSoloed);
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_FALSE (strip (i).onOffButton.isEnabled()) << i;
        EXPECT_EQ (strip (i).soloButton.getToggleState(), i == 2) << i;
    }

    // A solo click while the editor has not yet taken up the last change
    // moves the button and its parameter only.
    p.componentsChanged.store (true);
    click (strip (1).soloButton);
    EXPECT_EQ (parameterValue (p, "solo2"), 1.0f);
    EXPECT_EQ (diagonal (layer), (std::vector<int32_t> { 2, -1, 1, -1 }));
    click (strip (1).soloButton);
    p.componentsChanged.store (false);

    // Soloing component 2 while 3 is soloed.
    click (strip (1).soloButton);
    EXPECT_EQ (diagonal (layer), (std::vector<int32_t> { 2, 1, -1, -1 }));
    soloStep (column.panel, p);
    EXPECT_FALSE (strip (2).soloButton.getToggleState());
    EXPECT_EQ (parameterValue (p, "solo3"), 0.0f);
    EXPECT_TRUE (p.soloMode.load());
    EXPECT_LT (mixErrorFor (*p.engine, { 0, 1 }), 1.0e-6f);

    // Solo off: the diagonal from before the first solo, and the on/off
    // buttons of unlocked strips come back.
    click (strip (1).soloButton);
    EXPECT_FALSE (p.soloMode.load());
    EXPECT_EQ (diagonal (layer), beforeSolo);
    soloStep (column.panel, p);
    EXPECT_FALSE (strip (0).onOffButton.isEnabled()); // locked
    for (int i = 1; i < 4; ++i)
        EXPECT_TRUE (strip (i).onOffButton.isEnabled()) << i;
    EXPECT_LT (mixErrorFor (*p.engine, { 0, 1, 2 }), 1.0e-6f);
}

// A lock changed while another component is soloed survives the solo's end.
TEST_F (ComponentControlPanelTest, LockChangedDuringASoloSurvivesItsEnd)
{
    click (strip (1).lockButton); // locked before the solo
    click (strip (0).soloButton);
    soloStep (column.panel, p);
    click (strip (3).lockButton); // locked during the solo (it is Off now)
    click (strip (1).lockButton); // unlocked during the solo
    click (strip (0).soloButton);

    EXPECT_EQ (diagonal (layer), (std::vector<int32_t> { 1, 1, 1, 2 }));
    EXPECT_TRUE (strip (3).locked);
    EXPECT_FALSE (strip (1).locked);
    p.engine->quantization.store (0.0f);
    press (strip (1).shiftRightButton);
    EXPECT_NE (p.engine->shiftSamples[1], 0); // unlocked as its strip shows
}

// During a solo the on/off buttons are disabled; automation of an on/off
// value belongs to the mix that comes back after the solo.
TEST_F (ComponentControlPanelTest, OnOffAutomationDuringASoloChangesTheMixAfterIt)
{
    click (strip (0).soloButton);
    soloStep (column.panel, p);
    setParameter (p, "onOff3", 0.0f);
    EXPECT_EQ (diagonal (layer), (std::vector<int32_t> { 1, -1, -1, -1 }));
    setParameter (p, "onOff2", 1.0f); // unchanged value: nothing to do
    click (strip (0).soloButton);
    EXPECT_EQ (diagonal (layer), (std::vector<int32_t> { 1, 1, -1, 1 }));
}

TEST_F (ComponentControlPanelTest, ShiftButtonsMoveByTheEngineRules)
{
    NmfEngine& e = *p.engine;
    const int S = layer.numSamples.load();
    const int hop = layer.stft.hop;
    auto& left = strip (1).shiftLeftButton;
    auto& right = strip (1).shiftRightButton;

    // No grid, repeat off: one hop per press, none on release.
    e.quantization.store (0.0f);
    press (right);
    EXPECT_EQ (e.shiftSamples[1], hop);
    press (left);
    press (left);
    EXPECT_EQ (e.shiftSamples[1], -hop);
    EXPECT_FALSE (right.getToggleState());
    EXPECT_LT (mixErrorFor (e, { 0, 1, 2, 3 }), 1.0e-6f);

    // A grid: the first step after a quantization change snaps to the grid
    // anchored at -S, the next moves by Q.
    engine_reset_shifts (&e);
    engine_set_quantization (&e, 0.25f);
    const int Q = (int) (0.25f * (float) (S / e.beats.load()));
    press (right);
    const int32_t snapped = e.shiftSamples[1];
    EXPECT_EQ ((snapped + S) % Q, 0);
    EXPECT_GT (snapped, 0);
    press (right);
    EXPECT_EQ (e.shiftSamples[1], snapped + Q);

    // A host toggling "shiftRight2" moves it one step per change.
    setParameter (p, "shiftRight2", 1.0f);
    setParameter (p, "shiftRight2", 0.0f);
    EXPECT_EQ (e.shiftSamples[1], snapped + 3 * Q);

    // Locked, while a restore is under way, or without a result: no move.
    const int32_t before = e.shiftSamples[1];
    click (strip (1).lockButton);
    setParameter (p, "shiftLeft2", 1.0f);
    click (strip (1).lockButton);
    p.loadingState.store (true);
    press (left);
    p.loadingState.store (false);
    layer.isFactorized.store (0);
    press (left);
    layer.isFactorized.store (1);
    EXPECT_EQ (e.shiftSamples[1], before);
}

TEST_F (ComponentControlPanelTest, ResetReturnsTheComponentToItsPlaceUnlessLocked)
{
    NmfEngine& e = *p.engine;
    e.quantization.store (0.0f);
    for (int k = 0; k < 3; ++k)
        press (strip (2).shiftLeftButton);
    ASSERT_NE (e.shiftSamples[2], 0);

    click (strip (2).resetButton);
    EXPECT_EQ (e.shiftSamples[2], 0);
    EXPECT_LT (mixErrorFor (e, { 0, 1, 2, 3 }), 1.0e-6f);

    press (strip (2).shiftLeftButton);
    const int32_t shifted = e.shiftSamples[2];
    click (strip (2).lockButton);
    setParameter (p, "reset3", 0.0f); // automation clicks it while locked
    EXPECT_EQ (e.shiftSamples[2], shifted);

    // While the worker runs the signals are its own.
    click (strip (2).lockButton);
    p.factorizing.store (true);
    click (strip (2).resetButton);
    p.factorizing.store (false);
    EXPECT_EQ (e.shiftSamples[2], shifted);
}

// The gain box and the "gain" parameter follow each other; the box shows
// the value in percent and the component plays at value / 100.
TEST_F (ComponentControlPanelTest, GainBoxAndGainParameterFollowEachOther)
{
    auto& box = strip (2).gainBox;
    setParameter (p, "gain3", 150.0f);
    EXPECT_EQ (box.value, 150);
    EXPECT_EQ (box.getText(), "150");
    EXPECT_EQ (layer.componentGains[2], 1.5f);
    EXPECT_EQ (layer.gainMatrix[2][2], 1.5f);
    EXPECT_LT (mixErrorFor (*p.engine, { 0, 1, 2, 3 }), 1.0e-6f);

    // A drag of the box to 80 (the box refreshes with a notification).
    box.value = 80;
    box.refresh (juce::sendNotificationSync);
    EXPECT_EQ (layer.componentGains[2], 0.8f);
    EXPECT_EQ (parameterValue (p, "gain3"), 80.0f);

    // A double-click returns it to 100.
    box.mouseDoubleClick (editortest::mouseEvent (box, 10, 5, { -1.0f, -1.0f }, 2));
    EXPECT_EQ (layer.componentGains[2], 1.0f);
    EXPECT_EQ (parameterValue (p, "gain3"), 100.0f);
}
