// Damaged, odd and hostile sound files through the whole worker run. Each
// either loads as the loader's rules say or takes the failed-load path, and
// in both cases the processor stays usable: after a failed load the previous
// result still plays and exports; after a load, what it gives plays finite
// audio and the next good sound loads and factorizes again. Paths that name
// no regular file (a FIFO, a device, a folder) fail at once instead of
// blocking the worker.
#include "processor_test_support.h"
#include "watchdog.h"

#include "remix.h"

#include <cstring>
#include <limits>

#include <sys/stat.h>
#include <unistd.h>

using namespace testsupport;

namespace
{
constexpr double kRate = 44100.0;
constexpr int kBlock = 512;

// Bytes of a WAV file: a RIFF header with a "fmt " chunk (format tag 1 =
// integer PCM, 3 = float), a "data" chunk claiming claimedDataBytes, then
// the payload as it really is.
juce::MemoryBlock wavBytes (int formatTag, int channels, int rate, int bits, uint32_t claimedDataBytes,
                            const void* payload, size_t payloadBytes)
{
    juce::MemoryOutputStream out;
    out.write ("RIFF", 4);
    out.writeInt (static_cast<int> (36 + payloadBytes));
    out.write ("WAVE", 4);
    out.write ("fmt ", 4);
    out.writeInt (16);
    out.writeShort (static_cast<short> (formatTag));
    out.writeShort (static_cast<short> (channels));
    out.writeInt (rate);
    out.writeInt (rate * channels * bits / 8);
    out.writeShort (static_cast<short> (channels * bits / 8));
    out.writeShort (static_cast<short> (bits));
    out.write ("data", 4);
    out.writeInt (static_cast<int> (claimedDataBytes));
    if (payloadBytes > 0)
        out.write (payload, payloadBytes);
    return out.getMemoryBlock();
}

// Bytes of an AIFF file: a "COMM" chunk (44.1 kHz) and an "SSND" chunk with
// the payload.
juce::MemoryBlock aiffBytes (int channels, int numFrames, int bits, const void* payload, size_t payloadBytes)
{
    juce::MemoryOutputStream out;
    out.write ("FORM", 4);
    out.writeIntBigEndian (static_cast<int> (4 + 26 + 16 + payloadBytes));
    out.write ("AIFF", 4);
    out.write ("COMM", 4);
    out.writeIntBigEndian (18);
    out.writeShortBigEndian (static_cast<short> (channels));
    out.writeIntBigEndian (numFrames);
    out.writeShortBigEndian (static_cast<short> (bits));
    const uint8_t rate44100[10] = { 0x40, 0x0e, 0xac, 0x44, 0, 0, 0, 0, 0, 0 }; // 80-bit extended
    out.write (rate44100, sizeof (rate44100));
    out.write ("SSND", 4);
    out.writeIntBigEndian (static_cast<int> (8 + payloadBytes));
    out.writeIntBigEndian (0);
    out.writeIntBigEndian (0);
    out.write (payload, payloadBytes);
    return out.getMemoryBlock();
}

juce::MemoryBlock wholeWav (int channels, int numSamples, int rate)
{
    std::vector<int16_t> samples (static_cast<size_t> (channels * numSamples));
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<int16_t> (8000.0 * std::sin (0.05 * static_cast<double> (i / static_cast<size_t> (channels))));
    return wavBytes (1, channels, rate, 16, static_cast<uint32_t> (samples.size() * 2), samples.data(),
                     samples.size() * 2);
}

juce::String fixture (const char* name)
{
    return juce::File (SORVANE_PROCESSOR_FIXTURES).getChildFile (name).getFullPathName();
}

class BadSoundFiles : public FileTest
{
protected:
    // One run of the worker, as the editor's factorize action starts it,
    // bounded by a watchdog.
    static void runWorker (SorvaneAudioProcessor& p, const juce::String& path, int K)
    {
        Watchdog watchdog ("worker run on " + path.toStdString(), std::chrono::seconds (120));
        p.loadFailed.store (false);
        p.startFactorization (path, K);
        ASSERT_TRUE (waitForWorker (p, 110000));
    }

    // What the editor does with a finished result: take it up and remix.
    static void takeUpResult (SorvaneAudioProcessor& p)
    {
        if (p.engine->resultReady.exchange (0) != 0)
        {
            layer_reset_matrix (p.engine->mainLayer);
            p.remixIfIdle();
        }
    }

    // Plays a few blocks from the start of the loop range; every sample must
    // be finite and within [-bound, bound]. Returns the largest magnitude
    // heard.
    static float playSome (SorvaneAudioProcessor& p, int blocks, float bound = 4.0f)
    {
        p.playPosition.store (p.playStart.load());
        p.setPlaying (true);
        juce::AudioBuffer<float> buffer (2, kBlock);
        juce::MidiBuffer midi;
        float peak = 0.0f;
        for (int b = 0; b < blocks; ++b)
        {
            p.processBlock (buffer, midi);
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < kBlock; ++i)
                {
                    const float v = buffer.getSample (ch, i);
                    EXPECT_TRUE (std::isfinite (v) && std::abs (v) <= bound) << "sample " << v;
                    if (! std::isfinite (v))
                        return peak;
                    peak = std::max (peak, std::abs (v));
                }
        }
        p.setPlaying (false);
        p.processBlock (buffer, midi);
        return peak;
    }
};

TEST_F (BadSoundFiles, EachLoadsByTheRulesOrFailsAndThePreviousResultStaysUsable)
{
    const juce::File good = writeWav (temp.file ("good.wav"), makeMusic (2, 8820, kRate), kRate, 16);

    // Float samples that no sound should hold.
    std::vector<float> poison;
    for (int i = 0; i < 4000; ++i)
    {
        const float values[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                                 -std::numeric_limits<float>::infinity(), 0.25f, -1.0e30f, 1.0e30f };
        poison.push_back (values[i % 6]);
    }
    const juce::MemoryBlock full = wholeWav (1, 4000, 44100);

    // A FIFO: opening it for reading blocks until a writer comes, which never
    // happens here.
    const juce::File fifo = temp.file ("pipe.wav");
    ASSERT_EQ (::mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);

    struct Case
    {
        juce::String name;
        juce::String path;
        bool mayLoad; // the rules allow a load; false: must fail
    };
    const std::vector<Case> cases {
        { "empty file", write ("empty.wav", {}).getFullPathName(), false },
        { "text renamed .wav", write ("text.wav", juce::MemoryBlock ("just some words\n", 16)).getFullPathName(), false },
        { "header cut in the fmt chunk", write ("cut_header.wav", juce::MemoryBlock (full.getData(), 26)).getFullPathName(), false },
        { "data cut short", write ("cut_data.wav", juce::MemoryBlock (full.getData(), full.getSize() / 3)).getFullPathName(), true },
        { "zero channels", write ("zero_channels.wav", wavBytes (1, 0, 44100, 16, 8000, poison.data(), 8000)).getFullPathName(), false },
        { "one sample", write ("one_sample.wav", wholeWav (1, 1, 44100)).getFullPathName(), true },
        { "eight channels", write ("eight.wav", wholeWav (8, 4410, 44100)).getFullPathName(), true },
        // Frames larger than the WAV and AIFF readers' buffer: their reading
        // would never end.
        { "3327 channels", write ("channels.wav", wavBytes (1, 3327, 22050, 16, 8820, poison.data(), 8820)).getFullPathName(), false },
        { "24000-bit samples", write ("wide.wav", wavBytes (1, 2, 22050, 24000, 12000, poison.data(), 12000)).getFullPathName(), false },
        { "AIFF of 4000 channels", write ("channels.aiff", aiffBytes (4000, 2, 16, poison.data(), 8000)).getFullPathName(), false },
        { "384 kHz", write ("fast.wav", wholeWav (2, 38400, 384000)).getFullPathName(), true },
        { "NaN and infinities", write ("poison.wav", wavBytes (3, 1, 44100, 32, static_cast<uint32_t> (poison.size() * 4), poison.data(), poison.size() * 4)).getFullPathName(), true },
        // Found by fuzzing: MPEG frames with intensity stereo, on which
        // JUCE's MP3 decoder wrote past its arrays, and an AIFF file whose
        // empty cate chunk had JUCE's reader read past its buffer.
        { "intensity-stereo MP3", fixture ("mp3_istereo_oob.mp3"), true },
        { "intensity-stereo MP3 after an IFF header", fixture ("mp3_istereo_oob_2.mp3"), true },
        { "AIFF with an empty cate chunk", fixture ("aiff_cate_overread.aif"), false },
        { "FIFO", fifo.getFullPathName(), false },
        { "folder", temp.file ("").getFullPathName(), false },
        { "/dev/zero", "/dev/zero", false },
        { "/dev/null", "/dev/null", false },
    };

    SorvaneAudioProcessor p;
    p.prepareToPlay (kRate, kBlock);
    p.setDryWetTarget (0.5f); // the dry sound reaches the output too

    const auto loadGood = [&] {
        runWorker (p, good.getFullPathName(), 2);
        ASSERT_FALSE (p.loadFailed.load());
        takeUpResult (p);
        ASSERT_EQ (p.engine->mainLayer->isFactorized.load(), 1);
    };
    loadGood();

    for (const Case& c : cases)
    {
        SCOPED_TRACE (c.name);
        const NmfLayer& L = *p.engine->mainLayer;
        const float* signalBefore = L.signalL;
        const int lengthBefore = L.numSamples;

        runWorker (p, c.path, 2);
        EXPECT_FALSE (p.factorizing.load());
        EXPECT_FALSE (p.soundSwapHold.load());

        if (p.loadFailed.load())
        {
            // Nothing of the previous sound or result moved.
            EXPECT_EQ (L.isFactorized.load(), 1);
            EXPECT_EQ (L.signalL, signalBefore);
            EXPECT_EQ (L.numSamples, lengthBefore);
            EXPECT_EQ (p.mainSound.getNumSamples(), lengthBefore);

            // It still plays ...
            EXPECT_GT (playSome (p, 8), 0.01f);

            // ... and still exports.
            const juce::File out = temp.file ("export.wav");
            p.bounceToWavFile (out);
            const auto exported = readSound (out);
            ASSERT_EQ (exported.getNumSamples(), lengthBefore);
            const MixPair written = p.engine->lastWrittenPairIsA.load() != 0 ? p.engine->mixA : p.engine->mixB;
            for (int j = 0; j < lengthBefore; j += 97)
                ASSERT_NEAR (exported.getSample (0, j), written.left[j], 1.0f / 16384.0f);
            out.deleteFile();
            continue;
        }

        ASSERT_TRUE (c.mayLoad) << "a file that must fail was loaded";
        EXPECT_TRUE (L.signalLoaded);
        EXPECT_EQ (p.playStart.load(), 0);
        EXPECT_EQ (p.playEnd.load(), L.numSamples);
        for (int j = 0; j < L.numSamples; ++j)
        {
            ASSERT_FALSE (std::isnan (L.signalL[j]));
            ASSERT_LE (L.signalL[j], 1000.0f);
        }

        // Whatever the factorization gave plays finite audio (the dry sound
        // as loaded, so not bounded by the mix) and exports finite samples.
        takeUpResult (p);
        if (L.isFactorized.load() != 0)
        {
            playSome (p, 8, std::numeric_limits<float>::max());
            const juce::File out = temp.file ("export.wav");
            p.bounceToWavFile (out);
            const auto exported = readSound (out);
            EXPECT_EQ (exported.getNumSamples(), L.numSamples);
            for (int ch = 0; ch < exported.getNumChannels(); ++ch)
                for (int j = 0; j < exported.getNumSamples(); ++j)
                    ASSERT_TRUE (std::isfinite (exported.getSample (ch, j)));
            out.deleteFile();
        }

        // And the processor takes the next good sound as usual.
        loadGood();
    }
}
} // namespace
