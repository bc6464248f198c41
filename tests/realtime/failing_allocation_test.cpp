// Memory running out inside each call a host makes: the call is repeated
// with its first allocation failing (std::bad_alloc from operator new), then
// its second, and so on until it runs through. No exception may leave the
// call; each failure ends in that call's failure case, and the processor
// works as before at the next call that gets its memory:
// - setStateInformation: the block is ignored, or the restore ends where
//   it stood with nothing left pending;
// - getStateInformation: the host gets the last good block;
// - prepareToPlay: the processor stays unprepared, its blocks are silent;
// - createEditor: no editor (see below for what cannot be guarded).
#include "allocation_guard.h"
#include "processor/processor_test_support.h"

#include <limits>

using namespace testsupport;

namespace
{
class FailingAllocation : public ::testing::Test
{
protected:
    juce::ScopedJuceInitialiser_GUI juceRuntime;

    // Runs call with allocation n failing, for n = 0, 1, ... until the
    // call makes fewer allocations than n (it ran through), checking after
    // each. Past the first `dense`, only every stride-th n is tried (a call
    // of thousands of allocations would take minutes under the sanitizers).
    static void sweep (const std::function<void()>& before, const std::function<void()>& call,
                       const std::function<void (bool failed)>& check, long stride = 1, long dense = 0)
    {
        for (long n = 0;; n += n < dense ? 1 : stride)
        {
            SCOPED_TRACE ("allocation " + std::to_string (n) + " fails");
            before();
            allocation_guard::failAllocation (n);
            bool threw = false;
            try
            {
                call();
            }
            catch (...)
            {
                threw = true;
            }
            const long made = allocation_guard::stopFailing();
            ASSERT_FALSE (threw) << "an exception left the call";
            check (made > n);
            if (made <= n)
                return;
            if (HasFatalFailure())
                return;
        }
    }

    static float volumeOf (SorvaneAudioProcessor& p) { return p.parameters.getRawParameterValue ("volume")->load(); }

    static void setVolume (SorvaneAudioProcessor& p, float v)
    {
        auto* volume = p.parameters.getParameter ("volume");
        volume->setValueNotifyingHost (volume->convertTo0to1 (v));
    }

    // A block as this system writes it, without a sound (so a restore
    // starts no thread), with the volume at v.
    static juce::MemoryBlock blockWithVolume (float v)
    {
        SorvaneAudioProcessor source;
        setVolume (source, v);
        source.engine->mainLayer->nmf.numComponents = 3;
        juce::MemoryBlock block;
        source.getStateInformation (block);
        return block;
    }
};
} // namespace

TEST_F (FailingAllocation, RestoringAState)
{
    const juce::MemoryBlock first = blockWithVolume (30.0f);
    const juce::MemoryBlock second = blockWithVolume (80.0f);
    SorvaneAudioProcessor p;

    sweep ([&] { p.setStateInformation (first.getData(), static_cast<int> (first.getSize())); },
           [&] { p.setStateInformation (second.getData(), static_cast<int> (second.getSize())); },
           [&] (bool failed) {
               EXPECT_FALSE (p.loadingState.load());
               EXPECT_FALSE (p.isTimerRunning());
               if (! failed)
                   EXPECT_EQ (volumeOf (p), 80.0f);
               // The next restore that gets its memory is taken up.
               p.setStateInformation (second.getData(), static_cast<int> (second.getSize()));
               EXPECT_EQ (volumeOf (p), 80.0f);
           });
}

TEST_F (FailingAllocation, SavingTheState)
{
    SorvaneAudioProcessor p;
    setVolume (p, 42.0f);
    p.mainSoundPath = "/sounds/kept.wav";
    juce::MemoryBlock good;
    p.getStateInformation (good);
    ASSERT_GT (good.getSize(), 100u);

    juce::MemoryBlock saved;
    sweep ([&] {
               juce::MemoryBlock refresh;
               p.getStateInformation (refresh); // the last good block, as a host's earlier save left it
               saved.reset();
           },
           [&] { p.getStateInformation (saved); },
           [&] (bool) { EXPECT_EQ (saved, good); });
}

TEST_F (FailingAllocation, PreparingToPlay)
{
    SorvaneAudioProcessor p;
    installResult (p, 48000, 2, 2, 48000.0);
    p.loadingState.store (false);
    p.resetPlayRange (48000);

    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    const auto playsAfterPreparing = [&] {
        p.prepareToPlay (48000.0, 512);
        p.playPosition.store (0);
        p.setPlaying (true);
        float peak = 0.0f;
        for (int b = 0; b < 8; ++b)
        {
            p.processBlock (buffer, midi);
            peak = std::max (peak, buffer.getMagnitude (0, 512));
        }
        p.setPlaying (false);
        p.processBlock (buffer, midi);
        return peak;
    };
    ASSERT_GT (playsAfterPreparing(), 0.01f);

    // The stretcher's preparation takes thousands of allocations: the first
    // 16 are tried, then about 40 spread over the rest.
    allocation_guard::failAllocation (std::numeric_limits<long>::max());
    p.prepareToPlay (44100.0, 256);
    const long total = allocation_guard::stopFailing();

    sweep ([] {},
           [&] { p.prepareToPlay (44100.0, 256); },
           [&] (bool failed) {
               p.setPlaying (true);
               juce::AudioBuffer<float> block (2, 256);
               EXPECT_NO_THROW (p.processBlock (block, midi));
               for (int ch = 0; ch < 2; ++ch)
                   for (int i = 0; i < 256; ++i)
                       ASSERT_TRUE (std::isfinite (block.getSample (ch, i)));
               if (failed)
               {
                   EXPECT_EQ (block.getMagnitude (0, 256), 0.0f);
                   EXPECT_FALSE (p.isPlaying.load());
               }
               p.setPlaying (false);
               p.processBlock (block, midi);
               EXPECT_GT (playsAfterPreparing(), 0.01f);
           },
           std::max (1L, total / 40), 16);
}

// The editor cannot be swept like the calls above: JUCE's component classes
// allocate in constructors declared noexcept (the editor base class,
// ChangeBroadcaster's AsyncUpdater), and memory running out there ends the
// process before any handler sees it. What the plug-in can guard is guarded:
// the editor object itself, and everything its own code allocates.
TEST_F (FailingAllocation, OpeningTheEditor)
{
    SorvaneAudioProcessor p;
    allocation_guard::failAllocation (0);
    juce::AudioProcessorEditor* editor = nullptr;
    EXPECT_NO_THROW (editor = p.createEditor());
    allocation_guard::stopFailing();
    EXPECT_EQ (editor, nullptr);

    // The editor opens as usual afterwards.
    std::unique_ptr<juce::AudioProcessorEditor> opened (p.createEditor());
    ASSERT_NE (opened, nullptr);
    EXPECT_GT (opened->getWidth(), 0);
}
