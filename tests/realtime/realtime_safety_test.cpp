// The audio callback allocates and frees nothing, in every mode it runs in.
// Each processBlock call runs armed; set-up and checks run disarmed.
#include "allocation_guard.h"
#include "processor/playback_fixture.h"

#include <rubberband/RubberBandStretcher.h>

namespace
{
class RealtimeSafety : public PlaybackFixture
{
protected:
    juce::AudioBuffer<float> hostBuffer { 2, 4096 };

    void SetUp() override
    {
        PlaybackFixture::SetUp();
        allocation_guard::reset();
    }

    void TearDown() override
    {
        if (allocation_guard::violations() > 0)
            allocation_guard::printFirstViolation();
        PlaybackFixture::TearDown();
    }

    // One armed callback of n samples on a buffer made beforehand.
    void block (int n)
    {
        hostBuffer.setSize (2, n, false, false, true);
        {
            allocation_guard::ScopedArm armed;
            p->processBlock (hostBuffer, midi);
        }
        ASSERT_EQ (allocation_guard::violations(), 0) << "allocation in processBlock";
    }

    void blocks (int count, int n)
    {
        for (int i = 0; i < count; ++i)
            block (n);
    }
};
} // namespace

TEST_F (RealtimeSafety, GuardCatchesAnAllocation)
{
    {
        allocation_guard::ScopedArm armed;
        void* volatile block = ::operator new (16);
        ::operator delete (block);
    }
    EXPECT_EQ (allocation_guard::violations(), 2);
    allocation_guard::reset();
    if (allocation_guard::watchesMalloc())
    {
        {
            allocation_guard::ScopedArm armed;
            void* volatile block = std::malloc (16);
            std::free (block);
        }
        EXPECT_EQ (allocation_guard::violations(), 2);
        allocation_guard::reset();
    }
}

TEST_F (RealtimeSafety, DirectModeThroughEveryRequest)
{
    const int n = 512;
    prepare (48000.0, n);
    loadSound (48000, 2, wetA, [] (int, int i) { return (float) (i % 100) * 0.01f; }, ones);

    blocks (3, n); // stopped
    p->setPlaying (true);
    blocks (4, n); // fade-in, then plain

    publishB();
    blocks (2, n); // crossfade

    p->requestJumpNow (1000, false);
    blocks (2, n);
    p->requestJumpAt (p->playPosition.load() + 100, 5000, false);
    blocks (2, n);
    p->requestJumpOnGrid (1234.5f, 200, false);
    blocks (3, n);

    p->setDryWetTarget (0.3f);
    p->setVolumeTarget (1.2f);
    blocks (12, n); // both smoothers moving

    p->setPlayRange (10000, 11000); // pending
    p->requestJumpNow (10000, true);
    blocks (8, n); // partial-range wraps with fades

    p->resetPlayRange (48000);
    blocks (2, n);
    p->requestJumpNow (47800, false);
    blocks (200, n); // whole-sound wraps

    p->setLooping (false);
    p->requestJumpNow (47000, false);
    blocks (4, n); // range end without looping
    EXPECT_FALSE (p->isPlaying.load());

    p->setLooping (true);
    p->playPosition = 0;
    p->setPlaying (true);
    blocks (2, n);
    p->setPlaying (false);
    blocks (2, n); // requested stop

    p->setPlaying (true);
    blocks (1, n);
    publishB();
    blocks (1, 2 * n); // oversize block
    blocks (1, 333);   // odd size
    p->setPlaying (true);
    p->soundSwapHold = true;
    blocks (2, n); // loader hold
    p->soundSwapHold = false;
}

TEST_F (RealtimeSafety, HostModeThroughBarsTempoChangesAndStops)
{
    const int n = 512;
    prepare (48000.0, n);
    loadSound (96000, 2, wetA, nullptr, ones);
    p->setHostSync (true);
    p->setPlaying (true); // armed for the next bar

    double ppq = 3.5;
    auto advance = [&] (double bpm, bool playing) {
        head.set (bpm, playing, std::floor (ppq / 4.0) * 4.0, ppq);
        block (n);
        ppq += (double) n / 48000.0 * bpm / 60.0;
    };

    for (int i = 0; i < 10; ++i)
        advance (120.0, true); // not yet a bar
    while (! p->isPlaying.load())
        advance (120.0, true); // start at the bar
    for (int i = 0; i < 200; ++i)
        advance (120.0 + (i % 7), true); // tempo moving: a new ratio every block

    publishB();
    advance (128.0, true);
    p->requestJumpNow (5000, false);
    advance (128.0, true);
    p->setPlaying (false); // stop at the next bar
    for (int i = 0; i < 200 && p->isPlaying.load(); ++i)
        advance (128.0, true);
    EXPECT_FALSE (p->isPlaying.load());

    p->setPlaying (true);
    for (int i = 0; i < 400 && ! p->isPlaying.load(); ++i)
        advance (90.0, true);
    ASSERT_TRUE (p->isPlaying.load());
    for (int i = 0; i < 20; ++i)
        advance (90.0, true);
    advance (90.0, false); // host stops: fade-out and stretcher reset
    EXPECT_FALSE (p->isPlaying.load());
    advance (90.0, false);
    for (int i = 0; i < 400 && ! p->isPlaying.load(); ++i)
        advance (90.0, true); // restarts at the next bar
    ASSERT_TRUE (p->isPlaying.load());

    p->setLooping (false);
    p->requestJumpNow (90000, false);
    for (int i = 0; i < 400 && p->isPlaying.load(); ++i)
        advance (90.0, true); // range end in host mode
    EXPECT_FALSE (p->isPlaying.load());

    p->setLooping (true);
    head.info = {};
    block (n); // no position
    head.set (0.0, true, 8.0, 9.0);
    block (n); // no tempo: host sync falls back
    EXPECT_FALSE (p->hostSync.load());
}

// Beats and tempo far apart in both directions: every block sets a new
// ratio between 1/4 and 48. (Below about 1/5 Rubber Band switches to a
// larger FFT and reallocates its transient detector on every such switch;
// no set-up can prepare for that, so the sweep stays above it.)
TEST_F (RealtimeSafety, StretchRatiosAcrossTheTempoRange)
{
    const int n = 256;
    prepare (44100.0, n);
    loadSound (88200, 1, wetA, nullptr, nullptr, 44100.0);
    p->engine->quantization = 0.0f;
    p->setHostSync (true);
    p->setPlaying (true);
    const double tempos[] = { 40.0, 240.0, 121.0, 63.5, 200.0 };
    const int beats[] = { 2, 64, 7, 32, 3, 48 };
    double ppq = 0.0;
    for (int i = 0; i < 300; ++i)
    {
        const double bpm = tempos[i % 5];
        p->engine->beats = beats[(i / 5) % 6];
        head.set (bpm, true, std::floor (ppq / 4.0) * 4.0, ppq);
        block (n);
        ppq += (double) n / 44100.0 * bpm / 60.0;
    }
    EXPECT_TRUE (p->isPlaying.load());
    for (int ch = 0; ch < 2; ++ch)
        for (int k = 0; k < n; ++k)
            ASSERT_TRUE (std::isfinite (hostBuffer.getSample (ch, k)));
}

// Host tempos far outside music (a host's glitch, a tempo automation gone
// wrong) ask for ratios beyond the ones the stretcher was made ready for.
TEST_F (RealtimeSafety, AbsurdHostTemposAllocateNothing)
{
    const int n = 512;
    prepare (48000.0, n);
    loadSound (24000, 2, wetA, wetA, nullptr, 48000.0);
    p->engine->quantization = 0.0f;
    p->setHostSync (true);
    p->setPlaying (true);
    const double tempos[] = { 1.0e-3, 1.0e4, 0.5, 6400.0, 120.0, 1.0e-6, 1.0e5, 4.0 };
    double ppq = 0.0;
    for (int i = 0; i < 160; ++i)
    {
        const double bpm = tempos[(i / 10) % 8];
        head.set (bpm, true, std::floor (ppq / 4.0) * 4.0, ppq);
        block (n);
        ppq += 0.25;
        for (int ch = 0; ch < 2; ++ch)
            for (int k = 0; k < n; ++k)
                ASSERT_TRUE (std::isfinite (hostBuffer.getSample (ch, k)));
    }
    EXPECT_TRUE (p->isPlaying.load());
}
