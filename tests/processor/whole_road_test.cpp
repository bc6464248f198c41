// One request end to end on the real threads: the worker loads and
// factorizes, the message thread takes the result up, remixes and exports;
// and a load while the real audio callback plays.
#include "processor_test_support.h"

#include "remix.h"

#include "playback_fixture.h"

using namespace testsupport;

namespace
{
// Each test builds its own processors while this fixture's JUCE runtime is alive, so the test
// thread itself plays the message thread.
class WholeRoad : public ::testing::Test
{
protected:
    juce::ScopedJuceInitialiser_GUI juceRuntime;
    TempFolder temp;

    // What the editor's timer does with a finished result.
    static void takeUpResult (SorvaneAudioProcessor& p)
    {
        // A failed ASSERT leaves just this helper, not the calling test: the flag then stays as it
        // was and no remix runs.
        ASSERT_EQ (p.engine->resultReady.load(), 1);
        p.engine->resultReady.store (0);
        layer_reset_matrix (p.engine->mainLayer);
        p.remixIfIdle();
    }

    static juce::String savedState (SorvaneAudioProcessor& p)
    {
        juce::MemoryBlock block;
        p.getStateInformation (block);
        // Reads the state back the way a host's saved block is decoded, so the comparison covers
        // the written form and not the live fields.
        auto xml = juce::AudioProcessor::getXmlFromBinary (block.getData(), static_cast<int> (block.getSize()));
        return xml->getStringAttribute ("MAIN_STATE");
    }
};

// Calls processBlock like a host's audio thread, with a play head whose
// position advances block by block (120 BPM, 4/4).
class HostAudioThread
{
public:
    HostAudioThread (SorvaneAudioProcessor& processor, double rate, int blockSize)
        : p (processor), n (blockSize), sampleRate (rate)
    {
        // The play head is in place and holds a first position before the thread starts, so even
        // the first callback finds valid values. From then on advance runs on the worker alone,
        // which is why samples and head need no lock.
        p.setPlayHead (&head);
        advance();
        worker = std::thread ([this] {
            juce::AudioBuffer<float> buffer (2, n);
            juce::MidiBuffer midi;
            while (running.load())
            {
                p.processBlock (buffer, midi);
                advance();
                ++blocks;
                // A 256-sample block at 44.1 kHz lasts about 5.8 ms. Pausing for 0.5 ms runs
                // callbacks faster than real time, giving a load more chances to meet one, and
                // still lets other threads in.
                std::this_thread::sleep_for (std::chrono::microseconds (500));
            }
        });
    }

    // The order matters: the play head may be taken away only after join, when no callback can be
    // reading it. Declare this object after its processor, so that it is destroyed first.
    ~HostAudioThread()
    {
        running.store (false);
        worker.join();
        p.setPlayHead (nullptr);
    }

    std::atomic<int> blocks { 0 };

private:
    void advance()
    {
        // 120 BPM is two quarter notes a second. At 44.1 kHz, 110250 samples are 2.5 s, so ppq is
        // 5 and the bar start, rounded down to a multiple of 4, is 4.
        const double ppq = samples / sampleRate * 2.0;
        head.set (120.0, true, std::floor (ppq / 4.0) * 4.0, ppq);
        samples += n;
    }

    SorvaneAudioProcessor& p;
    const int n;
    const double sampleRate;
    double samples = 0.0;
    TestPlayHead head;
    std::atomic<bool> running { true };
    std::thread worker;
};
} // namespace

TEST_F (WholeRoad, LoadFactorizeTakeUpRemixExport)
{
    for (const int channels : { 1, 2 })
    {
        SCOPED_TRACE (channels);
        const double rate = 44100.0;
        const juce::File sound = writeWav (temp.file ("road.wav"), makeMusic (channels, 22050, rate), rate, 16);

        SorvaneAudioProcessor p;
        p.prepareToPlay (rate, 512);
        p.mainSoundPath = sound.getFullPathName();
        p.startFactorization (p.mainSoundPath, 3);
        // Checked before any waiting: the request itself has to raise the flag, not the worker at
        // some later time.
        EXPECT_TRUE (p.factorizing.load());

        ASSERT_TRUE (waitForWorker (p));
        const NmfLayer& L = *p.engine->mainLayer;
        EXPECT_FALSE (p.factorizing.load());
        EXPECT_FALSE (p.loadFailed.load());
        EXPECT_EQ (L.isFactorized.load(), 1);
        EXPECT_EQ (L.numComponentsOut, 3);
        EXPECT_EQ (L.numSamples, 22050);
        EXPECT_EQ (p.playStart.load(), 0);
        EXPECT_EQ (p.playEnd.load(), 22050);
        EXPECT_EQ (p.engine->beats.load(), 1); // half a second
        EXPECT_EQ (p.engine->reallocMixBuffers, 0); // consumed by the factorization

        // The remix is skipped while the worker is busy, then runs.
        p.mixChanged.store (false);
        takeUpResult (p);
        EXPECT_TRUE (p.mixChanged.load());
        EXPECT_EQ (savedState (p), "311131113");
        // The remix alternates between two buffer pairs. The pair marked as last written must also
        // be the one published in currentMix, or playback would go on with the older mix.
        const MixPair written = p.engine->lastWrittenPairIsA.load() != 0 ? p.engine->mixA : p.engine->mixB;
        EXPECT_TRUE (p.engine->currentMix.names (written));

        const juce::File out = temp.file (SorvaneAudioProcessor::exportFileName (p.mainSoundPath, juce::Time::getCurrentTime()));
        EXPECT_TRUE (out.getFileName().startsWith ("road_SORVANE_"));
        p.bounceToWavFile (out);

        double outRate = 0.0;
        int bits = 0;
        const auto exported = readSound (out, &outRate, &bits);
        ASSERT_EQ (exported.getNumChannels(), channels);
        ASSERT_EQ (exported.getNumSamples(), 22050);
        EXPECT_EQ (outRate, rate);
        EXPECT_EQ (bits, 16);

        // The export holds the remix, which sums the components back into
        // something close to the sound (slightly quieter, at the pans).
        double dot = 0.0, energyMix = 0.0, energyDry = 0.0;
        // Leaves out 200 samples at each end (22050 - 200 = 21850), so neither check says anything
        // about the edges.
        for (int j = 200; j < 21850; ++j)
        {
            // 1/16384 is two steps of a 16-bit sample, which leaves room for the rounding done by
            // the export.
            EXPECT_NEAR (exported.getSample (0, j), written.left[j], 1.0f / 16384.0f);
            dot += exported.getSample (0, j) * p.mainSound.getSample (0, j);
            energyMix += exported.getSample (0, j) * exported.getSample (0, j);
            energyDry += p.mainSound.getSample (0, j) * p.mainSound.getSample (0, j);
        }
        // Normalized correlation ignores level: a copy at half the volume gives 0.5E / sqrt (0.25E
        // * E) = 1. Only a change in the waveform lowers it.
        EXPECT_GT (dot / std::sqrt (energyMix * energyDry), 0.95);
    }
}

TEST_F (WholeRoad, LoadWhileTheRealCallbackPlays)
{
    const double rate = 44100.0;
    // The two sounds differ in length and channel count, so the final checks on 15000 samples
    // cannot pass on leftovers of the first.
    const juce::File first = writeWav (temp.file ("first.wav"), makeMusic (2, 11025, rate), rate, 16);
    const juce::File second = writeWav (temp.file ("second.wav"), makeMusic (1, 15000, rate), rate, 16);

    for (const bool host : { false, true })
    {
        SCOPED_TRACE (host ? "host mode" : "direct mode");
        SorvaneAudioProcessor p;
        p.prepareToPlay (rate, 256);
        p.startFactorization (first.getFullPathName(), 2);
        ASSERT_TRUE (waitForWorker (p));
        takeUpResult (p);

        p.setHostSync (host);
        HostAudioThread audio (p, rate, 256);
        p.setPlaying (true);
        // setPlaying only asks; the callback does the starting. In host mode it waits for a bar,
        // which can take 88200 / 256, or about 345 blocks.
        ASSERT_TRUE (pumpUntil ([&] { return p.isPlaying.load(); }, 20000));
        // Lowered once playback runs, so that finding it raised below points to the stop made for
        // the second load.
        p.transportChanged.store (false);

        p.startFactorization (second.getFullPathName(), 2);
        ASSERT_TRUE (waitForWorker (p));

        EXPECT_FALSE (p.isPlaying.load());
        EXPECT_TRUE (p.transportChanged.load());
        // The request and the hold must both be down again once the worker is done, since the
        // callback stays silent while a hold is up.
        EXPECT_FALSE (p.stopRequested.load());
        EXPECT_FALSE (p.soundSwapHold.load());
        EXPECT_EQ (p.engine->mainLayer->numSamples, 15000);
        EXPECT_EQ (p.engine->mainLayer->isFactorized.load(), 1);
        EXPECT_EQ (p.engine->resultReady.load(), 1);
        EXPECT_EQ (p.playEnd.load(), 15000);
        EXPECT_GT (audio.blocks.load(), 0);
    }
}
