// Playback with the message thread remixing (the engine's own remix, through
// the processor's mix operations) and sending jumps at the same time: no
// published remix is lost and the pair being played is never the one being
// written.
#include "playback_fixture.h"

#include "cell_state.h"
#include "mix_pair.h"

#include <chrono>
#include <thread>

using PlaybackThreads = PlaybackFixture;

TEST_F (PlaybackThreads, RemixesPublishedDuringPlaybackAreAllTakenUp)
{
    const int S = 4096;
    const int n = 128;
    prepare (48000.0, n);
    // Both pairs start at the first remix's level, so the blocks played
    // before it is taken up are in range too.
    const SampleFn firstLevel = [] (int, int) { return 0.5f; };
    loadSound (S, 2, firstLevel, nullptr, firstLevel);

    // One stereo component of constant level 0.5; the message thread's
    // remixes give it the gains 1.0, 1.1 and 1.2 in turn, so every mix the
    // remix writes is constant and the crossfades stay between its levels.
    auto* e = p->engine.get();
    NmfLayer& L = *e->mainLayer;
    L.numComponentsOut = 1;
    L.numOutL = L.numOutR = 1;
    L.factorizedChannels = 2;
    L.nmf.numComponents = 1;
    L.componentOutL = static_cast<float**> (std::calloc (1, sizeof (float*)));
    L.componentOutR = static_cast<float**> (std::calloc (1, sizeof (float*)));
    L.componentOutL[0] = makeArray (S, [] (int, int) { return 0.5f; }, 0);
    L.componentOutR[0] = makeArray (S, [] (int, int) { return 0.5f; }, 1);
    L.stateMatrix[0][0] = cellValue (CellState::On);
    e->panLeft[0] = e->panRight[0] = 1.0f;
    L.layerGain = 1.0f;
    e->normalizePeak = 0;

    p->setPlaying (true);

    constexpr int kRemixes = 300;
    std::atomic<bool> done { false };
    std::atomic<int> published { 0 };
    float lastGain = 0.0f;
    std::thread messageThread ([&] {
        // The remix as the mix controls run it: a refused remix (a swap
        // still pending) is run again, as the editor's timer does.
        for (int round = 0; round < kRemixes && ! done.load(); ++round)
        {
            const float gain = 1.0f + (float) (round % 3) * 0.1f;
            p->setComponentGain (0, gain);
            while (e->remixRetry != 0 && ! done.load())
            {
                std::this_thread::yield();
                p->remixIfIdle();
            }
            lastGain = gain;
            published.fetch_add (1);
            if (round % 7 == 0)
                p->requestJumpNow (round % S, false);
        }
    });

    juce::AudioBuffer<float> b (2, n);
    bool inRange = true;
    // Runs until every remix is published (the other thread may be slow to
    // get going on a busy machine); the time limit only guards a hang.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds (30);
    while (published.load() < kRemixes && std::chrono::steady_clock::now() < giveUp)
    {
        std::this_thread::yield();
        p->processBlock (b, midi);
        // Every level played is one a remix made, or a fade or crossfade
        // between them. (A pair read while the remix writes it is a data
        // race, which the ThreadSanitizer run of this suite reports.)
        for (int ch = 0; ch < 2; ++ch)
            for (int k = 0; k < n; ++k)
            {
                const float v = b.getSample (ch, k);
                inRange = inRange && std::isfinite (v) && std::abs (v) <= 0.6f + 1.0e-4f;
            }
    }
    done = true;
    messageThread.join();
    run (n);
    run (n);

    EXPECT_TRUE (inRange);
    EXPECT_EQ (published.load(), kRemixes);
    EXPECT_EQ (e->swapPending.load(), 0);
    EXPECT_EQ (e->remixRetry, 0);

    // The last remix is what plays: the pair written last, at its gain.
    const bool aLast = e->lastWrittenPairIsA.load() != 0;
    const MixPair last = aLast ? e->mixA : e->mixB;
    EXPECT_TRUE (e->currentMix.names (last));
    EXPECT_FLOAT_EQ (last.left[0], 0.5f * lastGain);
    EXPECT_FLOAT_EQ (last.right[S - 1], 0.5f * lastGain);
    const auto out = run (n);
    EXPECT_NEAR (out.getSample (0, n - 1), 0.5f * lastGain * p->volumeSmoother.getCurrentValue(), 1.0e-5f);
}
