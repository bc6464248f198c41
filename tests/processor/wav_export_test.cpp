// WAV export of the remix inside the loop range, and the export file name.
#include "processor_test_support.h"

#include <unistd.h>

using namespace testsupport;

namespace
{
// Each test builds its own processor in its body, so those processors are destroyed before the
// temp folder and the JUCE runtime held here. Expected samples are read straight from the engine's
// mix pair, and the written file is compared with them.
class WavExport : public ::testing::Test
{
protected:
    juce::ScopedJuceInitialiser_GUI juceRuntime;
    TempFolder temp;

    // The pair the export must write: B (installResult leaves it last written).
    static float expectedLeft (SorvaneAudioProcessor& p, int j) { return p.engine->mixB.left[j]; }
    // Compared only where the file has two channels; a mono export is checked against the left
    // side alone.
    static float expectedRight (SorvaneAudioProcessor& p, int j) { return p.engine->mixB.right[j]; }
};
} // namespace

// A mono sound is exported with one channel unless a pan among its K components is off centre. The
// count the processor announces and the count in the written file must agree.
TEST_F (WavExport, ChannelCountFollowsTheSoundAndItsPans)
{
    struct Case
    {
        const char* name;
        int channels;
        int offCentreComponent; // -1: every pan at the centre value
        int expected;
    };
    // K is 3 in every case, so component 2 is the last one that counts. Component 5 lies beyond
    // it, and its leftover pan must not turn the export into stereo.
    for (const Case c : { Case { "mono", 1, -1, 1 }, Case { "stereo", 2, -1, 2 }, Case { "mono, one pan off centre", 1, 2, 2 },
                          Case { "mono, pan off centre beyond K", 1, 5, 1 } })
    {
        SCOPED_TRACE (c.name);
        SorvaneAudioProcessor p;
        installResult (p, 3000, 3, c.channels, 48000.0);
        if (c.offCentreComponent >= 0)
            p.engine->panLeft[c.offCentreComponent] = 1.0f;
        EXPECT_EQ (p.getBounceChannelCount(), c.expected);

        // The depth is set per processor before the export and is read back from the file below,
        // as is the 48000 Hz given to installResult.
        p.engine->bitsPerSample = 24;
        p.playStart.store (0);
        p.playEnd.store (3000);
        const juce::File out = temp.file ("out.wav");
        EXPECT_TRUE (p.bounceToWavFile (out));

        double rate = 0.0;
        int bits = 0;
        const auto written = readSound (out, &rate, &bits);
        // The sizes are asserted before the loop because getSample must not be called with a
        // channel or index outside the buffer.
        ASSERT_EQ (written.getNumChannels(), c.expected);
        ASSERT_EQ (written.getNumSamples(), 3000);
        EXPECT_EQ (rate, 48000.0);
        EXPECT_EQ (bits, 24);
        for (int j = 0; j < 3000; ++j)
        {
            // One step at 24 bits is 2^-23, about 1.2e-7, so the tolerance leaves room for
            // rounding but would not hide a file written at 16 bits, whose step is about 3e-5.
            ASSERT_NEAR (written.getSample (0, j), expectedLeft (p, j), 1.0e-6f) << j;
            if (c.expected == 2)
                ASSERT_NEAR (written.getSample (1, j), expectedRight (p, j), 1.0e-6f) << j;
        }
    }
}

TEST_F (WavExport, WritesTheLoopRangeLimitedToTheSound)
{
    struct Case
    {
        const char* name;
        int start, end;
        int expectedFrom, expectedCount;
    };
    // Both ends are limited to 0..3000 and a negative length counts as none: 2500..9000 becomes
    // 2500..3000, 500 frames; -50..20 becomes 0..20, 20 frames; 900..400 gives 0.
    for (const Case c : { Case { "inside", 100, 1100, 100, 1000 }, Case { "empty", 700, 700, 0, 0 },
                          Case { "inverted", 900, 400, 0, 0 }, Case { "beyond the sound", 2500, 9000, 2500, 500 },
                          Case { "before the sound", -50, 20, 0, 20 }, Case { "all outside", 5000, 6000, 0, 0 } })
    {
        SCOPED_TRACE (c.name);
        SorvaneAudioProcessor p;
        installResult (p, 3000, 2, 2);
        // At 32 bits the samples come back unchanged, so the comparison below can be exact.
        p.engine->bitsPerSample = 32;
        p.playStart.store (c.start);
        p.playEnd.store (c.end);

        const juce::File out = temp.file ("range.wav");
        // A range without samples still produces a readable stereo file of zero frames, so the
        // file must exist in every case.
        p.bounceToWavFile (out);
        ASSERT_TRUE (out.existsAsFile());

        const auto written = readSound (out);
        ASSERT_EQ (written.getNumChannels(), 2);
        ASSERT_EQ (written.getNumSamples(), c.expectedCount);
        for (int k = 0; k < c.expectedCount; ++k)
        {
            ASSERT_EQ (written.getSample (0, k), expectedLeft (p, c.expectedFrom + k));
            ASSERT_EQ (written.getSample (1, k), expectedRight (p, c.expectedFrom + k));
        }
    }
}

TEST_F (WavExport, WithoutAResultNothingIsWritten)
{
    SorvaneAudioProcessor p;
    installResult (p, 3000, 2, 1);
    p.playEnd.store (3000);
    p.engine->mainLayer->isFactorized.store (0); // a load or restore under way

    const juce::File existing = temp.file ("existing.wav");
    // The text would be lost if the export opened its target before checking for a result, so it
    // shows that the refusal comes first.
    ASSERT_TRUE (existing.replaceWithText ("keep me"));
    EXPECT_FALSE (p.bounceToWavFile (existing));
    EXPECT_EQ (existing.loadFileAsString(), "keep me");

    const juce::File fresh = temp.file ("fresh.wav");
    EXPECT_FALSE (p.bounceToWavFile (fresh));
    EXPECT_FALSE (fresh.exists());

    // A run that has just started (busy, the result not yet withdrawn) owns
    // the mix pairs already.
    p.engine->mainLayer->isFactorized.store (1);
    p.factorizing.store (true);
    p.bounceToWavFile (existing);
    p.bounceToWavFile (fresh);
    EXPECT_EQ (existing.loadFileAsString(), "keep me");
    EXPECT_FALSE (fresh.exists());
    // The flag was raised by hand with no run behind it, so it is lowered by hand before the
    // processor is destroyed.
    p.factorizing.store (false);
}

TEST_F (WavExport, ReplacesALongerFileCompletely)
{
    SorvaneAudioProcessor p;
    installResult (p, 3000, 2, 2);
    p.engine->bitsPerSample = 16;
    p.playStart.store (0);
    p.playEnd.store (500);

    const juce::File out = temp.file ("long.wav");
    {
        // One MiB of a marker byte, far more than the 2000 bytes of audio that 500 frames of 2
        // channels at 2 bytes need.
        juce::MemoryBlock junk (1 << 20);
        junk.fillWith (0xab);
        ASSERT_TRUE (out.replaceWithData (junk.getData(), junk.getSize()));
    }
    p.bounceToWavFile (out);

    // Header plus exactly 500 stereo 16-bit frames: nothing of the old file remains.
    EXPECT_LT (out.getSize(), 500 * 4 + 200);
    const auto written = readSound (out);
    ASSERT_EQ (written.getNumSamples(), 500);
    juce::MemoryBlock bytes;
    out.loadFileAsData (bytes);
    const auto* b = static_cast<const uint8_t*> (bytes.getData());
    // A sample may contain the marker byte by chance, so short runs are tolerated; four or more in
    // a row would mean old content.
    int run = 0, longest = 0;
    for (size_t k = 0; k < bytes.getSize(); ++k)
    {
        run = b[k] == 0xab ? run + 1 : 0;
        longest = std::max (longest, run);
    }
    EXPECT_LT (longest, 4);
}

TEST_F (WavExport, UnwritableTargetsAndUnsupportedDepthsWriteNothingAndSaySo)
{
    SorvaneAudioProcessor p;
    installResult (p, 3000, 2, 2);
    p.playEnd.store (3000);

    // A folder, and a file in a folder that does not exist.
    const juce::File folder = temp.file ("folder");
    ASSERT_TRUE (folder.createDirectory());
    p.engine->bitsPerSample = 16;
    EXPECT_FALSE (p.bounceToWavFile (folder));
    EXPECT_TRUE (folder.isDirectory());
    EXPECT_FALSE (p.bounceToWavFile (temp.file ("nowhere").getChildFile ("x.wav")));
    // The export does not create a missing parent folder.
    EXPECT_FALSE (temp.file ("nowhere").exists());

    // A read-only file stays as it was (the superuser may write anything).
    if (geteuid() != 0)
    {
        const juce::File locked = temp.file ("locked.wav");
        ASSERT_TRUE (locked.replaceWithText ("locked"));
        ASSERT_TRUE (locked.setReadOnly (true));
        EXPECT_FALSE (p.bounceToWavFile (locked));
        // Write access is given back once the export has been refused, so the file does not stay
        // locked in the temp folder.
        locked.setReadOnly (false);
        EXPECT_EQ (locked.loadFileAsString(), "locked");
    }

    // A depth the WAV writer does not take: the file is left empty.
    const juce::File odd = temp.file ("odd.wav");
    ASSERT_TRUE (odd.replaceWithText ("old content"));
    p.engine->bitsPerSample = 12;
    EXPECT_FALSE (p.bounceToWavFile (odd));
    EXPECT_TRUE (odd.existsAsFile());
    // Unlike an export refused for want of a result, this one fails after the target has been
    // emptied, so the old content is gone.
    EXPECT_EQ (odd.getSize(), 0);

    // A full disk: every write fails.
    const juce::File full ("/dev/full");
    // This device exists on Linux and is skipped elsewhere. It opens normally and then fails on
    // writing, so the failure has to be noticed from the writes themselves.
    if (full.exists())
    {
        p.engine->bitsPerSample = 16;
        EXPECT_FALSE (p.bounceToWavFile (full));
    }
}

TEST_F (WavExport, DryWetAndVolumeDoNotReachTheFile)
{
    SorvaneAudioProcessor p;
    p.prepareToPlay (44100.0, 256);
    installResult (p, 3000, 2, 2);
    // A dry sound unlike the remix, 0.9 on the left and silence on the right, so that any dry
    // signal reaching the second file would change its bytes.
    p.mainSound.setSize (2, 3000);
    p.mainSound.clear();
    for (int j = 0; j < 3000; ++j)
        p.mainSound.setSample (0, j, 0.9f);
    p.engine->bitsPerSample = 32;
    p.playEnd.store (3000);

    const juce::File first = temp.file ("first.wav");
    p.bounceToWavFile (first);

    // Both routes are moved: the targets handed to the audio thread and the parameters behind the
    // knobs.
    p.setVolumeTarget (0.1f);
    p.setDryWetTarget (0.0f);
    p.parameters.getParameter ("volume")->setValueNotifyingHost (0.0f);
    p.parameters.getParameter ("dryWet")->setValueNotifyingHost (0.0f);
    juce::AudioBuffer<float> block (2, 256);
    juce::MidiBuffer midi;
    p.processBlock (block, midi); // the audio thread takes the new targets

    const juce::File second = temp.file ("second.wav");
    p.bounceToWavFile (second);

    juce::MemoryBlock a, b;
    first.loadFileAsData (a);
    second.loadFileAsData (b);
    // Whole files are compared, header included.
    EXPECT_EQ (a, b);
}

TEST_F (WavExport, FileNameFollowsTheSoundsName)
{
    // juce::Time counts months from 0, so 2 is March and is printed as 03.
    const juce::Time when (2024, 2, 5, 14, 7, 9, 0, true); // 5 March 2024, 14:07:09 local
    struct Case
    {
        const char* path;
        const char* expected;
    };
    // The name starts after the last slash or backslash, whichever comes later, on every platform.
    // Only the last extension goes, so take.2.flac gives take.2; a dot in a folder name does not
    // count, and a name that is only an extension is kept whole. An empty path leaves just the
    // suffix.
    for (const Case c : { Case { "C:\\loops\\beat.wav", "beat_SORVANE_05_03_24_14_07_09.wav" },
                          Case { "/loops/beat.wav", "beat_SORVANE_05_03_24_14_07_09.wav" },
                          Case { "C:\\loops\\.wav", ".wav_SORVANE_05_03_24_14_07_09.wav" },
                          Case { "/loops/.wav", ".wav_SORVANE_05_03_24_14_07_09.wav" },
                          Case { "/my.loops/kick", "kick_SORVANE_05_03_24_14_07_09.wav" },
                          Case { "C:\\my.loops\\kick", "kick_SORVANE_05_03_24_14_07_09.wav" },
                          Case { "/loops/take.2.flac", "take.2_SORVANE_05_03_24_14_07_09.wav" },
                          Case { "beat.wav", "beat_SORVANE_05_03_24_14_07_09.wav" },
                          Case { "/home/me\\odd/mix.aiff", "mix_SORVANE_05_03_24_14_07_09.wav" },
                          Case { "", "_SORVANE_05_03_24_14_07_09.wav" } })
    {
        EXPECT_EQ (SorvaneAudioProcessor::exportFileName (c.path, when), juce::String (c.expected)) << c.path;
    }

    // Hours run 00 to 23, every field two digits.
    EXPECT_EQ (SorvaneAudioProcessor::exportFileName ("/a/b.wav", juce::Time (2009, 11, 31, 23, 59, 58, 0, true)),
               "b_SORVANE_31_12_09_23_59_58.wav");
    // The lowest values: month 0 prints as 01, midnight as 00_00_00, and 2031 as 31.
    EXPECT_EQ (SorvaneAudioProcessor::exportFileName ("/a/b.wav", juce::Time (2031, 0, 1, 0, 0, 0, 0, true)),
               "b_SORVANE_01_01_31_00_00_00.wav");
}
