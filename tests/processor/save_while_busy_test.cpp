// A host saves its project while the worker is loading and factorizing (an
// autosave, or the user saving at that moment), or while a restore has not
// finished: its sound is missing, or its result is not taken up yet. The
// save holds what the running work or the restore leads to, so nothing of a
// project being restored is lost by saving it again before the restore has
// finished. With no editor open the restore still ends with the whole
// project in place, loop range and beats included.
#include "processor_test_support.h"
#include "watchdog.h"

#include "time_shifts.h"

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

    static juce::ValueTree treeOf (const juce::MemoryBlock& block)
    {
        auto xml = juce::AudioProcessor::getXmlFromBinary (block.getData(), static_cast<int> (block.getSize()));
        return xml != nullptr ? juce::ValueTree::fromXml (*xml) : juce::ValueTree();
    }

    // Every property and every parameter value of the project, one by one.
    static void expectSameProject (const juce::ValueTree& project, const juce::ValueTree& saved)
    {
        ASSERT_TRUE (project.isValid());
        ASSERT_TRUE (saved.isValid());
        EXPECT_EQ (saved.getNumProperties(), project.getNumProperties());
        for (int i = 0; i < project.getNumProperties(); ++i)
        {
            const juce::Identifier key = project.getPropertyName (i);
            const juce::var& expected = project.getProperty (key);
            const juce::var& actual = saved.getProperty (key);
            if (const auto* bytes = expected.getBinaryData())
            {
                ASSERT_NE (actual.getBinaryData(), nullptr) << key.toString();
                EXPECT_TRUE (*actual.getBinaryData() == *bytes)
                    << key.toString() << ": saved " << actual.getBinaryData()->toBase64Encoding() << ", project "
                    << bytes->toBase64Encoding();
            }
            else
            {
                EXPECT_TRUE (saved.hasProperty (key)) << key.toString();
                EXPECT_EQ (actual.toString(), expected.toString()) << key.toString();
            }
        }
        EXPECT_EQ (saved.getNumChildren(), project.getNumChildren());
        for (const auto& param : project)
        {
            const juce::String id = param.getProperty ("id").toString();
            const auto match = saved.getChildWithProperty ("id", id);
            ASSERT_TRUE (match.isValid()) << id;
            EXPECT_EQ (match.getProperty ("value").toString(), param.getProperty ("value").toString()) << id;
        }
    }

    static void setParameter (SorvaneAudioProcessor& p, const char* id, float value)
    {
        auto* param = p.parameters.getParameter (id);
        param->setValueNotifyingHost (param->convertTo0to1 (value));
    }

    // The project as a user leaves it: a 3-component result of the sound with
    // gains, time shifts, component states, beats, a loop range, a selection,
    // a pending bar start and some parameters away from their defaults.
    struct Project
    {
        juce::MemoryBlock block;
        juce::ValueTree tree;
    };

    static Project makeProject (const juce::File& sound)
    {
        SorvaneAudioProcessor source;
        source.prepareToPlay (44100.0, 512);
        source.startFactorization (sound.getFullPathName(), 3);
        EXPECT_TRUE (waitForWorker (source));
        EXPECT_EQ (source.engine->mainLayer->isFactorized.load(), 1);
        source.engine->resultReady.store (0);
        source.mainSoundPath = sound.getFullPathName();

        // Component 3 is shifted, then locked: the lock must not cost it
        // its shift on the way back.
        engine_shift_component_signal (source.engine.get(), 1, 640);
        engine_shift_component_signal (source.engine.get(), 2, -1280);
        NmfLayer& L = *source.engine->mainLayer;
        const int32_t on = cellValue (CellState::On), off = cellValue (CellState::Off);
        const int32_t states[3][3] = { { on, off, off }, { off, off, off }, { off, off, cellValue (CellState::LockedOn) } };
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
            {
                L.stateMatrix[r][c] = states[r][c];
                L.stateBackup[r][c] = r == c ? on : off;
            }
        source.setComponentGain (0, 0.5f);
        source.setComponentGain (1, 1.5f);
        source.setComponentGain (2, 2.0f);
        source.engine->beats.store (12);
        source.setPlayRange (1000, 9000);
        source.playPosition.store (1000);
        source.hasSelection.store (true);
        source.selectionDown.store (1000);
        source.selectionDrag.store (9000);
        source.startOnNextBar.store (true);
        setParameter (source, "volume", 73.0f);
        setParameter (source, "gain3", 200.0f);
        setParameter (source, "onOff2", 0.0f);
        source.parameters.getParameter ("quant")->setValueNotifyingHost (0.75f);

        Project project;
        source.getStateInformation (project.block);
        project.tree = treeOf (project.block);

        // What the restore must bring back, as the source holds it.
        EXPECT_EQ (static_cast<int> (project.tree.getProperty ("K")), 3);
        EXPECT_EQ (project.tree.getProperty ("MAIN_STATE").toString(), "311111114");
        EXPECT_EQ (numbers<float> (project.tree.getProperty ("ACT_GAINS")), (std::vector<float> { 0.5f, 1.5f, 2.0f }));
        EXPECT_EQ (numbers<int32_t> (project.tree.getProperty ("SHIFT_SAMPLES")), (std::vector<int32_t> { 0, 640, -1280 }));
        EXPECT_EQ (static_cast<int> (project.tree.getProperty ("BEATS")), 12);
        EXPECT_EQ (static_cast<int> (project.tree.getProperty ("end_s")), 9000);
        return project;
    }

    static void restore (SorvaneAudioProcessor& p, const juce::MemoryBlock& block)
    {
        p.setStateInformation (block.getData(), static_cast<int> (block.getSize()));
    }

    // Waits for the worker without running the message loop, so the restore
    // timer cannot take the result up meanwhile.
    static bool waitForWorkerWithoutTimer (SorvaneAudioProcessor& p)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (60);
        while (p.factorizationThread.isThreadRunning() || p.factorizing.load())
        {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            std::this_thread::sleep_for (std::chrono::milliseconds (2));
        }
        return true;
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

// The sound is gone (a drive not mounted, a moved file) when the project is
// opened, and the host autosaves: the save must still be the project, not
// the defaults of an empty processor. Once the sound is back and loaded, the
// project is complete again.
TEST_F (SaveWhileBusy, SaveAfterTheSoundFailedToLoadHoldsTheRestoredProject)
{
    Watchdog watchdog ("save after a failed restore", std::chrono::seconds (180));
    const juce::File sound = writeWav (temp.file ("song.wav"), makeMusic (1, 44100, 44100.0), 44100.0, 16);
    const Project project = makeProject (sound);
    const juce::File away = temp.file ("song-moved.wav");
    ASSERT_TRUE (sound.moveFileTo (away));

    SorvaneAudioProcessor p;
    p.prepareToPlay (44100.0, 512);
    restore (p, project.block);
    ASSERT_TRUE (waitForWorker (p));
    pumpUntil ([] { return false; }, 100); // a few restore timer ticks
    ASSERT_TRUE (p.loadFailed.load());
    EXPECT_FALSE (p.stateRestored.load());

    {
        SCOPED_TRACE ("saved while the sound is missing");
        expectSameProject (project.tree, saved (p));
    }

    // Saved and reopened while still missing: nothing is lost either.
    juce::MemoryBlock again;
    p.getStateInformation (again);
    SorvaneAudioProcessor reopened;
    reopened.prepareToPlay (44100.0, 512);
    restore (reopened, again);
    ASSERT_TRUE (waitForWorker (reopened));
    {
        SCOPED_TRACE ("saved again after reopening");
        expectSameProject (project.tree, saved (reopened));
    }

    // The file comes back and the reopened project is loaded once more.
    ASSERT_TRUE (away.moveFileTo (sound));
    restore (reopened, again);
    ASSERT_TRUE (pumpUntil ([&] { return reopened.stateRestored.load(); }));
    SCOPED_TRACE ("saved after the restore finished");
    expectSameProject (project.tree, saved (reopened));
}

// The worker has finished but the restore timer has not run yet (a host
// saving from inside its own project-loading call), then after it has: both
// saves are the project.
TEST_F (SaveWhileBusy, SaveBeforeAndAfterTheRestoreTimerHoldsTheRestoredProject)
{
    Watchdog watchdog ("save around the restore timer", std::chrono::seconds (180));
    const juce::File sound = writeWav (temp.file ("song.wav"), makeMusic (1, 44100, 44100.0), 44100.0, 16);
    const Project project = makeProject (sound);

    SorvaneAudioProcessor p;
    p.prepareToPlay (44100.0, 512);
    restore (p, project.block);
    ASSERT_TRUE (waitForWorkerWithoutTimer (p));
    ASSERT_EQ (p.engine->resultReady.load(), 1);
    ASSERT_FALSE (p.stateRestored.load());
    {
        SCOPED_TRACE ("saved before the timer");
        expectSameProject (project.tree, saved (p));
    }

    ASSERT_TRUE (pumpUntil ([&] { return p.stateRestored.load(); }));
    SCOPED_TRACE ("saved after the timer");
    expectSameProject (project.tree, saved (p));
}

// A host opens the project and never opens the plug-in's window: the
// restore puts the beats, the loop range and the play position in place
// itself, the project plays its own range, and a save is the project.
TEST_F (SaveWhileBusy, RestoreWithoutAnEditorPutsTheWholeProjectInPlace)
{
    Watchdog watchdog ("restore without an editor", std::chrono::seconds (180));
    const juce::File sound = writeWav (temp.file ("song.wav"), makeMusic (1, 44100, 44100.0), 44100.0, 16);
    const Project project = makeProject (sound);

    SorvaneAudioProcessor p;
    p.prepareToPlay (44100.0, 512);
    restore (p, project.block);
    ASSERT_TRUE (pumpUntil ([&] { return p.stateRestored.load(); }));

    EXPECT_EQ (p.engine->beats.load(), 12);
    EXPECT_EQ (p.playStart.load(), 1000);
    EXPECT_EQ (p.playEnd.load(), 9000);
    EXPECT_EQ (p.playPosition.load(), 1000);
    EXPECT_TRUE (p.gridChanged.load());
    const NmfLayer& L = *p.engine->mainLayer;
    EXPECT_EQ (L.componentGains[2], 2.0f);
    EXPECT_EQ (p.engine->shiftSamples[2], -1280);
    {
        SCOPED_TRACE ("saved after the restore");
        expectSameProject (project.tree, saved (p));
    }

    // Played, the project stays inside its own range and loops back to it.
    p.startOnNextBar.store (false); // no host bars here; start directly
    p.setPlaying (true);
    ASSERT_TRUE (p.isPlaying.load());
    juce::AudioBuffer<float> block (2, 512);
    juce::MidiBuffer midi;
    bool wrapped = false;
    int32_t last = p.playPosition.load();
    for (int i = 0; i < 40; ++i)
    {
        p.processBlock (block, midi);
        const int32_t now = p.playPosition.load();
        ASSERT_GE (now, 1000) << "block " << i;
        ASSERT_LT (now, 9000) << "block " << i;
        wrapped = wrapped || now < last;
        last = now;
    }
    EXPECT_TRUE (wrapped);
}
