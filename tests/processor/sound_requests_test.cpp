// The sound's path names the sound whose result the processor holds: a
// dropped or chosen file is a request until the loader has opened it.
#include "processor_test_support.h"

using namespace testsupport;

namespace
{
class SoundRequests : public ::testing::Test
{
protected:
    juce::ScopedJuceInitialiser_GUI juceRuntime;
    TempFolder temp;
    SorvaneAudioProcessor p;
    juce::File first, second;

    void SetUp() override
    {
        p.prepareToPlay (44100.0, 512);
        first = writeWav (temp.file ("first.wav"), makeMusic (1, 22050, 44100.0), 44100.0, 16);
        second = writeWav (temp.file ("second.wav"), makeMusic (2, 22050, 44100.0), 44100.0, 16);
        // The sound that is loaded and factorized to begin with.
        ASSERT_TRUE (p.requestSoundFile (first.getFullPathName()));
        startAsTheEditorDoes (2);
        ASSERT_TRUE (waitForWorker (p));
        ASSERT_TRUE (pumpUntil ([this] { return p.mainSoundPath == first.getFullPathName(); }, 10000));
    }

    void TearDown() override { waitForWorker (p); }

    void startAsTheEditorDoes (int K) { p.startFactorization (p.soundPathToFactorize(), K); }

    juce::String savedPath()
    {
        juce::MemoryBlock block;
        p.getStateInformation (block);
        auto xml = juce::AudioProcessor::getXmlFromBinary (block.getData(), static_cast<int> (block.getSize()));
        return xml != nullptr ? xml->getStringAttribute ("MAIN_FILEPATH") : juce::String();
    }

    void expectNamesTheFirstSound()
    {
        EXPECT_EQ (p.mainSoundPath, first.getFullPathName());
        EXPECT_EQ (savedPath(), first.getFullPathName());
        EXPECT_TRUE (SorvaneAudioProcessor::exportFileName (p.mainSoundPath, juce::Time::getCurrentTime())
                         .startsWith ("first_SORVANE_"));
    }
};
} // namespace

TEST_F (SoundRequests, ALoadedRequestBecomesTheMainSound)
{
    ASSERT_TRUE (p.requestSoundFile (second.getFullPathName()));
    // Requested, not loaded: the sound still loaded keeps its name.
    EXPECT_EQ (p.soundPathToFactorize(), second.getFullPathName());
    expectNamesTheFirstSound();

    startAsTheEditorDoes (2);
    EXPECT_TRUE (p.requestedSoundPath.isEmpty()) << "the start takes the request";
    ASSERT_TRUE (waitForWorker (p));
    ASSERT_TRUE (pumpUntil ([this] { return p.mainSoundPath == second.getFullPathName(); }, 10000));
    EXPECT_EQ (savedPath(), second.getFullPathName());
    EXPECT_EQ (p.engine->mainLayer->factorizedChannels, 2);
}

TEST_F (SoundRequests, AFileThatDoesNotOpenRenamesNothing)
{
    const juce::File text = temp.file ("notes.wav");
    text.replaceWithText ("not a sound");
    for (const juce::File& bad : { text, temp.file ("missing.wav") })
    {
        SCOPED_TRACE (bad.getFileName());
        p.loadFailed = false;
        ASSERT_TRUE (p.requestSoundFile (bad.getFullPathName()));
        startAsTheEditorDoes (2);
        ASSERT_TRUE (waitForWorker (p));
        EXPECT_TRUE (p.loadFailed.load());
        juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
        expectNamesTheFirstSound();
        EXPECT_EQ (p.soundPathToFactorize(), first.getFullPathName()) << "FACTORIZE takes up the loaded sound again";
    }
}

TEST_F (SoundRequests, ARequestThatIsNeverStartedIsDropped)
{
    // A memory warning answered "No".
    ASSERT_TRUE (p.requestSoundFile (second.getFullPathName()));
    p.dropSoundRequest();
    EXPECT_EQ (p.soundPathToFactorize(), first.getFullPathName());
    expectNamesTheFirstSound();
}

TEST_F (SoundRequests, RequestsAreRefusedWhileTheWorkerRuns)
{
    EXPECT_FALSE (p.requestSoundFile ({}));

    startAsTheEditorDoes (8); // the first sound again
    ASSERT_TRUE (p.factorizing.load());
    EXPECT_FALSE (p.requestSoundFile (second.getFullPathName()));
    EXPECT_TRUE (p.requestedSoundPath.isEmpty());
    ASSERT_TRUE (waitForWorker (p));
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    expectNamesTheFirstSound();
    EXPECT_EQ (p.engine->mainLayer->nmf.numComponents, 8);
}

// A restore names its own sound, even one that does not open (a drive not
// mounted): neither a pending request nor a load that began before the
// restore renames it, whether that load reported before the restore (its
// path not handed over yet) or reports while the restore waits for it.
TEST_F (SoundRequests, ARestoreSupersedesEveryEarlierRequest)
{
    const juce::String gone = temp.file ("unmounted.wav").getFullPathName();
    p.mainSoundPath = gone;
    juce::MemoryBlock saved;
    p.getStateInformation (saved);

    for (const bool loadStillRunning : { false, true })
    {
        SCOPED_TRACE (loadStillRunning ? "load of the second sound running" : "second sound reported");
        p.loadFailed = false;
        ASSERT_TRUE (p.requestSoundFile (second.getFullPathName()));
        if (loadStillRunning)
        {
            startAsTheEditorDoes (2);
            ASSERT_TRUE (p.factorizationThread.isThreadRunning() || p.factorizing.load());
        }
        else
        {
            p.soundFileLoaded (second.getFullPathName()); // as a run that loaded it reports
        }
        p.setStateInformation (saved.getData(), static_cast<int> (saved.getSize()));
        EXPECT_TRUE (p.requestedSoundPath.isEmpty());

        // The restore's own run starts once the running one has ended, and
        // fails to open its sound.
        ASSERT_TRUE (pumpUntil ([this] {
            return p.loadFailed.load() && ! p.factorizing.load() && ! p.factorizationThread.isThreadRunning();
        }));
        juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
        EXPECT_EQ (p.mainSoundPath, gone);
        EXPECT_EQ (savedPath(), gone);
    }
}

// Stopping the worker (as a quit does): a run stopped in its load gives the
// load up and hands the previous sound and result back, still named as
// before; a run stopped in its decomposition leaves no result. An idle
// worker is left alone.
TEST_F (SoundRequests, StoppingTheWorkerGivesUpALoadOrCancelsADecomposition)
{
    const NmfLayer& layer = *p.engine->mainLayer;
    const auto longSound = writeWav (temp.file ("long.wav"), makeMusic (2, 30 * 44100, 44100.0), 44100.0, 16);
    p.engine->resultReady.store (0); // the first result taken up, as an editor would

    p.stopWorker();
    EXPECT_EQ (layer.isFactorized.load(), 1);

    ASSERT_TRUE (p.requestSoundFile (longSound.getFullPathName()));
    startAsTheEditorDoes (8);
    p.stopWorker();
    ASSERT_TRUE (waitForWorker (p));
    EXPECT_EQ (layer.isFactorized.load(), 1) << "the previous result is back";
    EXPECT_EQ (layer.numSamples.load(), 22050);
    EXPECT_FALSE (p.loadFailed.load());
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    expectNamesTheFirstSound();

    ASSERT_TRUE (p.requestSoundFile (longSound.getFullPathName()));
    startAsTheEditorDoes (8);
    ASSERT_TRUE (pumpUntil ([this, &layer] {
        const double progress = layer.progress.load();
        return p.workerStage.load() == SorvaneAudioProcessor::WorkerStage::factorizing && progress > 0.0
               && progress < 0.5;
    }));
    p.stopWorker();
    ASSERT_TRUE (waitForWorker (p, 30000));
    EXPECT_EQ (layer.isFactorized.load(), 0);
    EXPECT_EQ (p.engine->resultReady.load(), 0);
    EXPECT_EQ (layer.numSamples.load(), 30 * 44100) << "the long sound had been loaded";
}
