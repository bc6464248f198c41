// A host saves its project while the worker is loading and factorizing (an
// autosave, or the user saving at that moment). The worker owns the
// component count and the time shifts then; the save holds what the running
// work leads to, so nothing of a project being restored is lost by saving it
// again before the restore has finished.
#include "processor_test_support.h"
#include "watchdog.h"

using namespace testsupport;

namespace
{
class SaveWhileBusy : public ::testing::Test
{
protected:
    juce::ScopedJuceInitialiser_GUI juceRuntime;
    TempFolder temp;

    static juce::ValueTree saved (SorvaneAudioProcessor& p)
    {
        juce::MemoryBlock block;
        p.getStateInformation (block);
        auto xml = juce::AudioProcessor::getXmlFromBinary (block.getData(), static_cast<int> (block.getSize()));
        return juce::ValueTree::fromXml (*xml);
    }

    template <typename T>
    static std::vector<T> numbers (const juce::var& value)
    {
        std::vector<T> out;
        if (const auto* block = value.getBinaryData())
            for (size_t i = 0; i + 4 <= block->getSize(); i += 4)
            {
                T v;
                std::memcpy (&v, static_cast<const char*> (block->getData()) + i, 4);
                out.push_back (v);
            }
        return out;
    }
};
} // namespace

TEST_F (SaveWhileBusy, SaveDuringARestoreHoldsTheRestoredProject)
{
    Watchdog watchdog ("save while busy", std::chrono::seconds (120));
    const juce::File sound = writeWav (temp.file ("saved.wav"), makeMusic (2, 22050, 44100.0), 44100.0, 16);

    // The project as the host stored it.
    juce::MemoryBlock project;
    {
        SorvaneAudioProcessor source;
        source.mainSoundPath = sound.getFullPathName();
        NmfLayer& L = *source.engine->mainLayer;
        L.nmf.numComponents = 3;
        const float gains[] = { 0.5f, 1.5f, 2.0f };
        const int32_t shifts[] = { 0, 64, 128 };
        for (int i = 0; i < 3; ++i)
        {
            L.componentGains[i] = gains[i];
            source.engine->shiftSamples[i] = shifts[i];
        }
        source.engine->beats.store (12);
        source.playStart.store (100);
        source.playEnd.store (900);
        source.getStateInformation (project);
    }

    // Another project plays in host mode; its load waits for a bar that this
    // audio thread never brings, so the worker stays busy.
    SorvaneAudioProcessor p;
    p.sampleRate = 44100.0;
    installResult (p, 4000, 5, 2);
    p.hostSync.store (true);
    p.bypassStretch.store (false);
    markPlaying (p);
    FakeAudioThread audio (p, 0);

    p.setStateInformation (project.getData(), static_cast<int> (project.getSize()));
    ASSERT_TRUE (pumpUntil ([&] { return p.factorizing.load() && p.stopOnNextBar.load(); }, 10000));
    juce::Thread::sleep (50);
    ASSERT_TRUE (p.factorizing.load());

    const juce::ValueTree during = saved (p);
    EXPECT_EQ (static_cast<int> (during.getProperty ("K")), 3);
    EXPECT_EQ (static_cast<int> (during.getProperty ("BEATS")), 12);
    EXPECT_EQ (static_cast<int> (during.getProperty ("start_s")), 100);
    EXPECT_EQ (static_cast<int> (during.getProperty ("end_s")), 900);
    EXPECT_EQ (numbers<float> (during.getProperty ("ACT_GAINS")), (std::vector<float> { 0.5f, 1.5f, 2.0f }));
    EXPECT_EQ (numbers<int32_t> (during.getProperty ("SHIFT_SAMPLES")), (std::vector<int32_t> { 0, 64, 128 }));
    EXPECT_EQ (during.getProperty ("MAIN_FILEPATH").toString(), sound.getFullPathName());

    // Leaving host mode lets the load stop playback at the next block.
    p.hostSync.store (false);
    ASSERT_TRUE (pumpUntil ([&] { return ! p.isTimerRunning(); }, 60000));
    ASSERT_TRUE (waitForWorker (p));
    EXPECT_EQ (p.engine->mainLayer->nmf.numComponents, 3);
    EXPECT_TRUE (p.stateRestored.load());
}

TEST_F (SaveWhileBusy, SaveDuringANewLoadHoldsItsComponentCount)
{
    Watchdog watchdog ("save while busy", std::chrono::seconds (120));
    const juce::File sound = writeWav (temp.file ("next.wav"), makeMusic (1, 22050, 44100.0), 44100.0, 16);

    SorvaneAudioProcessor p;
    p.sampleRate = 44100.0;
    installResult (p, 4000, 5, 2);
    p.engine->shiftSamples[1] = 256;
    p.hostSync.store (true);
    p.bypassStretch.store (false);
    markPlaying (p);
    FakeAudioThread audio (p, 0);

    p.startFactorization (sound.getFullPathName(), 4);
    ASSERT_TRUE (pumpUntil ([&] { return p.stopOnNextBar.load(); }, 10000));
    juce::Thread::sleep (50);
    ASSERT_TRUE (p.factorizing.load());

    const juce::ValueTree during = saved (p);
    EXPECT_EQ (static_cast<int> (during.getProperty ("K")), 4);
    EXPECT_EQ (numbers<int32_t> (during.getProperty ("SHIFT_SAMPLES")), (std::vector<int32_t> { 0, 0, 0, 0 }));
    EXPECT_EQ (during.getProperty ("MAIN_STATE").toString().length(), 16);

    p.hostSync.store (false);
    ASSERT_TRUE (waitForWorker (p));
    EXPECT_EQ (p.engine->mainLayer->nmf.numComponents, 4);
}
