// Host mode: starts and stops on the host's bars, the host transport
// stopping and restarting, the time ratio and the stretched output.
#include "playback_fixture.h"

#include <rubberband/RubberBandStretcher.h>

#include <cmath>
#include <limits>

namespace
{
constexpr int kBlock = 512;

class HostSync : public PlaybackFixture
{
protected:
    // A 2 s sound at 48 kHz in host mode, armed to start at the next bar.
    void setUpHostMode (int S = 96000)
    {
        prepare (48000.0, kBlock);
        loadSound (S, 2, ones);
        p->setHostSync (true);
        p->setPlaying (true);
    }

    juce::AudioBuffer<float> hostBlock (double lastBar, double ppq, bool playing = true, double bpm = 120.0)
    {
        head.set (bpm, playing, lastBar, ppq);
        return run (kBlock);
    }

    // Starts playback at a bar and runs a few blocks after it.
    void startAtBar()
    {
        hostBlock (8.0, 8.0);
        ASSERT_TRUE (p->isPlaying.load());
        for (int i = 0; i < 8; ++i)
            hostBlock (8.0, 8.1 + 0.05 * i);
    }
};
} // namespace

TEST_F (HostSync, HostButtonWhileStoppedSwitchesAtOnce)
{
    prepare();
    p->setHostSync (true);
    EXPECT_TRUE (p->hostSync.load());
    EXPECT_FALSE (p->bypassStretch.load());
    p->setHostSync (false);
    EXPECT_FALSE (p->hostSync.load());
    EXPECT_TRUE (p->bypassStretch.load());
}

// A start armed for the next bar happens in the block that starts exactly
// on a bar, else at the next change of the last bar start; it begins at
// sample 0 of the sound.
TEST_F (HostSync, ArmedStartWaitsForABarStart)
{
    struct Case
    {
        const char* name;
        double lastBar, ppq;
        bool startsAtOnce;
    };
    for (const Case c : { Case { "exactly on a bar", 8.0, 8.0, true },
                          Case { "bar start rounded to the bar", 7.6, 8.0, true },
                          Case { "inside a bar", 8.0, 8.5, false },
                          Case { "bar start rounded away", 8.4, 8.4, false } })
    {
        SCOPED_TRACE (c.name);
        SetUp();
        setUpHostMode();
        p->playStart = 100;
        p->playPosition = 3000;
        p->transportChanged = false;
        hostBlock (c.lastBar, c.ppq);
        EXPECT_EQ (p->isPlaying.load(), c.startsAtOnce);
        if (! c.startsAtOnce)
        {
            EXPECT_TRUE (p->startOnNextBar.load());
            hostBlock (c.lastBar, c.ppq + 0.05); // same bar: still waiting
            EXPECT_FALSE (p->isPlaying.load());
            hostBlock (12.0, 12.1);
        }
        EXPECT_TRUE (p->isPlaying.load());
        EXPECT_EQ (p->engine->isPlaying.load(), 1);
        EXPECT_FALSE (p->startOnNextBar.load());
        EXPECT_FALSE (p->fadeInRequested.load());
        EXPECT_TRUE (p->transportChanged.load());
        EXPECT_GT (p->playPosition.load(), 0);
        EXPECT_LE (p->playPosition.load(), 2048 * 4); // read from sample 0, not from 3000
        TearDown();
    }
}

TEST_F (HostSync, PlayPressedTwiceBeforeTheBarStartsNothing)
{
    setUpHostMode();
    p->setPlaying (true);
    EXPECT_FALSE (p->startOnNextBar.load());
    hostBlock (8.0, 8.0);
    hostBlock (12.0, 12.0);
    EXPECT_FALSE (p->isPlaying.load());
}

TEST_F (HostSync, ArmedStartWaitsForTheResult)
{
    setUpHostMode();
    p->engine->mainLayer->isFactorized = 0;
    hostBlock (8.0, 8.0);
    EXPECT_FALSE (p->isPlaying.load());
    EXPECT_TRUE (p->startOnNextBar.load());
    p->engine->mainLayer->isFactorized = 1;
    hostBlock (8.0, 8.2);
    EXPECT_FALSE (p->isPlaying.load());
    hostBlock (12.0, 12.2);
    EXPECT_TRUE (p->isPlaying.load());
}

TEST_F (HostSync, HostTransportStopAndRestartOnTheNextBar)
{
    setUpHostMode();
    startAtBar();
    ASSERT_GT (p->stretcher->available(), -1);
    p->transportChanged = false;

    auto b = hostBlock (8.0, 8.6, false);
    EXPECT_FALSE (p->isPlaying.load());
    EXPECT_EQ (p->engine->isPlaying.load(), 0);
    EXPECT_TRUE (p->stoppedByHost.load());
    EXPECT_TRUE (p->startOnNextBar.load());
    EXPECT_TRUE (p->transportChanged.load());
    EXPECT_FALSE (p->stopRequested.load());
    EXPECT_EQ (p->lastBarStartPpq, -1.0);
    EXPECT_EQ (p->stretcher->available(), 0); // reset
    EXPECT_LT (std::abs (b.getSample (0, kBlock - 1)), 0.01f); // faded out

    hostBlock (8.0, 8.6, false);
    hostBlock (12.0, 13.5); // host plays again inside a bar
    EXPECT_FALSE (p->isPlaying.load());
    hostBlock (12.0, 13.6);
    EXPECT_FALSE (p->isPlaying.load());
    hostBlock (16.0, 16.01); // next bar
    EXPECT_TRUE (p->isPlaying.load());
    EXPECT_FALSE (p->startOnNextBar.load());
}

TEST_F (HostSync, StopAtTheNextBarReturnsToTheStart)
{
    setUpHostMode();
    startAtBar();
    p->setPlaying (false);
    EXPECT_TRUE (p->stopOnNextBar.load());
    hostBlock (8.0, 8.9);
    EXPECT_TRUE (p->isPlaying.load());
    auto b = hostBlock (12.0, 12.01);
    EXPECT_FALSE (p->isPlaying.load());
    EXPECT_FALSE (p->stopOnNextBar.load());
    EXPECT_FALSE (p->stopRequested.load());
    // Back at the start: the fading block read its chunks from sample 0.
    EXPECT_LT (p->playPosition.load(), 2048);
    EXPECT_EQ (p->stretcher->available(), 0);
    EXPECT_LT (std::abs (b.getSample (0, kBlock - 1)), 0.01f);

    // A stop armed while the sound had already run out leaves nothing behind
    // that would cancel the next start.
    p->stopOnNextBar = true;
    hostBlock (16.0, 16.0);
    EXPECT_FALSE (p->stopRequested.load());
    p->setPlaying (true);
    hostBlock (20.0, 20.0);
    hostBlock (20.0, 20.1);
    EXPECT_TRUE (p->isPlaying.load());
}

TEST_F (HostSync, HostButtonWhilePlayingSwitchesWhenTheStopCompletes)
{
    // Outside host mode: stops at the end of the next block, host sync on afterwards.
    prepare();
    loadSound (64, 2, ones);
    startAndSettle (16);
    p->setHostSync (true);
    EXPECT_TRUE (p->stopRequested.load());
    EXPECT_FALSE (p->hostSync.load());
    run (16);
    EXPECT_FALSE (p->isPlaying.load());
    EXPECT_TRUE (p->hostSync.load());
    EXPECT_FALSE (p->bypassStretch.load());
    EXPECT_FALSE (p->pendingHostSyncChange.load());

    // In host mode: stops at the next bar, host sync off afterwards.
    SetUp();
    setUpHostMode();
    startAtBar();
    p->setHostSync (false);
    EXPECT_TRUE (p->stopOnNextBar.load());
    hostBlock (8.0, 8.9);
    EXPECT_TRUE (p->isPlaying.load());
    EXPECT_TRUE (p->hostSync.load());
    hostBlock (12.0, 12.0);
    EXPECT_FALSE (p->isPlaying.load());
    EXPECT_FALSE (p->hostSync.load());
    EXPECT_TRUE (p->bypassStretch.load());
}

TEST_F (HostSync, RangeEndWithoutLoopingFadesAndResetsTheStretcher)
{
    setUpHostMode (24000);
    p->engine->quantization = 0.0f;
    p->engine->beats = 1; // ratio 1
    p->setLooping (false);
    startAtBar();
    juce::AudioBuffer<float> last;
    for (int i = 0; i < 100 && p->isPlaying.load(); ++i)
        last = hostBlock (8.0, 8.9);
    EXPECT_FALSE (p->isPlaying.load());
    EXPECT_FALSE (p->stopRequested.load());
    EXPECT_EQ (p->playPosition.load(), 24000);
    EXPECT_EQ (p->stretcher->available(), 0);
    EXPECT_LT (std::abs (last.getSample (0, kBlock - 1)), 0.01f);
}

// r = (60 / tempo) * syncBeats / soundSeconds in double, rounded to float.
TEST_F (HostSync, TimeRatioFollowsTempoBeatsAndLength)
{
    struct Case
    {
        double bpm;
        int beats;
        int samples; // at 48 kHz
    };
    for (const Case c : { Case { 120.0, 8, 96000 }, Case { 133.0, 7, 120000 }, Case { 87.3, 16, 48000 } })
    {
        SCOPED_TRACE (c.bpm);
        SetUp();
        setUpHostMode (c.samples);
        p->engine->quantization = 0.0f;
        p->engine->beats = c.beats;
        hostBlock (8.0, 8.5, true, c.bpm);
        const double seconds = (double) (float) (c.samples / 48000.0);
        const float expected = (float) ((60.0 / c.bpm) * c.beats / seconds);
        EXPECT_EQ (p->syncBeats.load(), c.beats);
        EXPECT_EQ (p->stretcher->getTimeRatio(), (double) expected);
        TearDown();
    }
}

TEST_F (HostSync, RatioIsLeftAloneWithoutSoundOrUsableTempo)
{
    setUpHostMode();
    p->soundSecondsSet = false;
    hostBlock (8.0, 8.5, true, 120.0);
    EXPECT_EQ (p->stretcher->getTimeRatio(), 1.0);

    p->soundSecondsSet = true;
    hostBlock (8.0, 8.6, true, 60.0);
    const double set = p->stretcher->getTimeRatio();
    EXPECT_EQ (set, 4.0);
    for (const double bpm : { 0.0, -120.0, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity() })
    {
        juce::AudioPlayHead::PositionInfo info;
        info.setBpm (bpm);
        info.setIsPlaying (true);
        info.setPpqPositionOfLastBarStart (8.0);
        info.setPpqPosition (8.7);
        head.info = info;
        run (kBlock);
        EXPECT_EQ (p->stretcher->getTimeRatio(), set);
        EXPECT_TRUE (p->hostSync.load());
    }
    p->syncBeats = 0;
    p->engine->quantization = 0.25f;
    hostBlock (8.0, 8.8, true, 90.0);
    EXPECT_EQ (p->stretcher->getTimeRatio(), set);
}

TEST_F (HostSync, MissingTempoOrBarPositionLeavesHostMode)
{
    setUpHostMode();
    head.set (0.0, true, 8.0, 8.5); // no tempo
    run (kBlock);
    EXPECT_FALSE (p->hostSync.load());
    EXPECT_FALSE (p->bypassStretch.load()); // the stretcher keeps running
    EXPECT_EQ (p->stretcher->getTimeRatio(), 1.0);

    // Without a last-bar start the block counts as a bar start.
    SetUp();
    setUpHostMode();
    head.set (120.0, true, -1.0, 8.5);
    run (kBlock);
    EXPECT_FALSE (p->hostSync.load());
    EXPECT_TRUE (p->isPlaying.load());
    EXPECT_EQ (p->lastBarStartPpq, 0.0);

    // Without a play head or a position nothing happens.
    SetUp();
    setUpHostMode();
    head.info = {};
    run (kBlock);
    p->setPlayHead (nullptr);
    run (kBlock);
    EXPECT_TRUE (p->hostSync.load());
    EXPECT_FALSE (p->isPlaying.load());
}

TEST_F (HostSync, SyncBeatsFollowBeatsEveryBlockOrAtBars)
{
    setUpHostMode();
    p->setPlaying (true); // disarmed: only the beats matter here
    p->engine->quantization = 0.0f;
    p->engine->beats = 12;
    hostBlock (8.0, 8.5);
    EXPECT_EQ (p->syncBeats.load(), 12);

    p->engine->quantization = 0.25f;
    p->engine->beats = 5;
    hostBlock (8.0, 8.6);
    EXPECT_EQ (p->syncBeats.load(), 12);
    hostBlock (12.0, 12.1);
    EXPECT_EQ (p->syncBeats.load(), 5);
}

// Over three seconds of output the read position advances by the output
// length divided by the ratio (plus the stretcher's fill), and every output
// sample is finite.
TEST_F (HostSync, StretchedOutputFollowsTheRatio)
{
    struct Case
    {
        double bpm;
        int beats;
    };
    for (const Case c : { Case { 120.0, 8 }, Case { 120.0, 32 }, Case { 100.0, 20 } })
    {
        SCOPED_TRACE (testing::Message() << c.bpm << " bpm, " << c.beats << " beats");
        SetUp();
        const int S = 480000; // 10 s
        prepare (48000.0, kBlock);
        loadSound (S, 2, [] (int ch, int i) { return 0.5f * std::sin (0.01f * (float) i + (float) ch); });
        p->engine->quantization = 0.0f;
        p->engine->beats = c.beats;
        p->setHostSync (true);
        p->setPlaying (true);
        const double ratio = (double) (float) ((60.0 / c.bpm) * c.beats / 10.0);

        double ppq = 0.0;
        int produced = 0;
        double energy = 0.0;
        bool finite = true;
        while (produced < 3 * 48000)
        {
            head.set (c.bpm, true, std::floor (ppq / 4.0) * 4.0, ppq);
            auto b = run (kBlock);
            ppq += kBlock / 48000.0 * c.bpm / 60.0;
            produced += kBlock;
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < kBlock; ++i)
                {
                    finite = finite && std::isfinite (b.getSample (ch, i));
                    energy += (double) b.getSample (ch, i) * b.getSample (ch, i);
                }
        }
        EXPECT_TRUE (finite);
        EXPECT_GT (energy, 1000.0);
        const double consumed = p->playPosition.load();
        const double expected = produced / ratio;
        EXPECT_NEAR (consumed, expected, 4096.0 + 0.005 * expected);
        TearDown();
    }
}

// The host's play head is the host's code: an exception from it (or from
// anything else the callback calls) must not reach the host's audio thread.
// The block it interrupted is silent, whatever the buffer held, and the
// next block plays on.
TEST_F (HostSync, AnExceptionInTheCallbackGivesOneSilentBlock)
{
    struct ThrowingPlayHead : juce::AudioPlayHead
    {
        juce::Optional<PositionInfo> getPosition() const override { throw std::runtime_error ("host failure"); }
    } throwing;

    setUpHostMode();
    startAtBar();
    ASSERT_GT (hostBlock (8.0, 8.5).getMagnitude (0, kBlock), 0.5f);

    p->setPlayHead (&throwing);
    juce::AudioBuffer<float> silent;
    EXPECT_NO_THROW (silent = run (kBlock));
    EXPECT_EQ (silent.getMagnitude (0, kBlock), 0.0f);
    EXPECT_EQ (p->levelLeftDb.load(), -100.0f);

    p->setPlayHead (&head);
    EXPECT_TRUE (p->isPlaying.load());
    EXPECT_GT (hostBlock (8.0, 8.6).getMagnitude (0, kBlock), 0.5f);
}
