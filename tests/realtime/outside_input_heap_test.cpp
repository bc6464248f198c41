// Damaged sound files and state blocks from outside, with every allocation
// watched: each goes through the real loader or setStateInformation on the
// real processor and is refused or read within bounds, the previous result
// stays, and no single allocation it causes comes near the gigabytes that
// these inputs claim. The inputs are a few kilobytes; nothing the loader or
// the restore allocates for them may be sized by a length or count they
// claim, so 1 MiB is plenty for every buffer they really need.
#include "allocation_guard.h"
#include "processor/mp3_files.h"
#include "processor/processor_test_support.h"

#include <cstddef>

using namespace testsupport;

namespace
{
constexpr std::size_t kAllowance = 1u << 20;

juce::MemoryBlock fixture (const char* name)
{
    juce::MemoryBlock b;
    EXPECT_TRUE (juce::File (SORVANE_PROCESSOR_FIXTURES).getChildFile (name).loadFileAsData (b)) << name;
    return b;
}

class OutsideInputHeap : public ::testing::Test
{
protected:
    juce::ScopedJuceInitialiser_GUI juceRuntime;
    TempFolder temp;
};
} // namespace

TEST_F (OutsideInputHeap, DamagedSoundFilesAllocateNothingTheyClaim)
{
    const double rate = 44100.0;
    const juce::MemoryBlock mp3 = bytesOf (encodeMp3 (temp.file ("tone.mp3"), makeTone (2, 22050, rate), rate, { "-b", "128" }));

    struct Case
    {
        const char* name;
        const char* extension;
        juce::MemoryBlock bytes;
    };
    const std::vector<Case> cases {
        { "smpl chunk claiming 1.26 GB", ".wav", fixture ("smpl_blowup.wav") },
        { "empty cate chunk", ".aif", fixture ("aiff_cate_overread.aif") },
        { "intensity-stereo MP3", ".mp3", fixture ("mp3_istereo_oob.mp3") },
        { "intensity-stereo MP3 after an IFF header", ".mp3", fixture ("mp3_istereo_oob_2.mp3") },
        { "MP3 whose ID3 tag claims 256 MB", ".mp3", withHugeId3Tag (mp3) },
        { "MP3 whose header claims 2^31 frames", ".mp3", withClaimedFrames (mp3, 0x7fffffffu) },
    };

    SorvaneAudioProcessor p;
    p.sampleRate = rate;
    const juce::File good = writeWav (temp.file ("good.wav"), makeTone (2, 3000, rate), rate);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ASSERT_EQ (p.loadSoundFile (good.getFullPathName()), 0);
        const float* before = p.engine->mainLayer->signalL;
        p.loadFailed.store (false);
        const juce::File file = temp.file (juce::String ("input") + c.extension);
        ASSERT_TRUE (file.replaceWithData (c.bytes.getData(), c.bytes.getSize()));

        allocation_guard::startMeasuring();
        const int result = p.loadSoundFile (file.getFullPathName());
        const std::size_t largest = allocation_guard::stopMeasuring();
        EXPECT_LE (largest, kAllowance);

        if (result != 0)
            expectPreviousSoundKept (p, before, 3000);
        else
            EXPECT_LE (static_cast<std::size_t> (p.mainSound.getNumSamples()) * sizeof (float), kAllowance);
    }
}

TEST_F (OutsideInputHeap, DamagedStateBlocksAllocateNothingTheyClaim)
{
    SorvaneAudioProcessor p;
    installResult (p, 1000, 2, 1);
    p.loadingState.store (false);
    juce::MemoryBlock before;
    p.getStateInformation (before);

    for (const char* name : { "state_base64_negative_size.bin", "state_base64_overflowing_size.bin",
                              "state_base64_huge_size.bin", "state_base64_300mb_size.bin" })
    {
        SCOPED_TRACE (name);
        const juce::MemoryBlock block = fixture (name);

        allocation_guard::startMeasuring();
        EXPECT_NO_THROW (p.setStateInformation (block.getData(), static_cast<int> (block.getSize())));
        juce::MemoryBlock after;
        p.getStateInformation (after);
        const std::size_t largest = allocation_guard::stopMeasuring();

        EXPECT_LE (largest, kAllowance);
        EXPECT_EQ (p.engine->mainLayer->isFactorized.load(), 1) << "the block was taken up";
        EXPECT_EQ (after, before);
    }
}
