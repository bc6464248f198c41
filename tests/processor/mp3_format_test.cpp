// MP3 files through libmpg123 (Mpg123AudioFormat): the format the processor
// registers for ".mp3", the same sound as JUCE's decoder gave for files lame
// wrote, the exact length, reads from any position, and damaged or hostile
// files refused or read within what the file holds.
#include "juce_mp3_reference.h"
#include "mp3_files.h"
#include "processor_test_support.h"

#include "Mpg123AudioFormat.h"

#include <cmath>

using namespace testsupport;

namespace
{
class Mp3Format : public FileTest
{
protected:
    static std::unique_ptr<juce::AudioFormatReader> open (juce::AudioFormat& format, const juce::File& file)
    {
        return std::unique_ptr<juce::AudioFormatReader> (format.createReaderFor (file.createInputStream().release(), true));
    }

    static juce::AudioBuffer<float> readAll (juce::AudioFormatReader& reader)
    {
        juce::AudioBuffer<float> b (static_cast<int> (reader.numChannels), static_cast<int> (reader.lengthInSamples));
        reader.read (&b, 0, b.getNumSamples(), 0, true, true);
        return b;
    }

    // The lag (in samples) at which b matches a best, searched over
    // [0, maxLag]: b[j + lag] against a[j].
    static int bestLag (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b, int maxLag)
    {
        int best = 0;
        double bestError = std::numeric_limits<double>::max();
        const int n = std::min (a.getNumSamples(), b.getNumSamples() - maxLag);
        for (int lag = 0; lag <= maxLag; ++lag)
        {
            double error = 0.0;
            for (int j = 0; j < n; j += 3)
            {
                const double d = a.getSample (0, j) - b.getSample (0, j + lag);
                error += d * d;
            }
            if (error < bestError)
            {
                bestError = error;
                best = lag;
            }
        }
        return best;
    }

    static float largestDifference (const juce::AudioBuffer<float>& a, int aStart, const juce::AudioBuffer<float>& b,
                                    int bStart, int count)
    {
        float largest = 0.0f;
        for (int ch = 0; ch < std::min (a.getNumChannels(), b.getNumChannels()); ++ch)
            for (int j = 0; j < count; ++j)
                largest = std::max (largest, std::abs (a.getSample (ch, aStart + j) - b.getSample (ch, bStart + j)));
        return largest;
    }
};

// Two tones that take turns: something for a perceptual coder to work on.
juce::AudioBuffer<float> source (int channels, int numSamples, double rate)
{
    return makeMusic (channels, numSamples, rate);
}
} // namespace

// The processor's format manager holds one format for ".mp3", ours, under
// JUCE's name for it; JUCE's decoder is in none of the deliverables.
TEST_F (Mp3Format, TheProcessorReadsMp3OnlyThroughLibmpg123)
{
    SorvaneAudioProcessor p;
    int formatsForMp3 = 0;
    for (int i = 0; i < p.formatManager.getNumKnownFormats(); ++i)
    {
        auto* format = p.formatManager.getKnownFormat (i);
        if (format->getFileExtensions().contains (".mp3", true))
        {
            ++formatsForMp3;
            EXPECT_NE (dynamic_cast<Mpg123AudioFormat*> (format), nullptr) << format->getFormatName();
            EXPECT_EQ (format->getFormatName(), "MP3 file");
        }
    }
    EXPECT_EQ (formatsForMp3, 1);

    juce::AudioFormatManager basic;
    basic.registerBasicFormats();
    EXPECT_EQ (basic.findFormatForFileExtension (".mp3"), nullptr) << "JUCE's decoder is compiled into the library";
}

// Files lame wrote, decoded by JUCE's decoder and by ours: the same samples
// within the decoders' own rounding, once JUCE's output is moved by the
// encoder's delay that ours removes (lame declares it in its header), but
// for a few frames where JUCE's decoder is the one further from the
// source; our length is the encoded sound's own.
TEST_F (Mp3Format, SameSoundAsJucesDecoderWithTheEncodersDelayRemoved)
{
    struct Case
    {
        const char* name;
        int channels;
        double rate;
        juce::StringArray options;
    };
    const std::vector<Case> cases {
        { "stereo 44.1 kHz 192 kbit/s", 2, 44100.0, { "-b", "192" } },
        { "joint stereo 48 kHz VBR", 2, 48000.0, { "-V", "2", "-m", "j" } },
        { "mono 22.05 kHz 64 kbit/s", 1, 22050.0, { "-b", "64" } },
    };
    const auto juces = makeJucesMp3Format();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const int length = static_cast<int> (c.rate * 1.5);
        const auto signal = source (c.channels, length, c.rate);
        const juce::File mp3 = encodeMp3 (temp.file ("sound.mp3"), signal, c.rate, c.options);

        Mpg123AudioFormat ours;
        const auto reader = open (ours, mp3);
        ASSERT_NE (reader, nullptr);
        EXPECT_EQ (reader->sampleRate, c.rate);
        EXPECT_EQ (static_cast<int> (reader->numChannels), c.channels);
        EXPECT_EQ (reader->bitsPerSample, 32u);
        EXPECT_TRUE (reader->usesFloatingPointData);
        EXPECT_EQ (reader->lengthInSamples, length);
        const auto decoded = readAll (*reader);

        const auto theirs = open (*juces, mp3);
        ASSERT_NE (theirs, nullptr);
        EXPECT_EQ (theirs->sampleRate, c.rate);
        EXPECT_EQ (static_cast<int> (theirs->numChannels), c.channels);
        const auto reference = readAll (*theirs);

        // lame's delay is 576 samples plus the decoder's 529.
        const int lag = bestLag (decoded, reference, 2304);
        EXPECT_EQ (lag, 1105);
        const int common = std::min (decoded.getNumSamples(), reference.getNumSamples() - lag);
        ASSERT_GT (common, length - 1200);

        // Frame by frame (1152 samples): most agree to float rounding. JUCE's
        // decoder strays in a few frames around the clicks (short blocks),
        // and ours is never further from the source there than it is.
        int frames = 0, agreeing = 0;
        for (int at = 0; at + 1152 <= common; at += 1152)
        {
            ++frames;
            if (largestDifference (decoded, at, reference, lag + at, 1152) < 1.0e-5f)
            {
                ++agreeing;
                continue;
            }
            float juceError = 0.0f;
            for (int ch = 0; ch < c.channels; ++ch)
                for (int j = at; j < at + 1152; ++j)
                    juceError = std::max (juceError, std::abs (reference.getSample (ch, lag + j) - signal.getSample (ch, j)));
            EXPECT_LE (largestDifference (decoded, at, signal, at, 1152), juceError + 1.0e-4f) << "frame at " << at;
        }
        EXPECT_GE (agreeing, frames * 2 / 3);

        // Against the source: the coder's own error, no shift.
        EXPECT_EQ (bestLag (signal, decoded, 64), 0);
        double error = 0.0, power = 0.0;
        for (int ch = 0; ch < c.channels; ++ch)
            for (int j = 0; j < length; ++j)
            {
                const double d = decoded.getSample (ch, j) - signal.getSample (ch, j);
                error += d * d;
                power += static_cast<double> (signal.getSample (ch, j)) * signal.getSample (ch, j);
            }
        EXPECT_GT (10.0 * std::log10 (power / error), 15.0) << "signal to error ratio in dB";
    }
}

// A read from any position gives what the whole read gave there, across
// frame boundaries; past the end it gives silence.
TEST_F (Mp3Format, ReadsFromAnyPositionAsFromTheStart)
{
    const double rate = 44100.0;
    const juce::File mp3 = encodeMp3 (temp.file ("seek.mp3"), source (2, 44100, rate), rate, { "-b", "128" });
    Mpg123AudioFormat ours;
    const auto reader = open (ours, mp3);
    ASSERT_NE (reader, nullptr);
    const auto whole = readAll (*reader);

    for (const int start : { 30000, 1151, 1152, 0, 20000, 43999, 577 })
    {
        SCOPED_TRACE (start);
        juce::AudioBuffer<float> part (2, 1000);
        reader->read (&part, 0, 1000, start, true, true);
        const int inside = std::min (1000, whole.getNumSamples() - start);
        EXPECT_LT (largestDifference (part, 0, whole, start, inside), 1.0e-6f);
        for (int j = inside; j < 1000; ++j)
            ASSERT_EQ (part.getSample (0, j), 0.0f);
    }
}

// The loader reads an MP3 as any other sound: at the processing rate, every
// channel, 32-bit float depth for the export.
TEST_F (Mp3Format, LoadsThroughTheLoaderAndResamples)
{
    const juce::File mp3 = encodeMp3 (temp.file ("tone.mp3"), source (2, 22050, 22050.0), 22050.0, { "-b", "96" });
    SorvaneAudioProcessor p;
    p.sampleRate = 44100.0;
    ASSERT_EQ (p.loadSoundFile (mp3.getFullPathName()), 0);
    EXPECT_EQ (p.engine->mainLayer->numChannels, 2);
    EXPECT_EQ (p.engine->mainLayer->sourceNumSamples, 22050);
    EXPECT_EQ (p.engine->mainLayer->numSamples, 44100);
    EXPECT_EQ (p.engine->bitsPerSample, 32);
}

// Damaged and hostile files, each through the real loader after a good
// sound: refused with the previous sound kept, or read with no more samples
// than the file's bytes can carry and every sample finite.
TEST_F (Mp3Format, DamagedFilesAreRefusedOrReadWithinTheirSize)
{
    const double rate = 44100.0;
    const juce::MemoryBlock stereo = bytesOf (encodeMp3 (temp.file ("stereo.mp3"), source (2, 44100, rate), rate, { "-b", "128" }));
    const juce::MemoryBlock bare48k = bytesOf (encodeMp3 (temp.file ("bare48.mp3"), source (2, 9600, 48000.0), 48000.0, { "-t", "-b", "128" }));
    const juce::MemoryBlock bareMono = bytesOf (encodeMp3 (temp.file ("baremono.mp3"), source (1, 8820, rate), rate, { "-t", "-b", "64" }));
    const juce::MemoryBlock bareStereo = bytesOf (encodeMp3 (temp.file ("barestereo.mp3"), source (2, 8820, rate), rate, { "-t", "-b", "128" }));
    const auto joined = [] (const juce::MemoryBlock& a, const juce::MemoryBlock& b) {
        juce::MemoryBlock c (a);
        c.append (b.getData(), b.getSize());
        return c;
    };
    const auto fixture = [] (const char* name) {
        return bytesOf (juce::File (SORVANE_PROCESSOR_FIXTURES).getChildFile (name));
    };
    juce::MemoryBlock flipped (stereo);
    for (size_t i = 2000; i < flipped.getSize(); i += 97)
        static_cast<uint8_t*> (flipped.getData())[i] ^= 0x5a;

    struct Case
    {
        const char* name;
        juce::MemoryBlock bytes;
        bool mayLoad;
    };
    const std::vector<Case> cases {
        // A fuzzer's findings: intensity-stereo frames that made JUCE's
        // decoder write past its arrays.
        { "intensity stereo, 17 bytes", fixture ("mp3_istereo_oob.mp3"), true },
        { "intensity stereo after an IFF header", fixture ("mp3_istereo_oob_2.mp3"), true },
        { "empty", {}, false },
        { "text", juce::MemoryBlock ("not an mp3 at all, only words", 29), false },
        { "cut after 300 bytes", juce::MemoryBlock (stereo.getData(), 300), true },
        { "cut in the middle", juce::MemoryBlock (stereo.getData(), stereo.getSize() / 2), true },
        { "bytes flipped", flipped, true },
        { "ID3 tag claiming 256 MB", withHugeId3Tag (stereo), false },
        { "header claiming 2^31 frames", withClaimedFrames (stereo, 0x7fffffffu), true },
        // Streams joined: the later frames are converted to the first
        // frames' channel count and rate.
        { "mono frames, then stereo frames", joined (bareMono, bareStereo), true },
        { "44.1 kHz frames, then 48 kHz frames", joined (bareStereo, bare48k), true },
    };

    SorvaneAudioProcessor p;
    p.sampleRate = rate;
    const juce::File good = writeWav (temp.file ("good.wav"), makeTone (2, 3000, rate), rate);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ASSERT_EQ (p.loadSoundFile (good.getFullPathName()), 0);
        const float* before = p.engine->mainLayer->signalL;

        const juce::File file = write ("damaged.mp3", c.bytes);
        p.loadFailed.store (false);
        const int result = p.loadSoundFile (file.getFullPathName());
        const NmfLayer& layer = *p.engine->mainLayer;
        if (result != 0)
        {
            expectPreviousSoundKept (p, before, 3000);
            continue;
        }
        EXPECT_TRUE (c.mayLoad) << "a file that must be refused was loaded";
        EXPECT_LE (static_cast<int64_t> (layer.sourceNumSamples),
                   Mpg123AudioFormat::maxSamplesForFileSize (static_cast<int64_t> (c.bytes.getSize())));
        for (int ch = 0; ch < p.mainSound.getNumChannels(); ++ch)
            for (int j = 0; j < p.mainSound.getNumSamples(); ++j)
                ASSERT_TRUE (std::isfinite (p.mainSound.getSample (ch, j)));
    }
}

// A header's frame count is not the length: a header claiming two billion
// frames, or ten, gives the frames the file holds. (The header's delay and
// padding are for the length it claims: the end may then not be cut.)
TEST_F (Mp3Format, LengthComesFromTheFramesNotFromTheHeader)
{
    const double rate = 44100.0;
    const juce::MemoryBlock mp3 = bytesOf (encodeMp3 (temp.file ("tone.mp3"), source (2, 44100, rate), rate, { "-b", "128" }));
    Mpg123AudioFormat ours;

    const auto lengthOf = [&] (const juce::MemoryBlock& bytes) -> int64_t {
        const juce::File file = temp.file ("claimed.mp3");
        file.replaceWithData (bytes.getData(), bytes.getSize());
        const auto reader = open (ours, file);
        return reader == nullptr ? -1 : reader->lengthInSamples;
    };
    EXPECT_EQ (lengthOf (mp3), 44100);
    for (const uint32_t claimed : { 0x7fffffffu, 10u })
    {
        SCOPED_TRACE (claimed);
        const int64_t length = lengthOf (withClaimedFrames (mp3, claimed));
        EXPECT_GE (length, 44100);
        EXPECT_LE (length, 44100 + 2 * 1152);
    }
}
