// Playback with the message thread publishing remixes and sending jumps at
// the same time: no published remix is lost and the pair being played is
// never the one being written.
#include "playback_fixture.h"

#include <chrono>
#include <thread>

using PlaybackThreads = PlaybackFixture;

TEST_F (PlaybackThreads, RemixesPublishedDuringPlaybackAreAllTakenUp)
{
    const int S = 4096;
    const int n = 128;
    prepare (48000.0, n);
    loadSound (S, 2, ones, nullptr, ones);
    p->setPlaying (true);

    std::atomic<bool> done { false };
    std::atomic<int> published { 0 };
    std::thread messageThread ([&] {
        // The remix's side of the hand-over: write the pair not written
        // last, only while no switch is pending, then publish.
        auto* e = p->engine.get();
        for (int round = 0; round < 300 && ! done.load(); ++round)
        {
            while (e->swapPending.load() != 0 && ! done.load())
                std::this_thread::yield();
            const bool aWasLast = e->lastWrittenPairIsA.load() != 0;
            const MixPair target = aWasLast ? e->mixB : e->mixA;
            const float value = 1.0f + (float) (round % 3) * 0.1f;
            for (int i = 0; i < S; ++i)
            {
                target.left[i] = value;
                target.right[i] = value;
            }
            e->lastWrittenPairIsA.store (aWasLast ? 0 : 1);
            if (e->isPlaying.load() != 0)
                e->swapPending.store (1);
            else
                e->currentMix.set (target);
            published.fetch_add (1);
            if (round % 7 == 0)
                p->requestJumpNow (round % S, false);
        }
    });

    juce::AudioBuffer<float> b (2, n);
    bool finite = true;
    // Runs until every remix is published (the other thread may be slow to
    // get going on a busy machine); the time limit only guards a hang.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds (30);
    while (published.load() < 300 && std::chrono::steady_clock::now() < giveUp)
    {
        std::this_thread::yield();
        p->processBlock (b, midi);
        for (int k = 0; k < n; ++k)
            finite = finite && std::isfinite (b.getSample (0, k)) && std::abs (b.getSample (0, k)) <= 1.3f;
    }
    done = true;
    messageThread.join();
    run (n);

    EXPECT_TRUE (finite);
    EXPECT_EQ (published.load(), 300);
    EXPECT_EQ (p->engine->swapPending.load(), 0);
    const bool aLast = p->engine->lastWrittenPairIsA.load() != 0;
    EXPECT_TRUE (p->engine->currentMix.names (aLast ? p->engine->mixA : p->engine->mixB));
}
