// Jumps on the beat grid never wait beyond the end of the playing range, and
// a jump that playback never reached does not outlive a stop.
#include "playback_fixture.h"

using LoopEndJump = PlaybackFixture;

TEST_F (LoopEndJump, GridJumpIsArmedAtMostAtTheRangeEnd)
{
    struct Case
    {
        int rangeEnd, pos;
        float grid;
        int want;
    };
    for (const Case c : { Case { 1000, 250, 120.0f, 360 }, // inside the range: the next line
                          Case { 300, 250, 120.0f, 300 },  // line beyond the range end
                          Case { 300, 250, 50.0f, 300 },   // line exactly at the range end
                          Case { 100, 80, 64.0f, 100 },
                          Case { 0, 0, 10.0f, 0 } })       // empty range
    {
        SCOPED_TRACE (testing::Message() << "end " << c.rangeEnd << ", pos " << c.pos << ", grid " << c.grid);
        SetUp();
        prepare();
        loadSound (1000);
        p->playEnd = c.rangeEnd;
        p->playPosition = c.pos;
        p->isPlaying = true;
        p->requestJumpOnGrid (c.grid, 7, false);
        EXPECT_EQ (p->lastJumpRequest().when, JumpRequest::When::atSample);
        EXPECT_EQ (p->lastJumpRequest().at, c.want);
        EXPECT_EQ (p->lastJumpRequest().destination, 7);
        TearDown();
    }
}

// Loop [0, 100), next grid line at 128: the loop wraps before the line. The
// jump happens at the wrap point instead of staying armed for ever.
TEST_F (LoopEndJump, JumpBeyondTheLoopEndHappensAtTheWrap)
{
    prepare();
    loadSound (1000);
    p->playEnd = 100;
    p->playPosition = 80;
    startAndSettle (16); // 80 .. 96
    p->requestJumpOnGrid (64.0f, 10, false);
    ASSERT_EQ (p->lastJumpRequest().at, 100);

    run (16); // 96 .. 100, then from 10
    EXPECT_FALSE (p->jumpRequestPending());
    EXPECT_EQ (p->playPosition.load(), 22);
}

TEST_F (LoopEndJump, StopDropsAnArmedJumpButKeepsTheSelectedRange)
{
    struct Case
    {
        const char* name;
        bool looping;
        bool stopByRequest;
    };
    for (const Case c : { Case { "stop request", true, true }, Case { "range end without looping", false, false } })
    {
        SCOPED_TRACE (c.name);
        SetUp();
        prepare();
        loadSound (1000);
        p->playEnd = 120;
        p->playPosition = 100;
        p->setLooping (c.looping);
        startAndSettle (16); // 100 .. 116
        // A selection made while playing, to be taken with a jump at 900.
        p->setPlayRange (200, 400);
        p->requestJumpAt (900, 250, true);
        if (c.stopByRequest)
            p->setPlaying (false);
        run (16);
        ASSERT_FALSE (p->isPlaying.load());
        EXPECT_FALSE (p->jumpRequestPending());
        EXPECT_EQ (p->playStart.load(), 200);
        EXPECT_EQ (p->playEnd.load(), 400);

        // The next start plays on from where it stopped, without a jump.
        const int stoppedAt = p->playPosition.load();
        startAndSettle (16);
        EXPECT_EQ (p->playPosition.load(), stoppedAt + 16);
        TearDown();
    }
}

// A jump requested in the instant after the audio thread stopped (the
// message thread still saw playback running) is never taken up by it. The
// next start carries it out as a request made while stopped: the position
// moves, its range is taken, and no jump stays armed to fire later.
TEST_F (LoopEndJump, StartCarriesOutARequestLeftFromTheLastPlayback)
{
    prepare();
    loadSound (1000);
    p->playPosition = 40;
    p->isPlaying = true; // as the message thread saw it
    p->setPlayRange (300, 700);
    p->requestJumpAt (48, 500, true);
    p->isPlaying = false; // the audio thread had stopped meanwhile
    startAndSettle (16);
    EXPECT_FALSE (p->jumpRequestPending());
    EXPECT_EQ (p->playStart.load(), 300);
    EXPECT_EQ (p->playEnd.load(), 700);
    run (16);
    EXPECT_EQ (p->playPosition.load(), 532);
}
