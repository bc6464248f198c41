// The control panel on a processor with a real decomposition: its layout and
// texts, the K choice and the FACTORIZE pulse, FACTORIZE as a request to the
// editor, Cancel following the progress, SNAP and ALL with their parameters.
#include "ControlPanelComponent.h"
#include "LumivexLookAndFeel.h"

#include "factorized_processor.h"
#include "mouse_events.h"
#include "snapshots.h"

#include "remix.h"

#include <gtest/gtest.h>

using editortest::pixel;

namespace
{
const juce::Colour kTeal (0xff14b2a0);
const juce::Colour kGrey06 (0xff0f0f0f);

void pump (int ms = 20)
{
    // Waits a fixed time with the message loop running, so posted messages and timers are handled.
    // Used where there is no condition to wait for, or to show that something does not happen;
    // elsewhere pumpUntil waits for the expected state.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (ms);
}

// Takes up a new result as the editor's timer does.
void takeUp (SorvaneAudioProcessor& p)
{
    // The remix comes last because the mix has to follow the matrix that was just reset.
    p.engine->resultReady = 0;
    layer_reset_matrix (p.engine->mainLayer);
    p.remixIfIdle();
}

void setParameter (SorvaneAudioProcessor& p, const char* id, bool on)
{
    auto* parameter = p.parameters.getParameter (id);
    // Takes a normalised value, so the two ends of the range, 0 and 1, are off and on. The id must
    // exist: getParameter gives null for an unknown one.
    parameter->setValueNotifyingHost (on ? 1.0f : 0.0f);
}

bool parameterOn (SorvaneAudioProcessor& p, const char* id)
{
    return p.parameters.getRawParameterValue (id)->load() > 0.5f;
}

// Stands in for the editor: FACTORIZE starts the sound to factorize with
// the chosen K (a start while the worker runs is dropped by the processor).
struct EditorStandIn : juce::ChangeListener
{
    // Must be destroyed before the panel, from which the destructor removes the listener; the
    // tests therefore declare it after the panel.
    EditorStandIn (SorvaneAudioProcessor& p, ControlPanelComponent& c) : processor (p), panel (c)
    {
        panel.addChangeListener (this);
    }
    ~EditorStandIn() override { panel.removeChangeListener (this); }

    void changeListenerCallback (juce::ChangeBroadcaster*) override
    {
        // Counted before the path is looked at, so a request made without a sound is still seen by
        // the tests.
        ++messages;
        const juce::String path = processor.soundPathToFactorize();
        if (path.isNotEmpty())
            processor.startFactorization (path, panel.selectedK);
    }

    SorvaneAudioProcessor& processor;
    ControlPanelComponent& panel;
    int messages = 0;
};
} // namespace

TEST (ControlPanelComponent, LayoutTextsTooltipsAndColours)
{
    SorvaneAudioProcessor p;
    ControlPanelComponent panel (p, p.parameters);
    // The bounds below hold for this size: the waveform starts at x 5 and is 750 wide, so it ends
    // at the right edge, 755.
    panel.setSize (755, 320);

    // The cursor shares the waveform's bounds and the pulse those of the FACTORIZE button, so each
    // pair must move together. Cancel starts at 178, one pixel inside the FACTORIZE button, which
    // ends at 54 + 125 = 179.
    const struct
    {
        juce::Component* child;
        juce::Rectangle<int> bounds;
    } layout[] = {
        { &panel.outWaveform, { 5, 5, 750, 150 } },     { &panel.cursor, { 5, 5, 750, 150 } },
        { &panel.snapButton, { 10, 135, 40, 15 } },     { &panel.allButton, { 55, 135, 40, 15 } },
        { &panel.componentsLabel, { 12, 169, 100, 11 } }, { &panel.componentsBox, { 15, 183, 40, 18 } },
        { &panel.factorizeButton, { 54, 183, 125, 18 } }, { &panel.factorizePulse, { 54, 183, 125, 18 } },
        { &panel.cancelButton, { 178, 183, 18, 18 } },
    };
    for (const auto& l : layout)
    {
        EXPECT_EQ (l.child->getBounds(), l.bounds) << l.child->getName();
        // This is the component's own flag, not whether it is on the screen, so the panel needs no
        // window here.
        EXPECT_TRUE (l.child->isVisible());
        EXPECT_EQ (l.child->getParentComponent(), &panel);
    }
    // Later children lie above: the cursor over the waveform, the buttons over both.
    EXPECT_GT (panel.getIndexOfChildComponent (&panel.cursor), panel.getIndexOfChildComponent (&panel.outWaveform));
    EXPECT_GT (panel.getIndexOfChildComponent (&panel.snapButton), panel.getIndexOfChildComponent (&panel.cursor));
    EXPECT_GT (panel.getIndexOfChildComponent (&panel.allButton), panel.getIndexOfChildComponent (&panel.cursor));

    EXPECT_EQ (panel.componentsLabel.getText(), "components");
    EXPECT_EQ (panel.allButton.getButtonText(), "ALL");
    EXPECT_EQ (panel.snapButton.getButtonText(), "SNAP");
    EXPECT_EQ (panel.componentsBox.getTooltip(), "Select number of factorization components");
    EXPECT_EQ (panel.factorizeButton.getTooltip(), "Factorize main sound");
    EXPECT_EQ (panel.cancelButton.getTooltip(), "Cancel main sound factorization");
    EXPECT_EQ (panel.allButton.getTooltip(), "Select the whole range for playback");
    EXPECT_EQ (panel.snapButton.getTooltip(), "Playback selections quantize to the beats");
    EXPECT_EQ (panel.factorizePulse.colour, juce::Colour (0xff334f6b));
    // No progress has been shown yet, so there is nothing to cancel.
    EXPECT_FALSE (panel.cancelButton.isEnabled());
    EXPECT_TRUE (panel.cancelButton.drawBorder);
    EXPECT_FALSE (panel.factorizePulse.active);
    EXPECT_FALSE (panel.cancelIcon.isNull());

    // The item id is K itself, from 2 to 8, which makes seven items. The tests below rely on this
    // when they choose a K by its id.
    ASSERT_EQ (panel.componentsBox.getNumItems(), 7);
    for (int i = 0; i < 7; ++i)
    {
        EXPECT_EQ (panel.componentsBox.getItemId (i), i + 2);
        EXPECT_EQ (panel.componentsBox.getItemText (i), juce::String (i + 2));
    }
    EXPECT_EQ (panel.componentsBox.findColour (juce::ComboBox::textColourId), kTeal);
    EXPECT_EQ (panel.componentsBox.findColour (juce::ComboBox::arrowColourId), kTeal);
    EXPECT_EQ (panel.componentsBox.findColour (juce::ComboBox::backgroundColourId), kGrey06);
    // The two switches invert when they are on: teal text on grey becomes grey text on teal. The
    // casts give the list a single element type.
    for (juce::Button* b : { static_cast<juce::Button*> (&panel.allButton), static_cast<juce::Button*> (&panel.snapButton) })
    {
        EXPECT_EQ (b->findColour (juce::TextButton::textColourOnId), kGrey06);
        EXPECT_EQ (b->findColour (juce::TextButton::textColourOffId), kTeal);
        EXPECT_EQ (b->findColour (juce::TextButton::buttonColourId), kGrey06);
        EXPECT_EQ (b->findColour (juce::TextButton::buttonOnColourId), kTeal);
    }
    EXPECT_EQ (panel.allButton.cornerSize, 9.0f);
    EXPECT_EQ (panel.snapButton.cornerSize, 9.0f);

    // The frame of the factorization controls; the rest stays transparent.
    panel.outWaveform.setVisible (false);
    // The waveform was hidden so that it cannot cover the background. Row 205 lies below the
    // controls, which end at 183 + 18 = 201, but still inside their frame; (5, 160) is the frame's
    // outer corner and (300, 250) is well clear of it.
    const auto image = editortest::render (panel);
    EXPECT_TRUE (editortest::coloursMatch (pixel (image, 10, 205), juce::Colour::fromFloatRGBA (0.31f, 0.31f, 0.31f, 1.0f)));
    EXPECT_EQ (pixel (image, 5, 160).getAlpha(), 0) << "rounded corner";
    EXPECT_EQ (pixel (image, 300, 250).getAlpha(), 0);
}

TEST (ControlPanelComponent, KChoiceRecordsKAndPulsesWhenItDiffersFromTheResult)
{
    // Before any factorization: only recorded.
    {
        SorvaneAudioProcessor fresh;
        ControlPanelComponent panel (fresh, fresh.parameters);
        // The first choice of K is made from the message loop, so the box does not show 8 until
        // the loop has run.
        pump();
        EXPECT_EQ (panel.componentsBox.getSelectedId(), 8) << "8 chosen after construction, from the loop";
        // The synchronous notification runs the panel's handler before the call returns, so the
        // results can be checked without pumping.
        panel.componentsBox.setSelectedId (7, juce::sendNotificationSync);
        EXPECT_EQ (panel.selectedK, 7);
        // There is no result yet that the chosen K could differ from.
        EXPECT_FALSE (panel.factorizePulse.active);
    }

    editortest::FactorizedProcessor p (5);
    takeUp (*p);
    LumivexLookAndFeel lnf;
    ControlPanelComponent panel (*p, p->parameters);
    // The look and feel is declared before the panel and so outlives it; it is still taken off at
    // the end of the test.
    panel.setLookAndFeel (&lnf);
    panel.setSize (755, 320);
    panel.outWaveform.dropLabel.setVisible (false);
    panel.outWaveform.buildDisplayData();
    // The result has K = 5, so 7 starts the pulse and 5 stops it. Going from 2 to 8 keeps it
    // running: what counts is the comparison with the result, not the number of changes.
    const struct
    {
        int k;
        bool pulsing;
    } choices[] = { { 7, true }, { 5, false }, { 2, true }, { 8, true }, { 5, false } };
    for (const auto& c : choices)
    {
        panel.componentsBox.setSelectedId (c.k, juce::sendNotificationSync);
        EXPECT_EQ (panel.selectedK, c.k);
        EXPECT_EQ (panel.factorizePulse.active, c.pulsing) << "K " << c.k;
    }
    panel.componentsBox.setSelectedId (7, juce::sendNotificationSync);
    // The pulse fades in and out, so the snapshot waits until it is more than half opaque.
    ASSERT_TRUE (testsupport::pumpUntil ([&] { return panel.factorizePulse.alpha > 0.5f; }, 5000));
    editortest::writeSnapshot (panel, "control-panel-k-changed-pulse");
    const auto image = editortest::render (panel.factorizePulse);
    // The opacity depends on the moment of the render, so it is replaced by 255 and only the
    // colour is compared. The tolerance of 2 absorbs rounding in the half-transparent pixels.
    EXPECT_TRUE (editortest::coloursMatch (pixel (image, 60, 9).withAlpha ((juce::uint8) 255), juce::Colour (0xff334f6b), 2));
    panel.setLookAndFeel (nullptr);
}

TEST (ControlPanelComponent, FactorizeIsARequestToTheEditor)
{
    // Without a sound the editor starts nothing.
    {
        SorvaneAudioProcessor fresh;
        ControlPanelComponent panel (fresh, fresh.parameters);
        EditorStandIn editor (fresh, panel);
        // The handler is called directly and without a release: the request goes out on the press.
        panel.factorizeButton.mouseDown (editortest::mouseEvent (panel.factorizeButton, 10, 9));
        // The message has to arrive first; before that, the factorizing flag would be false
        // whatever the editor did.
        ASSERT_TRUE (testsupport::pumpUntil ([&] { return editor.messages == 1; }, 5000));
        EXPECT_FALSE (fresh.factorizing.load());
    }

    editortest::FactorizedProcessor p (2);
    takeUp (*p);
    ControlPanelComponent panel (*p, p->parameters);
    panel.setSize (755, 320);
    EditorStandIn editor (*p, panel);
    // Differs from the K = 2 of the existing result, so finding 3 components at the end proves
    // that a new factorization ran with the chosen K.
    panel.componentsBox.setSelectedId (3, juce::sendNotificationSync);

    // Presses before the message is delivered give one callback.
    for (int i = 0; i < 3; ++i)
        panel.factorizeButton.mouseDown (editortest::mouseEvent (panel.factorizeButton, 10, 9));
    // The worker is started from within the callback, so waiting for the worker only makes sense
    // once the message has been delivered.
    ASSERT_TRUE (testsupport::pumpUntil ([&] { return editor.messages > 0; }, 5000));
    ASSERT_TRUE (testsupport::waitForWorker (*p));
    // Leaves time for a second message to arrive, which would make the count below 2.
    pump (50);
    EXPECT_EQ (editor.messages, 1);
    EXPECT_EQ (p.layer().nmf.numComponents, 3) << "factorized with the chosen K";
}

TEST (ControlPanelComponent, CancelFollowsTheProgressAndRaisesTheCancelFlag)
{
    editortest::FactorizedProcessor p (2);
    ASSERT_EQ (p.layer().progress.load(), 1.0);
    ControlPanelComponent panel (*p, p->parameters);
    // The finished result had left the progress at 1; constructing the panel on an idle processor
    // sets it to 0.
    EXPECT_EQ (p.layer().progress.load(), 0.0) << "a new editor shows an empty bar";
    EXPECT_EQ (panel.factorizeButton.getProgress(), 0.0);

    // Cancel is enabled strictly between 0 and 1. 0.0001 and 0.999 probe just inside the ends, and
    // the order also makes the button go back to disabled from both sides.
    const struct
    {
        double progress;
        bool enabled;
    } cases[] = { { 0.0, false }, { 0.37, true }, { 0.999, true }, { 1.0, false }, { 0.0001, true }, { 0.0, false } };
    for (const auto& c : cases)
    {
        p.layer().progress = c.progress;
        // Called by hand in place of a timer: it carries the layer's progress to the bar and to
        // the Cancel button.
        panel.showProgress();
        EXPECT_EQ (panel.factorizeButton.getProgress(), c.progress);
        EXPECT_EQ (panel.cancelButton.isEnabled(), c.enabled) << "progress " << c.progress;
    }

    // A press on the disabled button does nothing; on the enabled one it
    // raises the flag.
    p.engine().cancelRequested = 0;
    // The last case left the progress at 0, so the button is disabled. triggerClick only posts the
    // click, hence the pump before the flag is checked.
    panel.cancelButton.triggerClick();
    pump (50);
    EXPECT_EQ (p.engine().cancelRequested.load(), 0);
    p.layer().progress = 0.37;
    panel.showProgress();
    panel.cancelButton.triggerClick();
    ASSERT_TRUE (testsupport::pumpUntil ([&] { return p.engine().cancelRequested.load() != 0; }, 5000));
    p.engine().cancelRequested = 0;
    p.layer().progress = 0.0;
}

TEST (ControlPanelComponent, ANewPanelKeepsTheProgressOfARunningFactorization)
{
    editortest::FactorizedProcessor p (2);
    // Only the flag is set, no worker runs. With it set, a new panel has to leave the progress at
    // 0.42, where the idle processor of the test above had it set to 0.
    p->factorizing = true; // the worker is busy
    p.layer().progress = 0.42;
    ControlPanelComponent panel (*p, p->parameters);
    EXPECT_EQ (p.layer().progress.load(), 0.42);
    panel.showProgress();
    EXPECT_TRUE (panel.cancelButton.isEnabled());
    // No worker will clear the flag, so the test does it before the processor is destroyed.
    p->factorizing = false;
}

TEST (ControlPanelComponent, SnapFollowsItsParameterWithTheEnginesGrid)
{
    editortest::FactorizedProcessor p (2);
    // Set before the panel exists, because its constructor already runs the snap action, which
    // reads both values.
    p.engine().beats = 16;
    p.engine().quantization = 0.5f;
    ASSERT_TRUE (parameterOn (*p, "snap")) << "on by default";
    ControlPanelComponent panel (*p, p->parameters);
    auto& wave = panel.outWaveform;
    EXPECT_TRUE (panel.snapButton.getToggleState());
    EXPECT_TRUE (wave.snapToGrid) << "the binding ran the snap action";
    EXPECT_EQ (wave.beats, 16);
    EXPECT_FLOAT_EQ (wave.beatWidthPx, 750.0f / 16.0f);
    // Half a beat per step: 750 / 16 = 46.875 pixels per beat, and 750 / 32 = 23.4375 per step,
    // two steps to the beat.
    EXPECT_FLOAT_EQ (wave.gridStepPx, 750.0f / 32.0f);
    EXPECT_EQ (wave.subdivisions, 2);

    // From the host: off, then on with a changed grid.
    setParameter (*p, "snap", false);
    pump();
    EXPECT_FALSE (panel.snapButton.getToggleState());
    EXPECT_FALSE (wave.snapToGrid);
    // Changed while snap is off, so switching it on must read the engine again: 750 / 4 = 187.5
    // pixels per beat. With a quantization of 0 the step is the whole beat and there are no
    // subdivisions.
    p.engine().beats = 4;
    p.engine().quantization = 0.0f;
    setParameter (*p, "snap", true);
    pump();
    EXPECT_TRUE (wave.snapToGrid);
    EXPECT_FLOAT_EQ (wave.beatWidthPx, 187.5f);
    EXPECT_FLOAT_EQ (wave.gridStepPx, 187.5f);
    EXPECT_EQ (wave.subdivisions, 0);

    // A press on the button writes its parameter.
    panel.snapButton.triggerClick();
    ASSERT_TRUE (testsupport::pumpUntil ([&] { return ! parameterOn (*p, "snap"); }, 5000));
    EXPECT_FALSE (wave.snapToGrid);
}

TEST (ControlPanelComponent, AllPlaysTheWholeSoundAndDropsTheSelection)
{
    for (const bool playing : { false, true })
    {
        SCOPED_TRACE (playing ? "playing" : "stopped");
        editortest::FactorizedProcessor p (2);
        takeUp (*p);
        const int S = p.layer().numSamples;
        // A range and a selection that differ from the whole sound, set before the panel is built,
        // so that it takes the selection over and any reset shows.
        p->playStart = 1000;
        p->playEnd = 2000;
        p->hasSelection = true;
        p->selectionDown = 40;
        p->selectionDrag = 90;

        // Opening a panel while "all" is on does not reset the range.
        setParameter (*p, "all", true);
        // The button takes its state from the parameter without running the action, so the range
        // of 1000 to 2000 survives.
        ControlPanelComponent panel (*p, p->parameters);
        EXPECT_TRUE (panel.allButton.getToggleState());
        EXPECT_EQ (p->playStart.load(), 1000);
        EXPECT_EQ (p->playEnd.load(), 2000);
        EXPECT_TRUE (panel.outWaveform.hasSelection);

        if (playing)
            testsupport::markPlaying (*p);
        // A host change of the parameter clicks the button; so does a press,
        // which flips "all" back again.
        setParameter (*p, "all", false);
        pump();
        if (playing)
        {
            // While playing, the new range is handed over as a request that changes only the
            // range. No audio block runs here to carry it out, so playEnd still holds 2000 and the
            // request itself is checked.
            const JumpRequest r = p->lastJumpRequest();
            EXPECT_EQ (r.when, JumpRequest::When::rangeOnly);
            EXPECT_TRUE (r.withRange);
            EXPECT_EQ (r.rangeStart, 0);
            EXPECT_EQ (r.rangeEnd, S);
            EXPECT_EQ (p->playEnd.load(), 2000) << "at the end of the current block";
        }
        else
        {
            // When stopped, there is no block to wait for and the range is written at once.
            EXPECT_EQ (p->playStart.load(), 0);
            EXPECT_EQ (p->playEnd.load(), S);
        }
        EXPECT_FALSE (panel.outWaveform.hasSelection);
        EXPECT_FALSE (p->hasSelection.load());
        // Only the flag drops the selection; the stored drag positions keep their values.
        EXPECT_EQ (p->selectionDown.load(), 40);
        EXPECT_EQ (p->selectionDrag.load(), 90);

        // Both playing flags are cleared so that the click takes the direct route in either pass.
        // playEnd goes back to 2000 because after the stopped pass it already equals S, and the
        // wait below would succeed without a click.
        p->isPlaying = false;
        p->engine->isPlaying = 0;
        p->playEnd = 2000;
        panel.allButton.triggerClick();
        ASSERT_TRUE (testsupport::pumpUntil ([&] { return p->playEnd.load() == S; }, 5000));
        EXPECT_TRUE (parameterOn (*p, "all")) << "the parameter alternates with each click";
    }
}

// Snapshots for a person: a real result with K = 2 and 8, the grid on, a
// selection and the playing cursor; a file dragged over the area.
TEST (ControlPanelComponent, SnapshotsWithARealResult)
{
    for (const int K : { 2, 8 })
    {
        editortest::FactorizedProcessor p (K, 2.0, 2);
        takeUp (*p);
        LumivexLookAndFeel lnf;
        ControlPanelComponent panel (*p, p->parameters);
        panel.setLookAndFeel (&lnf);
        panel.setSize (755, 320);
        panel.setVisible (true); // the bar's own timer runs while it is visible
        // The same K as the result, so the pulse stays out of the picture.
        panel.componentsBox.setSelectedId (K, juce::sendNotificationSync);
        auto& wave = panel.outWaveform;
        wave.dropLabel.setVisible (false);
        wave.buildDisplayData();
        wave.setBeats (p.engine().beats.load());
        wave.setQuantization (0.25f);
        ASSERT_TRUE (wave.snapToGrid);
        wave.mouseDown (editortest::mouseEvent (wave, 200.0f, 75.0f));
        // The drag and release events also carry the point where the press began, 200, and are
        // marked as moved; together the three calls select from 200 to 430.
        wave.mouseDrag (editortest::mouseEvent (wave, 430.0f, 75.0f, { 200.0f, 75.0f }, 1, true));
        wave.mouseUp (editortest::mouseEvent (wave, 430.0f, 75.0f, { 200.0f, 75.0f }, 1, true));
        ASSERT_TRUE (wave.hasSelection);
        // One third of the way into the selection, so the cursor is drawn inside it and away from
        // the buttons at the left.
        p->playPosition = p->playStart.load() + (p->playEnd.load() - p->playStart.load()) / 3;
        p.layer().progress = 0.6;
        panel.showProgress();
        // The bar moves to its value on its own timer: the filled part is teal.
        ASSERT_TRUE (testsupport::pumpUntil (
            [&] { return editortest::coloursMatch (pixel (editortest::render (panel), 110, 185), kTeal, 8); }, 5000));

        const auto image = editortest::writeSnapshot (panel, "control-panel-k" + juce::String (K) + "-snap-selection-cursor");
        // The cursor: a white line 2 pixels wide at its x, from top to bottom.
        const int x = 5 + (int) ((double) p->playPosition.load() / p.layer().numSamples * 750.0);
        // One row near the top and one near the bottom of the area, which runs from y 5 to 155.
        for (const int y : { 8, 150 })
        {
            int whitest = 0;
            // Rounding may put the line a pixel to either side of x, so the brightest of three
            // neighbouring pixels is taken.
            for (int dx = -1; dx <= 1; ++dx)
                whitest = std::max (whitest, (int) (pixel (image, x + dx, y).getBrightness() * 255.0f));
            EXPECT_GE (whitest, 250) << "cursor at x " << x << ", y " << y;
        }

        // The drag look does not depend on K, so one snapshot is enough.
        if (K == 8)
        {
            wave.fileDragEnter ({ "/x/loop.wav" }, 10, 10);
            editortest::writeSnapshot (panel, "control-panel-drag-over");
            wave.fileDragExit ({ "/x/loop.wav" });
        }
        p.layer().progress = 0.0;
        // Taken off before lnf goes out of scope at the end of the pass.
        panel.setLookAndFeel (nullptr);
    }
}
