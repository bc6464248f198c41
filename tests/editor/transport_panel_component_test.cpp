// The transport panel on a processor with a real decomposition: play in
// direct and host mode, rewind, loop, host, the beats box with halve and
// double, and bindings that act on nothing while the panel is being built.
#include "TransportPanelComponent.h"

#include "LumivexLookAndFeel.h"
#include "factorized_processor.h"
#include "snapshots.h"

#include "remix.h"

#include <gtest/gtest.h>

using editortest::pixel;

namespace
{
const juce::Colour kTeal (0xff14b2a0);
const juce::Colour kBlack (0xff000000);

// Runs the message loop for a fixed time, so that posted messages are delivered before the checks.
// Unlike pumpUntil it waits for no condition, which suits checks that nothing happened.
void pump (int ms = 20)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (ms);
}

// Sets a switch as a host would, in the normalised range 0 .. 1, so that listeners such as the
// panel's bindings are told. The id must be one that the processor declares.
void setParameter (SorvaneAudioProcessor& p, const char* id, bool on)
{
    p.parameters.getParameter (id)->setValueNotifyingHost (on ? 1.0f : 0.0f);
}

// A press as the user makes it: the button flips its state and acts, from
// the message loop.
void press (juce::Button& button)
{
    // triggerClick only posts the click, so the old state is kept and the loop pumped until the
    // toggle differs. This works only for buttons that toggle on a click. A timeout fails the test
    // but returns from this helper alone; the calling test goes on.
    const bool before = button.getToggleState();
    button.triggerClick();
    ASSERT_TRUE (testsupport::pumpUntil ([&] { return button.getToggleState() != before; }, 5000));
}

// A processor holding a result that the editor has taken up, stopped at the
// start, with a panel of the editor's size on it.
struct Transport
{
    explicit Transport (int K = 2, double seconds = 1.0) : p (K, seconds, 2)
    {
        // Clearing resultReady marks the result as taken up. The matrix reset and the remix
        // follow, and the panel is built last, so it meets the processor in its prepared state.
        p->engine->resultReady = 0;
        layer_reset_matrix (&p.layer());
        p->remixIfIdle();
        panel = std::make_unique<TransportPanelComponent> (*p, p->parameters);
        panel->setSize (210, 50);
    }

    // Members are destroyed in reverse order, so the panel goes before the processor whose
    // parameters it is bound to.
    editortest::FactorizedProcessor p;
    std::unique_ptr<TransportPanelComponent> panel;
};
} // namespace

TEST (TransportPanelComponent, LayoutTextsTooltipsAndColours)
{
    // A bare processor is enough here: the layout, texts and colours are checked without any
    // result.
    SorvaneAudioProcessor p;
    LumivexLookAndFeel lnf;
    TransportPanelComponent panel (p, p.parameters);
    panel.setLookAndFeel (&lnf);
    panel.setSize (210, 50);

    // Bounds are x, y, width and height inside the 210 x 50 panel. The host button lies below
    // rewind and loop and ends level with loop: 41 + 59 = 60 + 40 = 100.
    const struct
    {
        juce::Component* child;
        juce::Rectangle<int> bounds;
        const char* tooltip;
    } children[] = {
        { &panel.playButton, { 5, 10, 30, 30 }, "Play/stop Lumivex's output" },
        { &panel.rewindButton, { 41, 10, 14, 14 }, "Rewind playback" },
        { &panel.loopButton, { 60, 10, 40, 13 }, "Loop playback" },
        { &panel.hostButton, { 41, 27, 59, 13 }, "Enter host mode: Lumivex's playback will be in sync with the DAW host" },
        { &panel.halveButton, { 108, 16, 18, 18 }, "Halves the number of beats (will play at double speed in host mode)" },
        { &panel.doubleButton, { 128, 16, 18, 18 }, "Doubles the number of beats (will play at half speed in host mode)" },
        { &panel.beatsLabel, { 156, 10, 45, 10 }, "" },
        { &panel.beatsBox, { 156, 25, 45, 14 }, "Number of beats in the main sound (click to edit)" },
    };
    for (const auto& c : children)
    {
        EXPECT_EQ (c.child->getBounds(), c.bounds) << c.tooltip;
        EXPECT_TRUE (c.child->isVisible());
        EXPECT_EQ (c.child->getParentComponent(), &panel);
        if (auto* tip = dynamic_cast<juce::SettableTooltipClient*> (c.child))
            EXPECT_EQ (tip->getTooltip(), juce::String (c.tooltip));
    }
    EXPECT_EQ (panel.playPulse.getBounds(), panel.playButton.getBounds());
    EXPECT_EQ (panel.playPulse.getParentComponent(), nullptr) << "a child only while it pulses";
    EXPECT_EQ (panel.playPulse.colour, kTeal);

    // The exact UTF-8 bytes of the two signs.
    EXPECT_STREQ (panel.halveButton.getButtonText().toRawUTF8(), "\xc3\xb7" "2");
    // The literal is split because a hex escape takes in every hex digit that follows: unsplit,
    // the 2 would become part of the escape instead of the text.
    EXPECT_STREQ (panel.doubleButton.getButtonText().toRawUTF8(), "\xc3\x97" "2");
    EXPECT_EQ (panel.loopButton.getButtonText(), "loop");
    EXPECT_EQ (panel.hostButton.getButtonText(), "host");
    EXPECT_EQ (panel.beatsLabel.getText(), "beats");
    EXPECT_EQ (panel.beatsBox.getText(), "8");
    EXPECT_EQ (panel.beatsBox.minValue, 1.0f);
    EXPECT_EQ (panel.beatsBox.maxValue, 256.0f);
    EXPECT_EQ (panel.beatsBox.defaultValue, 8.0f);
    EXPECT_TRUE (panel.beatsBox.isEditableOnSingleClick());
    EXPECT_FALSE (panel.beatsBox.isEditableOnDoubleClick());

    for (auto* b : { &panel.loopButton, &panel.hostButton })
    {
        EXPECT_EQ (b->findColour (juce::TextButton::buttonColourId), kBlack);
        EXPECT_EQ (b->findColour (juce::TextButton::buttonOnColourId), kTeal);
        EXPECT_EQ (b->findColour (juce::TextButton::textColourOffId), kTeal);
        EXPECT_EQ (b->findColour (juce::TextButton::textColourOnId), kBlack);
    }
    // These two flip their toggle state with each press as well, but their text is teal in both
    // states, so the text colour does not give the state away.
    for (auto* b : { &panel.halveButton, &panel.doubleButton })
    {
        EXPECT_EQ (b->findColour (juce::TextButton::buttonColourId), kBlack);
        EXPECT_EQ (b->findColour (juce::TextButton::textColourOnId), kTeal);
        EXPECT_EQ (b->findColour (juce::TextButton::textColourOffId), kTeal);
        EXPECT_EQ (b->cornerSize, 6.0f);
        EXPECT_EQ (b->textOffsetY, 1);
    }
    EXPECT_TRUE (panel.loopButton.getToggleState());
    EXPECT_FALSE (panel.hostButton.getToggleState());
    EXPECT_TRUE (panel.hostButton.isEnabled()) << "a plug-in has a host to follow";
    EXPECT_EQ (panel.playButton.image.getWidth(), panel.playImage.getWidth());
    EXPECT_FALSE (panel.playImage.isNull());
    EXPECT_FALSE (panel.stopImage.isNull());
    EXPECT_FALSE (panel.rewindImage.isNull());

    // The shared frame: grey 0.31 with rounded corners.
    const auto image = editortest::writeSnapshot (panel, "transport-panel-stopped");
    // x = 104 lies in the gap between the host button's right edge (100) and the halve button
    // (108), and y = 3 is above every child, so only the panel's own frame is sampled. The corner
    // pixel at 0, 0 falls outside the rounding and stays clear.
    EXPECT_TRUE (editortest::coloursMatch (pixel (image, 104, 3), juce::Colour::fromFloatRGBA (0.31f, 0.31f, 0.31f, 1.0f)));
    EXPECT_EQ (pixel (image, 0, 0).getAlpha(), 0);
    panel.setLookAndFeel (nullptr);
}

TEST (TransportPanelComponent, PlayOutsideHostModeStartsAndStops)
{
    Transport t;
    auto& panel = *t.panel;
    auto& p = *t.p;
    // Copies of a juce::Image share their pixel data, so equal pointers prove that the button
    // shows this very picture, not merely one that looks alike.
    EXPECT_TRUE (panel.playButton.image.getPixelData() == panel.playImage.getPixelData());

    press (panel.playButton);
    EXPECT_TRUE (p.isPlaying.load());
    EXPECT_TRUE (p.fadeInRequested.load());
    EXPECT_TRUE (panel.playButton.image.getPixelData() == panel.stopImage.getPixelData()) << "the stop picture";
    EXPECT_TRUE (p.parameters.getRawParameterValue ("play")->load() > 0.5f);

    press (panel.playButton);
    // The second press only leaves a request for the audio side. The test runs no audio block
    // itself, so the flag is still set when it is read here.
    EXPECT_TRUE (p.stopRequested.load()) << "stops with a fade-out";
    EXPECT_TRUE (panel.playButton.image.getPixelData() == panel.playImage.getPixelData());
    EXPECT_FALSE (panel.playPulse.active);
}

TEST (TransportPanelComponent, PlayBeforeAnyResultDoesNothing)
{
    SorvaneAudioProcessor p;
    TransportPanelComponent panel (p, p.parameters);
    // The helper still requires the toggle to flip, so the toggle alone does not tell whether
    // sound plays; the picture, which stays on play, does.
    press (panel.playButton);
    EXPECT_FALSE (p.isPlaying.load());
    EXPECT_FALSE (p.startOnNextBar.load());
    EXPECT_TRUE (panel.playButton.image.getPixelData() == panel.playImage.getPixelData());
}

TEST (TransportPanelComponent, PlayInHostModeArmsTheNextBarAndPulses)
{
    Transport t;
    auto& panel = *t.panel;
    auto& p = *t.p;
    // Playback is stopped, so host mode is on as soon as the press is handled, and the play press
    // below already meets it.
    press (panel.hostButton);
    ASSERT_TRUE (p.hostSync.load());

    press (panel.playButton);
    EXPECT_FALSE (p.isPlaying.load()) << "waits for the next bar";
    EXPECT_TRUE (p.startOnNextBar.load());
    EXPECT_TRUE (panel.playPulse.active);
    EXPECT_EQ (panel.playPulse.getParentComponent(), &panel);
    EXPECT_EQ (panel.getIndexOfChildComponent (&panel.playPulse), panel.getNumChildComponents() - 1) << "on top";
    // Waiting for an alpha above 0.5 makes sure that the pulse can be seen in the snapshot.
    ASSERT_TRUE (testsupport::pumpUntil ([&] { return panel.playPulse.alpha > 0.5f; }, 5000));
    editortest::writeSnapshot (panel, "transport-panel-waiting-for-the-bar");

    // A second press before the bar takes the start back.
    press (panel.playButton);
    EXPECT_FALSE (p.startOnNextBar.load());
    EXPECT_FALSE (panel.playPulse.active);
    EXPECT_EQ (panel.playPulse.getParentComponent(), nullptr);

    // While playing, a press arms a stop at the next bar.
    testsupport::markPlaying (p);
    // The toggle flips the same way as on the first press, yet this time a stop is armed: what a
    // press does depends on whether playback runs, not on the toggle.
    press (panel.playButton);
    EXPECT_TRUE (p.stopOnNextBar.load());
    EXPECT_TRUE (panel.playPulse.active);
    panel.stopPulse();
    // Playback is recorded both in the processor and in its engine, so both flags are cleared
    // before the Transport is destroyed.
    p.isPlaying = false;
    p.engine->isPlaying = 0;
}

// S = 44100 (1 s, 4 beats by default), quarter beats: a grid step of
// 2756.25 samples. Rewinding moves the read position, never the range: a
// selection made while playing that waits for its jump (the range 5000 ..
// 9000 here) goes with the rewind, which replaces that jump.
TEST (TransportPanelComponent, RewindGoesToTheStartOfTheSound)
{
    // One rewind press with the state before it and the result wanted after it. A q of 0 means no
    // grid, and wantAt is compared only when wantWhen is atSample, so -1 stands for no sample.
    struct Case
    {
        const char* name;
        bool playing;
        float q;
        int position, rangeStart, rangeEnd;
        bool selectionWaiting;
        int wantPosition;
        JumpRequest::When wantWhen;
        int wantAt;
    };
    using When = JumpRequest::When;
    // From 30000 the next quarter line is number 11, as 30000 / 2756.25 is about 10.9: 11 x
    // 2756.25 = 30318.75, cut to 30318. With a range that ends at 30100 that line is never
    // reached, so the jump is wanted at 30100 instead.
    const Case cases[] = {
        { "stopped: at once, before the loop range", false, 0.25f, 30000, 20000, 40000, false, 0, When::now, -1 },
        { "playing without a grid: at the end of the block", true, 0.0f, 30000, 0, 44100, false, 30000, When::now, -1 },
        { "playing on quarter beats: at the next quarter line", true, 0.25f, 30000, 0, 44100, false, 30000,
          When::atSample, 30318 },
        { "never beyond the end of the range that plays", true, 0.25f, 30000, 0, 30100, false, 30000, When::atSample,
          30100 },
        { "without a grid, a waiting selection goes with it", true, 0.0f, 30000, 0, 44100, true, 30000, When::now, -1 },
        { "on the grid, a waiting selection goes with it", true, 0.25f, 30000, 0, 44100, true, 30000,
          When::atSample, 30318 },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE (c.name);
        Transport t;
        auto& p = *t.p;
        ASSERT_EQ (p.engine->beats.load(), 4);
        p.engine->quantization = c.q;
        p.playPosition = c.position;
        // The case's own range is set while playback is still stopped, so it is the one in force
        // when playing is marked; the selection below is made afterwards and has to wait.
        p.setPlayRange (c.rangeStart, c.rangeEnd);
        if (c.playing)
            testsupport::markPlaying (p);
        if (c.selectionWaiting)
        {
            // Leaves a jump pending that carries the range 5000 .. 9000. playStart must still read
            // 0 after the press, because that range takes effect only with a jump.
            p.setPlayRange (5000, 9000);
            p.requestJumpAt (40000, 5000, true);
        }
        press (t.panel->rewindButton);
        // While playing, the press must leave the position at 30000 and only ask for the jump;
        // when stopped it writes 0 directly, even though the loop range starts at 20000.
        EXPECT_EQ (p.playPosition.load(), c.wantPosition);
        EXPECT_EQ (p.playStart.load(), c.rangeStart) << "the range stays";
        if (c.playing)
        {
            const JumpRequest r = p.lastJumpRequest();
            EXPECT_EQ (r.destination, 0);
            EXPECT_EQ (r.when, c.wantWhen);
            if (c.wantWhen == When::atSample)
                EXPECT_EQ (r.at, c.wantAt);
            // The rewind replaces the pending request, so the new one has to carry the waiting
            // range along, or the selection would be lost with the old jump.
            EXPECT_EQ (r.withRange, c.selectionWaiting);
            if (c.selectionWaiting)
            {
                EXPECT_EQ (r.rangeStart, 5000);
                EXPECT_EQ (r.rangeEnd, 9000);
            }
        }
        else
        {
            // A serial of 0 means that no jump was ever requested; this holds only because each
            // case builds a new Transport.
            EXPECT_EQ (p.lastJumpRequest().serial, 0u) << "nothing for the audio thread";
        }
        p.isPlaying = false;
        p.engine->isPlaying = 0;
    }

    // Without a loaded sound the position simply becomes 0.
    SorvaneAudioProcessor empty;
    empty.playPosition = 77;
    TransportPanelComponent panel (empty, empty.parameters);
    press (panel.rewindButton);
    EXPECT_EQ (empty.playPosition.load(), 0);
}

TEST (TransportPanelComponent, LoopAndHostSwitchTheirModes)
{
    Transport t;
    auto& p = *t.p;
    auto& panel = *t.panel;
    press (panel.loopButton);
    EXPECT_FALSE (p.looping.load());
    press (panel.loopButton);
    EXPECT_TRUE (p.looping.load());

    // Host switched while playing outside host mode: playback stops at the
    // end of the next block, and host sync is on afterwards.
    testsupport::markPlaying (p);
    press (panel.hostButton);
    // Host sync does not change under running playback: the press asks for a stop and stores the
    // wanted value as pending. hostSync therefore still reads false until that change is carried
    // out.
    EXPECT_TRUE (p.stopRequested.load());
    EXPECT_TRUE (p.pendingHostSyncChange.load());
    EXPECT_TRUE (p.pendingHostSyncValue.load());
    EXPECT_FALSE (p.hostSync.load());
    p.isPlaying = false;
    p.engine->isPlaying = 0;

    // Stopped: at once.
    press (panel.hostButton);
    // This press turns the toggle off again, so false is the value wanted; the earlier press had
    // left only a pending change.
    EXPECT_FALSE (p.hostSync.load());
    EXPECT_TRUE (p.bypassStretch.load());
}

TEST (TransportPanelComponent, BeatsBoxHalveAndDouble)
{
    Transport t;
    auto& p = *t.p;
    auto& panel = *t.panel;
    ASSERT_EQ (panel.beatsBox.getText(), "8");
    // The box shows its default of 8 while the engine keeps 4: building the panel must not push
    // the box's value into the engine.
    EXPECT_EQ (p.engine->beats.load(), 4) << "a new panel changes nothing";

    // Both flags stay set once raised, so they are cleared before each step; otherwise a check
    // could pass on the notice of an earlier step.
    const auto clearNotices = [&] {
        p.mixChanged = false;
        p.gridChanged = false;
    };
    clearNotices();
    panel.beatsBox.setValue (3.0f, juce::sendNotificationAsync); // as the editor does after a result
    // The loop is not pumped in between, so the beats must reach the engine before setValue
    // returns, even with an asynchronous notification asked for.
    EXPECT_EQ (p.engine->beats.load(), 3);
    EXPECT_TRUE (p.mixChanged.load() && p.gridChanged.load());

    // The steps build on each other, starting from 3. Doubling works on the box's 1.5 and gives 3;
    // working on the engine's truncated 1 would give 2.
    const struct
    {
        juce::Button* button;
        const char* text;
        int beats;
    } steps[] = {
        { &panel.halveButton, "1.5", 1 }, // the box shows 1.5, the beats are truncated
        { &panel.doubleButton, "3", 3 },
        { &panel.doubleButton, "6", 6 },
        { &panel.halveButton, "3", 3 },
    };
    for (const auto& s : steps)
    {
        clearNotices();
        press (*s.button);
        EXPECT_EQ (panel.beatsBox.getText(), s.text);
        EXPECT_EQ (p.engine->beats.load(), s.beats);
        EXPECT_TRUE (p.mixChanged.load() && p.gridChanged.load());
    }

    // At the limits nothing changes and nothing runs.
    for (const auto& limit : { std::make_pair (256.0f, &panel.doubleButton), std::make_pair (1.0f, &panel.halveButton) })
    {
        panel.beatsBox.setValue (limit.first, juce::sendNotification);
        // Cleared after setValue, which may raise the notices itself, so that the check below sees
        // the press alone. Doubling 256 or halving 1 would leave the range.
        clearNotices();
        const auto before = panel.beatsBox.getText();
        press (*limit.second);
        EXPECT_EQ (panel.beatsBox.getText(), before);
        EXPECT_EQ (p.engine->beats.load(), (int) limit.first);
        EXPECT_FALSE (p.mixChanged.load() || p.gridChanged.load());
    }

    // A value outside 1 .. 256 is held at the limit.
    panel.beatsBox.setValue (1000.0f, juce::sendNotification);
    EXPECT_EQ (p.engine->beats.load(), 256);
    panel.beatsBox.setValue (0.2f, juce::sendNotification);
    // Without the lower limit, 0.2 would be truncated to 0 beats.
    EXPECT_EQ (p.engine->beats.load(), 1);
}

// Opening an editor never starts playback, rewinds, switches host sync or
// changes the beats, whatever the parameters hold; "loop" off switches
// looping off.
TEST (TransportPanelComponent, BindingsActOnNothingWhileThePanelIsBuilt)
{
    Transport t;
    auto& p = *t.p;
    // The first panel has to go before the parameters change, since its bound buttons would answer
    // the changes and act on the processor.
    t.panel.reset();
    for (const char* id : { "play", "rewind", "host", "stretchDouble", "stretchHalf" })
        setParameter (p, id, true);
    setParameter (p, "loop", false);
    // Values that an unwanted action would disturb: a rewind would turn 1234 into 0, and the box's
    // 8 or a halve or double would replace the 4 beats.
    p.playPosition = 1234;
    p.engine->beats = 4;
    p.mixChanged = false;

    TransportPanelComponent panel (p, p.parameters);
    // Gives clicks posted during construction the time to arrive; without this the checks could
    // pass before an unwanted action had run.
    pump();
    // The buttons take up the parameters' state, while the processor's own flags below must stay
    // as they were.
    EXPECT_TRUE (panel.playButton.getToggleState());
    EXPECT_TRUE (panel.hostButton.getToggleState());
    EXPECT_FALSE (p.isPlaying.load());
    EXPECT_FALSE (p.startOnNextBar.load());
    EXPECT_FALSE (p.hostSync.load());
    EXPECT_EQ (p.playPosition.load(), 1234);
    EXPECT_EQ (p.engine->beats.load(), 4);
    EXPECT_FALSE (p.mixChanged.load());
    EXPECT_EQ (panel.beatsBox.getText(), "8");
    EXPECT_FALSE (panel.loopButton.getToggleState());
    EXPECT_FALSE (p.looping.load());

    // Once built, a host change of a parameter clicks its button and acts.
    setParameter (p, "host", false);
    pump();
    EXPECT_FALSE (panel.hostButton.getToggleState());
    EXPECT_FALSE (p.hostSync.load());
    // play already holds true from above, so it is switched off first; otherwise setting it to
    // true would be no change for the button to follow.
    setParameter (p, "play", false);
    setParameter (p, "play", true);
    pump();
    EXPECT_TRUE (p.isPlaying.load());
    p.isPlaying = false;
    p.engine->isPlaying = 0;
}

TEST (TransportPanelComponent, SnapshotWhilePlaying)
{
    Transport t;
    LumivexLookAndFeel lnf;
    t.panel->setLookAndFeel (&lnf);
    press (t.panel->playButton);
    // Playback is running, so the host button shows its new state while the mode itself still
    // waits. No pixel is checked here; the presses must take effect and the picture is for
    // viewing.
    press (t.panel->hostButton); // a change that waits for the stop
    editortest::writeSnapshot (*t.panel, "transport-panel-playing");
    // lnf is declared after t and so is destroyed before the panel, which must let go of it first.
    t.panel->setLookAndFeel (nullptr);
    t.p->isPlaying = false;
    t.p->engine->isPlaying = 0;
}
