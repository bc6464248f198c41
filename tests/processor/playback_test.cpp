// Direct-mode playback: fades, swaps, wraps, jumps, stops, dry/wet, volume,
// meters and the blocks the callback must survive.
#include "playback_fixture.h"

#include <cmath>

using Playback = PlaybackFixture;

// A ramp applies its gain before adding the step, so a span of four gives 0, 1/4, 1/2, 3/4 on the
// way in and 1, 3/4, 1/2, 1/4 on the way out. The end gain itself first appears in the following
// block. Quarter steps are exact in binary, which allows comparison without a tolerance.
TEST_F (Playback, RampsStopShortOfTheirEndGain)
{
    prepare (48000.0, 4);
    loadSound (64, 2, ones);

    p->setPlaying (true);
    auto in = run (4);
    expectSamples (in, 0, { 0.0f, 0.25f, 0.5f, 0.75f });
    expectSamples (in, 1, { 0.0f, 0.25f, 0.5f, 0.75f });
    EXPECT_FALSE (p->fadeInRequested.load());

    expectSamples (run (4), 0, { 1.0f, 1.0f, 1.0f, 1.0f });

    // Cleared first so that the flag checked below can only have been raised by the stop.
    p->transportChanged = false;
    p->setPlaying (false);
    expectSamples (run (4), 0, { 1.0f, 0.75f, 0.5f, 0.25f });
    EXPECT_FALSE (p->isPlaying.load());
    EXPECT_EQ (p->engine->isPlaying.load(), 0);
    EXPECT_TRUE (p->transportChanged.load());
    EXPECT_FALSE (p->stopRequested.load());
    // The fade-out block still reads the mix and advances: three blocks of four samples make 12.
    EXPECT_EQ (p->playPosition.load(), 12);

    expectSamples (run (4), 0, { 0.0f, 0.0f, 0.0f, 0.0f });
}

TEST_F (Playback, StoppedOutputIsSilentAndMetersReadFloor)
{
    prepare();
    loadSound (64);
    auto b = run (16);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 16; ++i)
            EXPECT_EQ (b.getSample (ch, i), 0.0f);
    EXPECT_EQ (p->levelLeftDb.load(), -100.0f);
    EXPECT_EQ (p->levelRightDb.load(), -100.0f);
    EXPECT_EQ (p->playPosition.load(), 0);
}

// wetA codes sample i as i + 1, negated on the right, so a read from 21 must begin with 22 and
// -22. The settling block covers 5 to 20 and is not compared, because its fade-in scales the
// samples.
TEST_F (Playback, DirectModeReadsTheMixFromThePosition)
{
    prepare();
    loadSound (64);
    p->playPosition = 5;
    startAndSettle (16);
    EXPECT_EQ (p->playPosition.load(), 21);
    auto b = run (16);
    expectSamples (b, 0, readOut (wetA, 0, 21, 16));
    expectSamples (b, 1, readOut (wetA, 1, 21, 16));
    EXPECT_EQ (p->playPosition.load(), 37);
}

TEST_F (Playback, VolumeScalesTheOutputAndMetersMeasureIt)
{
    prepare();
    loadSound (64, 2, ones);
    // Replaces the full volume set by prepare(). The meters are expected to follow it, at about
    // -6.02 dB for a constant 0.5, so they measure the signal after the volume.
    p->volumeSmoother.setCurrentAndTargetValue (0.5f);
    startAndSettle (16);
    auto b = run (16);
    expectSamples (b, 0, std::vector<float> (16, 0.5f));
    EXPECT_NEAR (p->levelLeftDb.load(), 20.0 * std::log10 (0.5), 1e-4);
    EXPECT_NEAR (p->levelRightDb.load(), 20.0 * std::log10 (0.5), 1e-4);

    // A new target arrives through the hand-over and ramps per sample.
    p->prepareToPlay (100.0, 16); // ramps over floor(100 * 0.1) = 10 samples
    // Preparing again changes the ramp length but must keep the values the smoothers had reached,
    // or the volume would jump.
    EXPECT_EQ (p->volumeSmoother.getCurrentValue(), 0.5f);
    EXPECT_EQ (p->dryWetSmoother.getCurrentValue(), 1.0f);
    p->stopRequested = false; // the new block size asked for a stop; keep playing here
    p->setVolumeTarget (1.5f);
    juce::LinearSmoothedValue<float> ref;
    // The length is set before the target because the step is computed when the target is set.
    // Here it is 0.1, so the values run 0.6, 0.7 and so on up to 1.5 at the tenth sample, then
    // stay there.
    ref.reset (10);
    ref.setCurrentAndTargetValue (0.5f);
    ref.setTargetValue (1.5f);
    std::vector<float> expected;
    for (int i = 0; i < 16; ++i)
        expected.push_back (ref.getNextValue());
    expectSamples (run (16), 0, expected);
    // The block has taken the target over; -1 stands for nothing pending.
    EXPECT_EQ (p->pendingVolumeTarget.load(), -1.0f);
}

// A remix published while playing crossfades over the first segment read
// after the swap; in the block that starts playback the new pair is taken as
// it is.
TEST_F (Playback, PublishedSwapCrossfadesOverTheFirstSegment)
{
    const SampleFn three = [] (int, int) { return 3.0f; };
    prepare();
    loadSound (64, 2, ones, nullptr, three);
    startAndSettle (16);

    publishB();
    auto b = run (16);
    // The two gains add up to 1 at each sample, so the output moves from 1 towards 3 as 1 + 2k/16:
    // sample 8, for example, is 3 * 0.5 + 1 * 0.5 = 2.
    const auto down = rampGains (16, 1.0f, 0.0f);
    const auto up = rampGains (16, 0.0f, 1.0f);
    std::vector<float> expected;
    for (int k = 0; k < 16; ++k)
        expected.push_back (3.0f * up[(size_t) k] + 1.0f * down[(size_t) k]);
    expectSamples (b, 0, expected);
    EXPECT_EQ (p->engine->swapPending.load(), 0);
    // The views change places: the pair that was playing becomes the previous one, which the
    // crossfade reads as its outgoing side.
    EXPECT_TRUE (p->engine->currentMix.names (p->engine->mixB));
    EXPECT_TRUE (p->engine->previousMix.names (p->engine->mixA));
    expectSamples (run (16), 0, std::vector<float> (16, 3.0f));
}

// The crossfade is as long as the segment, not the block. With four samples left before the wrap
// it gives 1, 1.5, 2, 2.5, and everything read after the wrap comes from the new pair alone.
TEST_F (Playback, CrossfadeSpanEndsAtTheWrap)
{
    const SampleFn three = [] (int, int) { return 3.0f; };
    prepare();
    loadSound (64, 2, ones, nullptr, three);
    p->playPosition = 44;
    startAndSettle (16); // now at 60: four samples before the whole-sound wrap
    publishB();
    auto b = run (16);
    const auto down = rampGains (4, 1.0f, 0.0f);
    const auto up = rampGains (4, 0.0f, 1.0f);
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ (b.getSample (0, k), 3.0f * up[(size_t) k] + down[(size_t) k]);
    for (int k = 4; k < 16; ++k)
        EXPECT_EQ (b.getSample (0, k), 3.0f);
}

TEST_F (Playback, SwapInTheStartingBlockIsTakenWithoutCrossfade)
{
    const SampleFn three = [] (int, int) { return 3.0f; };
    prepare (48000.0, 4);
    loadSound (64, 2, ones, nullptr, three);
    publishB();
    p->setPlaying (true);
    // Just the new pair's 3 times the fade-in of 0, 1/4, 1/2, 3/4. Had the old pair been blended
    // in as well, the second sample would be 1.5 * 0.25 = 0.375 instead of 0.75.
    expectSamples (run (4), 0, { 0.0f, 0.75f, 1.5f, 2.25f });
    EXPECT_EQ (p->engine->swapPending.load(), 0);
    EXPECT_TRUE (p->engine->currentMix.names (p->engine->mixB));
}

TEST_F (Playback, WholeSoundLoopWrapsWithoutFade)
{
    prepare();
    loadSound (20);
    p->playPosition = 12;
    p->setPlaying (true);
    // Has to come after setPlaying (true), which raises this request.
    p->fadeInRequested = false; // look at the wrap alone
    auto b = run (16);
    // Samples 12 to 19 are followed directly by 0 to 7, both at full gain, which leaves the
    // position at 8.
    expectSamples (b, 0, concat (readOut (wetA, 0, 12, 8), readOut (wetA, 0, 0, 8)));
    EXPECT_EQ (p->playPosition.load(), 8);
}

// The range 4..40 is shorter than the sound, so the wrap is faded, unlike a whole-sound loop. Each
// side ramps over its own segment: 36 to 39 fade out over 4 samples, then 4 to 15 fade in over the
// remaining 12.
TEST_F (Playback, PartialLoopFadesOutBeforeAndInAfterTheWrap)
{
    prepare();
    loadSound (64);
    p->playStart = 4;
    p->playEnd = 40;
    p->playPosition = 36;
    p->setPlaying (true);
    p->fadeInRequested = false;
    auto b = run (16);
    const auto out = rampGains (4, 1.0f, 0.0f);
    const auto in = rampGains (12, 0.0f, 1.0f);
    expectSamples (b, 0, concat (readOut (wetA, 0, 36, 4, &out), readOut (wetA, 0, 4, 12, &in)));
    expectSamples (b, 1, concat (readOut (wetA, 1, 36, 4, &out), readOut (wetA, 1, 4, 12, &in)));
    EXPECT_EQ (p->playPosition.load(), 16);
}

// A wrap or jump that falls on the last sample of a block fades the block
// out, and the next block starts without a fade-in.
TEST_F (Playback, WrapOrJumpAtTheBlockEndDoesNotFadeTheNextBlockIn)
{
    struct Case
    {
        const char* name;
        bool useJump;
    };
    for (const Case c : { Case { "wrap", false }, Case { "jumpAt", true } })
    {
        SCOPED_TRACE (c.name);
        // Called by hand so that each case gets a fresh processor. The matching TearDown() leaves
        // p null, which the framework's own TearDown() after the test accepts.
        SetUp();
        prepare();
        loadSound (64);
        p->playStart = 0;
        p->playEnd = 40;
        p->playPosition = 24;
        p->setPlaying (true);
        p->fadeInRequested = false;
        if (c.useJump)
        {
            // Widens the range so that 40 is only a jump point and no longer the range end. Both
            // cases then read 24 to 39 and land on 0.
            p->playEnd = 64;
            p->requestJumpAt (40, 0, false);
        }
        const auto out = rampGains (16, 1.0f, 0.0f);
        expectSamples (run (16), 0, readOut (wetA, 0, 24, 16, &out));
        EXPECT_EQ (p->playPosition.load(), 0);
        expectSamples (run (16), 0, readOut (wetA, 0, 0, 16));
        TearDown();
    }
}

TEST_F (Playback, RangeEndWithoutLoopingStopsAtOnceAndStaysThere)
{
    prepare();
    loadSound (64);
    p->playEnd = 40;
    p->playPosition = 32;
    p->setLooping (false);
    p->setPlaying (true);
    p->fadeInRequested = false;
    p->transportChanged = false;
    auto b = run (16);
    // Samples 32 to 39 play at full gain and the rest of the block is zero: reaching the end cuts
    // off without a ramp.
    expectSamples (b, 0, concat (readOut (wetA, 0, 32, 8), std::vector<float> (8, 0.0f)));
    EXPECT_FALSE (p->isPlaying.load());
    EXPECT_EQ (p->engine->isPlaying.load(), 0);
    EXPECT_TRUE (p->transportChanged.load());
    EXPECT_FALSE (p->stopRequested.load()); // direct mode: no block-end fade
    EXPECT_EQ (p->playPosition.load(), 40);

    // A later start reads nothing until the position moves.
    p->setPlaying (true);
    // The position still equals the range end, so the block is silent, yet playback stays on
    // rather than being stopped a second time.
    expectSamples (run (16), 0, std::vector<float> (16, 0.0f));
    EXPECT_TRUE (p->isPlaying.load());
    EXPECT_EQ (p->playPosition.load(), 40);
}

TEST_F (Playback, EmptyOrInvertedRangeReadsNothing)
{
    struct Case
    {
        int start, end, pos;
    };
    // One empty range and two inverted ones, with the position between the bounds and on the
    // start. Looping is on by default, but the position must neither wrap nor advance, and
    // playback is not stopped.
    for (const Case c : { Case { 10, 10, 10 }, Case { 30, 10, 12 }, Case { 30, 10, 30 } })
    {
        SCOPED_TRACE (testing::Message() << c.start << ".." << c.end << " at " << c.pos);
        SetUp();
        prepare();
        loadSound (64);
        p->playStart = c.start;
        p->playEnd = c.end;
        p->playPosition = c.pos;
        startAndSettle (16);
        expectSamples (run (16), 0, std::vector<float> (16, 0.0f));
        EXPECT_TRUE (p->isPlaying.load());
        EXPECT_EQ (p->playPosition.load(), c.pos);
        TearDown();
    }
}

TEST_F (Playback, JumpNowFadesOutMovesAndFadesIn)
{
    prepare();
    loadSound (64);
    startAndSettle (16);
    // Set before the jump is requested, because the jump's last argument makes it take the pending
    // range along.
    p->setPlayRange (40, 60); // while playing: pending only
    p->requestJumpNow (40, true);
    const auto out = rampGains (16, 1.0f, 0.0f);
    const auto in = rampGains (16, 0.0f, 1.0f);
    expectSamples (run (16), 0, readOut (wetA, 0, 16, 16, &out));
    EXPECT_EQ (p->playPosition.load(), 40);
    EXPECT_FALSE (p->jumpRequestPending());
    // The fade-out fills the whole block, so the fade-in is carried over to the next one by this
    // flag. A jump at a set point that falls on a block end does not do this.
    EXPECT_TRUE (p->fadeInNextBlock.load());
    EXPECT_EQ (p->playStart.load(), 40);
    EXPECT_EQ (p->playEnd.load(), 60);
    expectSamples (run (16), 0, readOut (wetA, 0, 40, 16, &in));
    EXPECT_FALSE (p->fadeInNextBlock.load());
}

// The jump point 22 splits the block, which starts at 16: six samples fade out, then ten from 30
// fade in, ending at 40.
TEST_F (Playback, JumpAtInsideAChunk)
{
    prepare();
    loadSound (64);
    startAndSettle (16);
    p->requestJumpAt (22, 30, false);
    const auto out = rampGains (6, 1.0f, 0.0f);
    const auto in = rampGains (10, 0.0f, 1.0f);
    auto b = run (16);
    expectSamples (b, 0, concat (readOut (wetA, 0, 16, 6, &out), readOut (wetA, 0, 30, 10, &in)));
    expectSamples (b, 1, concat (readOut (wetA, 1, 16, 6, &out), readOut (wetA, 1, 30, 10, &in)));
    EXPECT_FALSE (p->jumpRequestPending());
    EXPECT_EQ (p->playPosition.load(), 40);
}

// A jump point at or behind the read position does not shorten the segment:
// the jump is made right after it.
TEST_F (Playback, JumpAtOnOrBehindTheReadPosition)
{
    // One point exactly on the read position of 16 and one behind it. In both cases the full 16
    // samples are read and faded out before the jump to 40.
    for (const int at : { 16, 3 })
    {
        SCOPED_TRACE (at);
        SetUp();
        prepare();
        loadSound (64);
        startAndSettle (16);
        p->pendingStart = 40;
        p->pendingEnd = 64;
        p->requestJumpAt (at, 40, true);
        const auto out = rampGains (16, 1.0f, 0.0f);
        expectSamples (run (16), 0, readOut (wetA, 0, 16, 16, &out));
        EXPECT_EQ (p->playPosition.load(), 40);
        EXPECT_EQ (p->playStart.load(), 40); // the range went with the jump
        expectSamples (run (16), 0, readOut (wetA, 0, 40, 16));
        TearDown();
    }
}

// Nothing is read from an empty range, so the read position never reaches
// a jump point beyond it: a jump due at or behind the position is made
// anyway, with its range, and the next segment fades in.
TEST_F (Playback, JumpDueWhereNothingIsReadIsMadeAllTheSame)
{
    prepare();
    loadSound (64);
    p->setPlayRange (40, 40);
    p->playPosition = 40;
    startAndSettle (16);
    // Confirms the precondition: the empty range kept the position at 40, so the jump requested
    // below is due at once.
    ASSERT_EQ (p->playPosition.load(), 40);
    p->setPlayRange (8, 32);
    p->requestJumpAt (40, 8, true);
    const auto in = rampGains (16, 0.0f, 1.0f);
    // The jump is made before anything is read, so this same block already plays 8 to 23, faded in
    // over its full length.
    expectSamples (run (16), 0, readOut (wetA, 0, 8, 16, &in));
    EXPECT_EQ (p->playPosition.load(), 24);
    EXPECT_EQ (p->playStart.load(), 8);
    EXPECT_EQ (p->playEnd.load(), 32);
}

TEST_F (Playback, JumpBeyondALoopedRangeStartsOverAtTheRangeStart)
{
    prepare();
    loadSound (64);
    p->playStart = 8;
    p->playEnd = 32;
    startAndSettle (16);
    p->requestJumpNow (50, false);
    // This block carries out the jump and is not compared. Position 50 is inside the sound but
    // past the range end at 32, so the next block must read from 8 instead.
    run (16);
    const auto in = rampGains (16, 0.0f, 1.0f);
    expectSamples (run (16), 0, readOut (wetA, 0, 8, 16, &in));
}

TEST_F (Playback, DryWetBlend)
{
    // Offsets of 1000, and 100 per channel, make dry samples distinguishable from the mix and left
    // from right. At half wet, left sample 16 is 17 * 0.5 + 1016 * 0.5 = 516.5.
    const SampleFn dry = [] (int ch, int i) { return 1000.0f + (float) (ch * 100 + i); };
    struct Case
    {
        const char* name;
        float wet;
        int channels;
    };
    for (const Case c : { Case { "wet", 1.0f, 2 }, Case { "dry", 0.0f, 2 }, Case { "half", 0.5f, 2 }, Case { "mono dry", 0.0f, 1 } })
    {
        SCOPED_TRACE (c.name);
        SetUp();
        prepare();
        loadSound (64, c.channels, wetA, dry);
        p->dryWetSmoother.setCurrentAndTargetValue (c.wet);
        startAndSettle (16);
        auto b = run (16);
        for (int ch = 0; ch < 2; ++ch)
        {
            // A mono sound feeds its one channel to both outputs, so the right side also expects
            // 1016 at sample 16, not 1116.
            const int dryCh = c.channels == 1 ? 0 : ch;
            std::vector<float> expected;
            for (int i = 16; i < 32; ++i)
            {
                float v = wetA (ch, i);
                if (c.wet != 1.0f)
                    v *= c.wet;
                if (1.0f - c.wet != 0.0f)
                    v += dry (dryCh, i) * (1.0f - c.wet);
                expected.push_back (v);
            }
            expectSamples (b, ch, expected);
        }
        TearDown();
    }
}

// While the wet share moves, the mix follows the smoother sample by sample
// and the dry sound ramps from 1 - wet before the span to 1 - wet after it.
TEST_F (Playback, MovingDryWetRampsBothSides)
{
    prepare (100.0, 16); // smoothers ramp over 10 samples
    loadSound (64, 2, ones, [] (int, int) { return 2.0f; }, nullptr, 100.0);
    startAndSettle (16);
    p->setDryWetTarget (0.0f);
    auto b = run (16);

    juce::LinearSmoothedValue<float> ref;
    ref.reset (10);
    ref.setCurrentAndTargetValue (1.0f);
    ref.setTargetValue (0.0f);
    // The dry ramp spans the whole block while the smoother finishes after 10 samples, so the two
    // shares need not add up to 1. At the tenth sample the mix is at 0 and the dry sound at 2 *
    // 9/16 = 1.125.
    const auto dryGain = rampGains (16, 0.0f, 1.0f);
    std::vector<float> expected;
    for (int k = 0; k < 16; ++k)
        expected.push_back (1.0f * ref.getNextValue() + 2.0f * dryGain[(size_t) k]);
    expectSamples (b, 0, expected);
    expectSamples (run (16), 0, std::vector<float> (16, 2.0f));
}

TEST_F (Playback, OversizeBlockStopsAndIsSilent)
{
    prepare();
    loadSound (64, 2, ones);
    startAndSettle (16);
    publishB();
    p->transportChanged = false;
    // Twice the 16 samples that were prepared for: the whole block is silenced, with no part of it
    // played first.
    auto b = run (32);
    for (int i = 0; i < 32; ++i)
        EXPECT_EQ (b.getSample (0, i), 0.0f);
    EXPECT_FALSE (p->isPlaying.load());
    EXPECT_EQ (p->engine->isPlaying.load(), 0);
    EXPECT_TRUE (p->transportChanged.load());
    EXPECT_EQ (p->engine->swapPending.load(), 0);
    // The remix that was waiting is not lost with the stop.
    EXPECT_TRUE (p->engine->currentMix.names (p->engine->mixB));
    EXPECT_EQ (p->levelLeftDb.load(), -100.0f);
}

TEST_F (Playback, OddBuffersAndUnpreparedProcessorAreHandled)
{
    loadSound (64);
    // Both play flags are set directly, so the callback meets a playing state although nothing has
    // been prepared.
    p->isPlaying = true;
    p->engine->isPlaying = 1;
    auto unprepared = run (16); // no buffers, no stretcher yet
    EXPECT_EQ (unprepared.getSample (0, 0), 0.0f);
    EXPECT_FALSE (p->isPlaying.load());

    prepare (48000.0, 15);
    startAndSettle (15);
    // An empty block leaves the position where it was.
    run (0);
    EXPECT_EQ (p->playPosition.load(), 15);

    auto mono = run (7, 1);
    expectSamples (mono, 0, readOut (wetA, 0, 15, 7));
    EXPECT_EQ (p->levelRightDb.load(), -100.0f);
    // Without channels there is nothing to write, but time still passes: 15 + 7 + 5 = 27 is where
    // the next read begins.
    run (5, 0);
    auto wide = run (15, 4);
    expectSamples (wide, 1, readOut (wetA, 1, 27, 15));
    // Channels beyond the second carry no sound and must be cleared of the value run() filled them
    // with.
    expectSamples (wide, 3, std::vector<float> (15, 0.0f));
    EXPECT_EQ (p->playPosition.load(), 42);
}

// The dry sound and the positions never lead the callback outside the arrays.
TEST_F (Playback, PositionsAreClampedToTheSound)
{
    prepare();
    loadSound (64);
    p->mainSound.setSize (2, 20, true); // shorter dry sound than the layer says
    // Fully dry, so that the output depends on the shorter array.
    p->dryWetSmoother.setCurrentAndTargetValue (0.0f);
    p->playStart = -30;
    p->playEnd = 1000;
    p->playPosition = 5000;
    startAndSettle (16);
    EXPECT_EQ (p->playStart.load(), 0);
    EXPECT_EQ (p->playEnd.load(), 64);
    // Six blocks ask for 96 samples, more than the 64 of the mix and far more than the 20 of the
    // dry sound, so reading has to cope with both ends.
    for (int i = 0; i < 6; ++i)
        run (16);
    p->requestJumpNow (-7, false);
    run (16);
    EXPECT_EQ (p->playPosition.load(), 0);
}

// The hold takes precedence over a requested stop: the first sample is already 0, where a fade-out
// would begin at 1. The request is dropped too, so it cannot stop the next start.
TEST_F (Playback, SoundSwapHoldStopsAtOnceAndReadsNothing)
{
    prepare();
    loadSound (64, 2, ones);
    startAndSettle (16);
    publishB();
    p->stopRequested = true;
    p->transportChanged = false;
    const auto before = p->callbackCount.load();
    p->soundSwapHold = true;
    auto b = run (16);
    EXPECT_EQ (b.getSample (0, 0), 0.0f);
    EXPECT_EQ (b.getSample (1, 15), 0.0f);
    EXPECT_FALSE (p->isPlaying.load());
    EXPECT_EQ (p->engine->isPlaying.load(), 0);
    EXPECT_TRUE (p->transportChanged.load());
    EXPECT_FALSE (p->stopRequested.load());
    EXPECT_EQ (p->engine->swapPending.load(), 0);
    // The pending swap is discarded without exchanging the views, whereas an oversize block still
    // takes the new pair.
    EXPECT_TRUE (p->engine->currentMix.names (p->engine->mixA)); // the views are the loader's
    // The in-flight count returns to zero and the block is counted on this early path too.
    EXPECT_EQ (p->callbacksInFlight.load(), 0);
    EXPECT_EQ (p->callbackCount.load(), before + 1);

    p->soundSwapHold = false;
    startAndSettle (16);
    // Ones show that pair A is still current; pair B holds zeros here and would give silence.
    expectSamples (run (16), 0, std::vector<float> (16, 1.0f));
    EXPECT_EQ (p->callbacksInFlight.load(), 0);
}
