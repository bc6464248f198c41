// The worker's run: a cancel that came too late for one run does not
// cancel the next, and a change of the processing rate that a host makes
// while a run works is announced when the run ends, whether its load
// succeeded or kept the previous sound.
#include "processor_test_support.h"

#include "nmf_engine.h"

using namespace testsupport;

namespace
{
class FactorizationThreadRun : public ::testing::Test
{
protected:
    juce::ScopedJuceInitialiser_GUI juceRuntime;
    TempFolder temp;
    SorvaneAudioProcessor p;

    void SetUp() override { p.prepareToPlay (44100.0, 512); }
    void TearDown() override { waitForWorker (p); }

    bool factorize (const juce::File& file, int K)
    {
        p.startFactorization (file.getFullPathName(), K);
        return waitForWorker (p);
    }
};
} // namespace

TEST_F (FactorizationThreadRun, ACancelPressedAfterTheLastPollDoesNotCancelTheNextRun)
{
    const auto sound = writeWav (temp.file ("a.wav"), makeMusic (1, 22050, 44100.0), 44100.0, 16);
    ASSERT_TRUE (factorize (sound, 2));
    ASSERT_EQ (p.engine->resultReady.load(), 1);

    // Cancel pressed while the finished run was leaving: nobody polls it.
    p.engine->cancelRequested.store (1);
    p.engine->resultReady.store (0);

    ASSERT_TRUE (factorize (sound, 3));
    EXPECT_EQ (p.engine->resultReady.load(), 1);
    EXPECT_EQ (p.engine->mainLayer->isFactorized.load(), 1);
    EXPECT_EQ (p.engine->mainLayer->nmf.numComponents, 3);
    EXPECT_EQ (p.engine->cancelRequested.load(), 0);
}

// prepareToPlay leaves the layer to a busy worker; what the layer holds
// when the run ends decides. The run is played on this thread, so the
// host's call lands between its start and its end for certain.
TEST_F (FactorizationThreadRun, ARateChangedDuringARunIsAnnouncedWhenItEnds)
{
    const auto sound = writeWav (temp.file ("a.wav"), makeMusic (2, 22050, 44100.0), 44100.0, 16);
    ASSERT_TRUE (factorize (sound, 2));
    ASSERT_FALSE (p.sampleRateChanged.load());

    struct Case
    {
        const char* what;
        juce::String path;
        bool announced; // the layer's sound is at another rate than the host's
    };
    const Case cases[] {
        // The load reads the new rate: its sound is already at that rate.
        { "a load after the change", sound.getFullPathName(), false },
        // The load fails and the previous sound, at the old rate, stays.
        { "a failed load", temp.file ("missing.wav").getFullPathName(), true },
    };
    double rate = 44100.0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        p.sampleRateChanged.store (false);
        p.loadFailed.store (false);
        p.factorizing.store (true); // the run has begun
        rate = rate == 44100.0 ? 48000.0 : 44100.0;
        p.prepareToPlay (rate, 512);
        EXPECT_FALSE (p.sampleRateChanged.load()) << "decided while the worker was busy";

        p.factorizationThread.setSoundPath (c.path);
        p.factorizationThread.numComponents.store (2);
        p.factorizationThread.run();

        EXPECT_FALSE (p.factorizing.load());
        EXPECT_EQ (p.sampleRateChanged.load(), c.announced);
    }
}
