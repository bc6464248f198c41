// What plays is what the window shows: the whole editor on a processor with
// a real decomposition, its timer running, and an audio thread delivering
// blocks at the pace of the sample rate, so that jumps armed for a grid line
// really fire. Each case is a sequence a user can click that once let the
// loop range or the read position part from what the waveform draws.
#include "playing_editor.h"

#include <gtest/gtest.h>

using editortest::kGridNone;
using editortest::kGridQuarter;
using editortest::RealTimeAudio;
using Window = editortest::PlayingEditor;

namespace
{
// The time the audio thread needs to reach any grid line of a 2-second
// sound of 4 beats (one beat is 0.5 s), in blocks of 512 at 44.1 kHz.
constexpr int kBlocksPastABeat = 60;
} // namespace

// Playing with snapping on: a selection is dragged, and rewind is pressed
// before the grid line at which the selection would have become the loop
// range. Rewinding moves the read position, never the range: the selection
// drawn is the range that loops, with either way of rewinding (at the next
// grid line, or at once without a grid).
TEST (RangeThatPlays, RewindKeepsTheSelectionThatWaitsForItsGridLine)
{
    for (const int grid : { kGridQuarter, kGridNone })
    {
        SCOPED_TRACE (grid == kGridNone ? "grid none" : "quarter beats");
        Window win (2, 2.0);
        win.setGrid (grid);
        RealTimeAudio audio (*win.p);
        win.play();
        win.waitEarlyInStep (win.wave().samplesPerGridStep());

        win.drag (300.0f, 520.0f);
        win.press (win.editor.transportPanel.rewindButton);
        const int lo = win.gridSample (win.wave().selectionDown);
        const int hi = win.gridSample (win.wave().mouseUpX);
        ASSERT_LT (lo, hi);

        ASSERT_TRUE (audio.waitBlocks (kBlocksPastABeat));
        EXPECT_TRUE (win.wave().hasSelection);
        EXPECT_EQ (win.p->playStart.load(), lo);
        EXPECT_EQ (win.p->playEnd.load(), hi);
        const auto state = win.saved();
        EXPECT_EQ ((int) state.getProperty ("start_s"), lo);
        EXPECT_EQ ((int) state.getProperty ("end_s"), hi);
        EXPECT_TRUE ((bool) state.getProperty ("is_sel"));
        EXPECT_LE (win.p->playPosition.load(), hi);
    }
}

// A click on the grid arms a jump for the next grid line; the grid is then
// set to none and rewind pressed, which jumps at once. One press is one
// jump: the jump armed before it is gone.
TEST (RangeThatPlays, AJumpAtOnceDisarmsTheJumpArmedBeforeIt)
{
    Window win (2, 2.0);
    win.setGrid (kGridQuarter);
    RealTimeAudio audio (*win.p);
    win.play();
    win.waitEarlyInStep (win.wave().samplesPerGridStep());

    const int from = audio.blocks();
    win.click (600.0f);
    win.setGrid (kGridNone);
    win.press (win.editor.transportPanel.rewindButton);

    ASSERT_TRUE (audio.waitBlocks (kBlocksPastABeat));
    const auto jumps = audio.jumpsSince (from);
    ASSERT_EQ (jumps.size(), 1u);
    EXPECT_EQ (jumps[0].after, 0) << "from " << jumps[0].before;
}

// A selection dragged while a factorization runs: the waveform still shows
// the sound that is being replaced. The gesture does nothing, so once the
// new result is taken up, nothing is drawn and the whole new sound loops.
TEST (RangeThatPlays, ASelectionDraggedDuringAFactorizationLeavesNoHiddenRange)
{
    Window win (2, 4.0);
    RealTimeAudio audio (*win.p);
    win.play();
    ASSERT_TRUE (audio.waitBlocks (10));

    win.editor.controlPanel.componentsBox.setSelectedId (3, juce::sendNotificationSync);
    win.editor.startFactorization (true);
    ASSERT_TRUE (testsupport::pumpUntil (
        [&] { return win.p->workerStage.load() == SorvaneAudioProcessor::WorkerStage::factorizing; }, 60000));
    win.drag (150.0f, 400.0f);

    auto& wave = win.wave();
    ASSERT_TRUE (testsupport::pumpUntil (
        [&] {
            return ! win.p->factorizing.load() && win.p->engine->resultReady.load() == 0 && wave.numShown == 3;
        },
        60000));
    const int S = win.length();
    EXPECT_FALSE (wave.hasSelection);
    EXPECT_EQ (win.p->playStart.load(), 0);
    EXPECT_EQ (win.p->playEnd.load(), S);
    const auto state = win.saved();
    EXPECT_FALSE ((bool) state.getProperty ("is_sel"));
    EXPECT_EQ ((int) state.getProperty ("start_s"), 0);
    EXPECT_EQ ((int) state.getProperty ("end_s"), S);
}

// A project restored while no window is open is finished by the processor:
// range and read position are in place before anything plays. Playback is
// started; a window opened then shows the restore and moves nothing (it
// may stop playback, as it does after every restore outside host mode, but
// never sends the read position back a second time).
TEST (RangeThatPlays, ARestoreIsFinishedOnceAndAWindowOpenedLaterMovesNothing)
{
    juce::MemoryBlock saved;
    editortest::FactorizedProcessor source (2, 2.0);
    source->setPlayRange (4468, 59976);
    source->hasSelection.store (true);
    source->selectionDown.store (38);
    source->selectionDrag.store (510);
    source->getStateInformation (saved);

    SorvaneAudioProcessor p;
    p.prepareToPlay (44100.0, 512);
    p.setStateInformation (saved.getData(), (int) saved.getSize());
    ASSERT_TRUE (testsupport::pumpUntil ([&] { return p.stateRestored.load(); }, 60000));
    EXPECT_EQ (p.playStart.load(), 4468);
    EXPECT_EQ (p.playEnd.load(), 59976);
    EXPECT_EQ (p.playPosition.load(), 4468);

    RealTimeAudio audio (p);
    p.setPlaying (true);
    ASSERT_TRUE (audio.waitBlocks (10));

    const int from = audio.blocks();
    {
        SorvaneAudioProcessorEditor editor (p, p.parameters);
        ASSERT_TRUE (testsupport::pumpUntil ([&] { return ! p.loadingState.load(); }));
        ASSERT_TRUE (audio.waitBlocks (20));
        EXPECT_TRUE (editor.controlPanel.outWaveform.hasSelection);
        EXPECT_EQ (editor.controlPanel.outWaveform.selectionDown, 38);
        EXPECT_EQ (editor.controlPanel.outWaveform.selectionDrag, 510);
    }
    const auto jumps = audio.jumpsSince (from);
    EXPECT_TRUE (jumps.empty()) << "from " << jumps[0].before << " to " << jumps[0].after;
    EXPECT_EQ (p.playStart.load(), 4468);
    EXPECT_EQ (p.playEnd.load(), 59976);
    audio.stop();
    p.releaseResources();
}
