// The message-thread requests: start and stop, the loop range, jumps,
// smoother targets and the preparation for a rate and block size.
#include "playback_fixture.h"

#include "StretcherLog.h"

#include <rubberband/RubberBandStretcher.h>

#include <cstdio>
#include <functional>
#include <limits>
#include <unistd.h>

using TransportRequests = PlaybackFixture;

TEST_F (TransportRequests, StartAndStopOutsideHostMode)
{
    prepare();
    loadSound (64);
    p->setPlaying (false); // stopped: nothing to stop
    EXPECT_FALSE (p->stopRequested.load());

    p->setPlaying (true);
    EXPECT_TRUE (p->isPlaying.load());
    EXPECT_EQ (p->engine->isPlaying.load(), 1);
    EXPECT_TRUE (p->transportChanged.load());
    EXPECT_TRUE (p->fadeInRequested.load());

    p->setPlaying (false);
    EXPECT_TRUE (p->stopRequested.load());
    EXPECT_TRUE (p->isPlaying.load()); // until the block that fades out
}

TEST_F (TransportRequests, StartIsRefusedWithoutAResult)
{
    prepare();
    loadSound (64);
    p->engine->mainLayer->isFactorized = 0;
    p->setPlaying (true);
    EXPECT_FALSE (p->isPlaying.load());
    EXPECT_EQ (p->engine->isPlaying.load(), 0);
}

// A stop asked for just as playback ran out stays behind; it must not cancel
// the next start.
TEST_F (TransportRequests, LeftoverStopDoesNotCancelTheNextStart)
{
    prepare();
    loadSound (64, 2, ones);
    p->stopRequested = true;
    p->pendingHostSyncValue = false;
    p->pendingHostSyncChange = true;
    p->setPlaying (true);
    run (16);
    EXPECT_TRUE (p->isPlaying.load());
    expectSamples (run (16), 0, std::vector<float> (16, 1.0f));
    EXPECT_FALSE (p->pendingHostSyncChange.load());
}

TEST_F (TransportRequests, SetPlayRangeBoundsTheRange)
{
    struct Case
    {
        int start, end, wantStart, wantEnd;
    };
    for (const Case c : { Case { 10, 30, 10, 30 }, Case { -5, 30, 0, 30 }, Case { 10, 1000, 10, 64 }, Case { 40, 20, 40, 20 } })
    {
        SCOPED_TRACE (testing::Message() << c.start << ".." << c.end);
        SetUp();
        prepare();
        loadSound (64);
        p->setPlayRange (c.start, c.end);
        EXPECT_EQ (p->playStart.load(), c.wantStart);
        EXPECT_EQ (p->playEnd.load(), c.wantEnd);
        EXPECT_EQ (p->pendingStart.load(), c.wantStart);
        EXPECT_EQ (p->pendingEnd.load(), c.wantEnd);
        TearDown();
    }
}

TEST_F (TransportRequests, InvertedRangePlaysNothing)
{
    prepare();
    loadSound (64);
    p->setPlayRange (40, 20);
    p->playPosition = 30;
    startAndSettle (16);
    expectSamples (run (16), 0, std::vector<float> (16, 0.0f));
    EXPECT_EQ (p->playPosition.load(), 30);
}

TEST_F (TransportRequests, SetPlayRangeWhilePlayingWaitsForAJump)
{
    prepare();
    loadSound (64);
    startAndSettle (16);
    p->setPlayRange (8, 24);
    EXPECT_EQ (p->pendingStart.load(), 8);
    EXPECT_EQ (p->pendingEnd.load(), 24);
    run (16);
    run (16);
    EXPECT_EQ (p->playStart.load(), 0);
    EXPECT_EQ (p->playEnd.load(), 64);
    EXPECT_EQ (p->playPosition.load(), 48);
}

TEST_F (TransportRequests, ResetPlayRange)
{
    prepare();
    loadSound (64);
    p->pendingStart = 5;
    p->pendingEnd = 6;
    p->setPlayRange (10, 20);
    p->pendingEnd = 6;
    p->resetPlayRange (1000); // beyond the sound
    EXPECT_EQ (p->playStart.load(), 0);
    EXPECT_EQ (p->playEnd.load(), 64);
    EXPECT_EQ (p->pendingEnd.load(), 64); // the pending range is the range chosen last
    p->resetPlayRange (-3);
    EXPECT_EQ (p->playEnd.load(), 0);

    // While playing: applied at the end of the current block.
    p->setPlayRange (10, 20);
    p->playPosition = 10;
    startAndSettle (16);
    p->resetPlayRange (48);
    EXPECT_EQ (p->lastJumpRequest().when, JumpRequest::When::rangeOnly);
    EXPECT_TRUE (p->jumpRequestPending());
    EXPECT_EQ (p->playEnd.load(), 20);
    run (16);
    EXPECT_FALSE (p->jumpRequestPending());
    EXPECT_EQ (p->playStart.load(), 0);
    EXPECT_EQ (p->playEnd.load(), 48);
}

TEST_F (TransportRequests, JumpRequestsWhileStoppedMoveThePosition)
{
    prepare();
    loadSound (64);
    p->requestJumpNow (12, false);
    EXPECT_EQ (p->playPosition.load(), 12);
    p->requestJumpAt (3, 20, false);
    EXPECT_EQ (p->playPosition.load(), 20);
    EXPECT_EQ (p->lastJumpRequest().serial, 0u) << "nothing for the audio thread";
}

// jumpAt = min(S, max(0, integer part of (floor(pos / g) + 1) * g)).
TEST_F (TransportRequests, GridJumpTargetsTheNextGridLine)
{
    struct Case
    {
        int pos;
        float grid;
        int want;
    };
    for (const Case c : { Case { 100, 48.5f, 145 }, Case { 0, 10.0f, 10 }, Case { 30, 10.0f, 40 },
                          Case { 990, 20.0f, 1000 }, Case { 999, 7.0f, 1000 } })
    {
        SCOPED_TRACE (testing::Message() << c.pos << " on " << c.grid);
        SetUp();
        prepare();
        loadSound (1000);
        p->playPosition = c.pos;
        p->isPlaying = true;
        p->requestJumpOnGrid (c.grid, 7, true);
        const JumpRequest r = p->lastJumpRequest();
        EXPECT_EQ (r.when, JumpRequest::When::atSample);
        EXPECT_EQ (r.at, c.want);
        EXPECT_EQ (r.destination, 7);
        EXPECT_TRUE (r.withRange);
        TearDown();
    }

    // A grid without a step jumps at the end of the block.
    SetUp();
    p->playPosition = 50;
    p->isPlaying = true;
    p->requestJumpOnGrid (0.0f, 9, false);
    EXPECT_EQ (p->lastJumpRequest().when, JumpRequest::When::now);
    EXPECT_EQ (p->lastJumpRequest().destination, 9);
}

TEST_F (TransportRequests, PrepareSizesBuffersAndResetsSmoothers)
{
    struct Case
    {
        int block, mixSize;
    };
    for (const Case c : { Case { 512, 2048 }, Case { 4096, 4096 }, Case { 1, 2048 }, Case { 0, 2048 } })
    {
        SCOPED_TRACE (c.block);
        p->setVolumeTarget (0.9f);
        p->setDryWetTarget (0.2f);
        p->prepareToPlay (44100.0, c.block);
        EXPECT_EQ (p->sampleRate, 44100.0);
        EXPECT_EQ (p->lastBlockSize.load(), c.block);
        EXPECT_EQ (p->outputBuffer.getNumChannels(), 2);
        EXPECT_EQ (p->outputBuffer.getNumSamples(), c.block);
        EXPECT_EQ (p->mixBuffer.getNumSamples(), c.mixSize);
        EXPECT_EQ (p->previousMixBuffer.getNumSamples(), c.mixSize);
        ASSERT_NE (p->stretcher, nullptr);
        EXPECT_EQ (p->stretcher->getTimeRatio(), 1.0);
        EXPECT_EQ (p->stretcher->getPitchScale(), 1.0);
        EXPECT_EQ (p->stretcher->getChannelCount(), 2u);
        EXPECT_NE (p->stretchIn[1], nullptr);
        EXPECT_NE (p->stretchOut[1], nullptr);
        EXPECT_EQ (p->volumeSmoother.getCurrentValue(), 0.5f);
        EXPECT_EQ (p->volumeSmoother.getTargetValue(), 0.5f);
        EXPECT_FALSE (p->volumeSmoother.isSmoothing());
        EXPECT_EQ (p->dryWetSmoother.getCurrentValue(), 1.0f);
        EXPECT_EQ (p->dryWetSmoother.getTargetValue(), 1.0f);
        // Targets set before the preparation are not carried over.
        EXPECT_EQ (p->pendingVolumeTarget.load(), -1.0f);
        EXPECT_EQ (p->pendingDryWetTarget.load(), -1.0f);
    }

    // 0.1 s of ramp: floor(44100 * 0.1) = 4410 samples.
    p->volumeSmoother.setTargetValue (1.5f);
    p->volumeSmoother.skip (4409);
    EXPECT_TRUE (p->volumeSmoother.isSmoothing());
    p->volumeSmoother.skip (1);
    EXPECT_FALSE (p->volumeSmoother.isSmoothing());
}

// The mixer's knobs live in the parameters; a re-prepare (a device change in
// the standalone program, a host preparing again) starts both smoothers from
// them instead of jumping to half volume and fully wet under knobs that show
// other values.
TEST_F (TransportRequests, PrepareStartsTheSmoothersFromTheMixerParameters)
{
    auto set = [this] (const char* id, float value) {
        auto* parameter = p->parameters.getParameter (id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    };
    set ("volume", 80.0f);
    set ("dryWet", 30.0f);
    p->setVolumeTarget (0.1f);
    p->setDryWetNow (0.9f);
    p->prepareToPlay (48000.0, 256);
    EXPECT_FLOAT_EQ (p->volumeSmoother.getCurrentValue(), 0.8f);
    EXPECT_FLOAT_EQ (p->volumeSmoother.getTargetValue(), 0.8f);
    EXPECT_FLOAT_EQ (p->dryWetSmoother.getCurrentValue(), 0.3f);
    EXPECT_FALSE (p->dryWetSmoother.isSmoothing());
    // What was handed over before belongs to the old preparation.
    EXPECT_EQ (p->pendingVolumeTarget.load(), -1.0f);
    EXPECT_EQ (p->pendingDryWetNow.load(), -1.0f);
}

// Dry/wet moved while stopped is taken at once (the next playback starts
// with it, without a ramp); a target handed over after it ramps from it, and
// a target handed over before it is dropped.
TEST_F (TransportRequests, DryWetTakenAtOnceOrRampedInHandOverOrder)
{
    prepare (44100.0, 64);
    struct Case
    {
        const char* name;
        std::function<void()> handOver;
        float current, target;
        bool smoothing;
    };
    const Case cases[] = {
        { "at once", [this] { p->setDryWetNow (0.25f); }, 0.25f, 0.25f, false },
        { "target then at once", [this] { p->setDryWetTarget (0.75f); p->setDryWetNow (0.25f); }, 0.25f, 0.25f, false },
        { "at once then target", [this] { p->setDryWetNow (0.25f); p->setDryWetTarget (0.75f); }, 0.25f, 0.75f, true },
        { "target alone", [this] { p->setDryWetTarget (0.5f); }, 1.0f, 0.5f, true },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE (c.name);
        p->dryWetSmoother.setCurrentAndTargetValue (1.0f);
        c.handOver();
        run (1);
        // One sample of a ramp has gone by at most.
        EXPECT_NEAR (p->dryWetSmoother.getCurrentValue(), c.current, 0.001f);
        EXPECT_FLOAT_EQ (p->dryWetSmoother.getTargetValue(), c.target);
        EXPECT_EQ (p->dryWetSmoother.isSmoothing(), c.smoothing);
    }
    p->setDryWetNow (std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ (p->pendingDryWetNow.load(), -1.0f);
    p->setDryWetNow (4.0f);
    EXPECT_EQ (p->pendingDryWetNow.load(), 1.0f);
}

TEST_F (TransportRequests, PrepareWithANewBlockSizeWhilePlayingStops)
{
    prepare (48000.0, 4);
    loadSound (64, 2, ones);
    startAndSettle (4);
    p->prepareToPlay (48000.0, 8);
    EXPECT_TRUE (p->stopRequested.load());
    EXPECT_FALSE (p->sampleRateChanged.load());
    p->volumeSmoother.setCurrentAndTargetValue (1.0f);
    expectSamples (run (8), 0, rampGains (8, 1.0f, 0.0f));
    EXPECT_FALSE (p->isPlaying.load());
}

TEST_F (TransportRequests, PrepareWithTheSameSizesKeepsPlayingButStartsAfresh)
{
    prepare (48000.0, 512);
    loadSound (96000, 2, ones);
    p->setHostSync (true); // stretched mode
    p->setPlaying (true);
    head.set (120.0, true, 4.0, 4.0);
    for (int i = 0; i < 6; ++i)
        run (512);
    ASSERT_TRUE (p->isPlaying.load());
    ASSERT_EQ (p->stretcher->getTimeRatio(), 2.0); // 120 bpm, 8 beats, 2 s
    p->setVolumeTarget (1.0f);
    p->dryWetSmoother.setCurrentAndTargetValue (0.3f);

    p->prepareToPlay (48000.0, 512);
    EXPECT_FALSE (p->stopRequested.load());
    EXPECT_EQ (p->stretcher->available(), 0);
    EXPECT_EQ (p->volumeSmoother.getCurrentValue(), 0.5f);
    EXPECT_EQ (p->dryWetSmoother.getCurrentValue(), 1.0f);
    run (512);
    EXPECT_TRUE (p->isPlaying.load());
}

TEST_F (TransportRequests, PrepareAtAnotherRateThanTheSoundsAsksForANewFactorization)
{
    prepare (48000.0, 64);
    loadSound (64, 2, ones, nullptr, nullptr, 44100.0);
    EXPECT_FALSE (p->sampleRateChanged.load());
    p->prepareToPlay (48000.0, 64); // stopped, still another rate
    EXPECT_TRUE (p->sampleRateChanged.load());
    EXPECT_FALSE (p->stopRequested.load());

    p->sampleRateChanged = false;
    p->prepareToPlay (44100.0, 64);
    EXPECT_FALSE (p->sampleRateChanged.load());

    p->setPlaying (true);
    p->prepareToPlay (96000.0, 64);
    EXPECT_TRUE (p->sampleRateChanged.load());
    EXPECT_TRUE (p->stopRequested.load());
}

TEST_F (TransportRequests, PrepareSurvivesNonsensicalRates)
{
    for (const double rate : { 0.0, -44100.0, 1.0, 1.0e9, std::numeric_limits<double>::quiet_NaN() })
    {
        SCOPED_TRACE (rate);
        p->prepareToPlay (rate, 32);
        EXPECT_NE (p->stretcher, nullptr);
        run (32);
    }
    p->prepareToPlay (48000.0, -5);
    EXPECT_EQ (p->outputBuffer.getNumSamples(), 0);
    run (16); // larger than prepared: silent
}

// Priming the stretcher at some rates makes Rubber Band warn that it has to
// allocate windows; a plug-in must not write that into its host's log. The
// warnings reach the processor's own log instead, and nothing reaches the
// process's standard error.
TEST_F (TransportRequests, PrepareWritesNothingToStandardError)
{
    std::fflush (stderr);
    FILE* capture = std::tmpfile();
    ASSERT_NE (capture, nullptr);
    const int savedStderr = dup (STDERR_FILENO);
    ASSERT_GE (savedStderr, 0);
    ASSERT_GE (dup2 (fileno (capture), STDERR_FILENO), 0);

    for (const double rate : { 22050.0, 1234.5678, 32000.0, 44100.0, 384000.0 })
    {
        p->prepareToPlay (rate, 512);
        run (512);
    }

    std::fflush (stderr);
    dup2 (savedStderr, STDERR_FILENO);
    close (savedStderr);
    std::string written;
    std::rewind (capture);
    for (int c; (c = std::fgetc (capture)) != EOF;)
        written.push_back (static_cast<char> (c));
    std::fclose (capture);

    EXPECT_EQ (written, "");
    ASSERT_NE (p->stretcherLog, nullptr);
    EXPECT_GT (p->stretcherLog->messageCount(), 0u); // the warnings came, through the log
}

TEST_F (TransportRequests, SmootherTargetsAreSanitised)
{
    p->setVolumeTarget (-2.0f);
    EXPECT_EQ (p->pendingVolumeTarget.load(), 0.0f);
    p->setVolumeTarget (std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ (p->pendingVolumeTarget.load(), 0.0f);
    p->setDryWetTarget (3.0f);
    EXPECT_EQ (p->pendingDryWetTarget.load(), 1.0f);
    p->setLooping (false);
    EXPECT_FALSE (p->looping.load());
}
