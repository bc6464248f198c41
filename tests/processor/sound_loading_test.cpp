// Loading the main sound: formats, resampling, the format-change rule,
// sanitising, default beats, failures, and the hand-over with the audio
// thread (stop first, never change the sound under a running callback, no
// endless wait).
#include "mp3_files.h"
#include "processor_test_support.h"

#include "playback_fixture.h"

#include <condition_variable>
#include <cstring>
#include <limits>
#include <mutex>

using namespace testsupport;

namespace
{
class SoundLoading : public ::testing::Test
{
protected:
    juce::ScopedJuceInitialiser_GUI juceRuntime;
    TempFolder temp;

    static std::unique_ptr<SorvaneAudioProcessor> makeProcessor (double rate)
    {
        auto p = std::make_unique<SorvaneAudioProcessor>();
        p->sampleRate = rate;
        return p;
    }

    static std::vector<float> channel (const float* data, int n) { return { data, data + n }; }
};

// Raw WAV bytes: a header that may claim more data than follows.
juce::MemoryBlock wavHeader (int channels, int rate, int bits, uint32_t claimedDataBytes)
{
    juce::MemoryOutputStream out;
    out.write ("RIFF", 4);
    out.writeInt (-1); // the largest RIFF size: the chunks are read up to the data
    out.write ("WAVE", 4);
    out.write ("fmt ", 4);
    out.writeInt (16);
    out.writeShort (1);
    out.writeShort (static_cast<short> (channels));
    out.writeInt (rate);
    out.writeInt (rate * channels * bits / 8);
    out.writeShort (static_cast<short> (channels * bits / 8));
    out.writeShort (static_cast<short> (bits));
    out.write ("data", 4);
    out.writeInt (static_cast<int> (claimedDataBytes));
    for (int i = 0; i < 64; ++i)
        out.writeByte (1);
    return out.getMemoryBlock();
}

// An RF64 header claiming a data chunk of 64-bit size.
juce::MemoryBlock rf64Header (int channels, int rate, int bits, int64_t claimedDataBytes)
{
    juce::MemoryOutputStream out;
    out.write ("RF64", 4);
    out.writeInt (-1);
    out.write ("WAVE", 4);
    out.write ("ds64", 4);
    out.writeInt (28);
    out.writeInt64 (claimedDataBytes + 100);
    out.writeInt64 (claimedDataBytes);
    out.writeInt64 (claimedDataBytes / (channels * bits / 8));
    out.writeInt (0);
    out.write ("fmt ", 4);
    out.writeInt (16);
    out.writeShort (1);
    out.writeShort (static_cast<short> (channels));
    out.writeInt (rate);
    out.writeInt (rate * channels * bits / 8);
    out.writeShort (static_cast<short> (channels * bits / 8));
    out.writeShort (static_cast<short> (bits));
    out.write ("data", 4);
    out.writeInt (-1);
    for (int i = 0; i < 64; ++i)
        out.writeByte (1);
    return out.getMemoryBlock();
}
// A host's audio thread at the pace of a real device: the real processBlock
// with blocks of blockSize samples, block k delivered k block lengths after
// the start, and a play head at the given tempo in 4/4 that is always
// playing. It keeps every output sample of the left channel and notes the
// blocks in which the play head reports a new bar (as the callback itself
// tells bar starts: the rounded last-bar position changed).
class PacedHost
{
public:
    PacedHost (SorvaneAudioProcessor& processor, double rate, int blockSize, double bpm, int maxBlocks)
        : p (processor), n (blockSize), sampleRate (rate), tempo (bpm),
          left (static_cast<size_t> (maxBlocks) * static_cast<size_t> (blockSize), 0.0f),
          barStart (static_cast<size_t> (maxBlocks), 0)
    {
        p.setPlayHead (&head);
        worker = std::thread ([this] { run(); });
    }

    ~PacedHost() { stop(); }

    void stop()
    {
        running.store (false);
        if (worker.joinable())
            worker.join();
        p.setPlayHead (nullptr);
    }

    // Returns right after the next callback has returned (false: none came
    // in time, or the host ran out of blocks).
    bool waitForNextBlock (int timeoutMs = 20000)
    {
        std::unique_lock<std::mutex> lock (mutex);
        const int seen = blocksDone;
        return changed.wait_for (lock, std::chrono::milliseconds (timeoutMs), [&] { return blocksDone > seen; });
    }

    bool waitForBlocks (int count, int timeoutMs = 30000)
    {
        std::unique_lock<std::mutex> lock (mutex);
        return changed.wait_for (lock, std::chrono::milliseconds (timeoutMs), [&] { return blocksDone >= count; });
    }

    int blocks() const
    {
        const std::lock_guard<std::mutex> lock (mutex);
        return blocksDone;
    }

    // Read after stop().
    const std::vector<float>& output() const { return left; }
    bool isBarStart (int block) const { return barStart[static_cast<size_t> (block)] != 0; }
    int blockSize() const { return n; }

private:
    void run()
    {
        juce::AudioBuffer<float> buffer (2, n);
        juce::MidiBuffer midi;
        const int maxBlocks = static_cast<int> (barStart.size());
        const auto start = std::chrono::steady_clock::now();
        double lastBar = -1.0;
        for (int k = 0; k < maxBlocks && running.load(); ++k)
        {
            std::this_thread::sleep_until (start + std::chrono::duration<double> (k * n / sampleRate));

            const double ppq = k * n / sampleRate * tempo / 60.0;
            const double bar = std::floor (ppq / 4.0) * 4.0;
            head.set (tempo, true, bar, ppq);
            barStart[static_cast<size_t> (k)] = (k == 0 || bar != lastBar) ? 1 : 0;
            lastBar = bar;

            p.processBlock (buffer, midi);
            std::copy (buffer.getReadPointer (0), buffer.getReadPointer (0) + n, left.begin() + static_cast<long> (k) * n);
            {
                const std::lock_guard<std::mutex> lock (mutex);
                ++blocksDone;
            }
            changed.notify_all();
        }
    }

    SorvaneAudioProcessor& p;
    const int n;
    const double sampleRate;
    const double tempo;
    std::vector<float> left;
    std::vector<char> barStart;
    TestPlayHead head;
    mutable std::mutex mutex;
    std::condition_variable changed;
    int blocksDone = 0;
    std::atomic<bool> running { true };
    std::thread worker;
};

// The end of playback in a recording: index one past the last sample that
// is not silent (0 when all are).
size_t endOfSound (const std::vector<float>& samples)
{
    for (size_t i = samples.size(); i > 0; --i)
        if (std::abs (samples[i - 1]) > 1.0e-7f)
            return i;
    return 0;
}

float peakOf (const std::vector<float>& samples, size_t from, size_t to)
{
    float peak = 0.0f;
    for (size_t i = from; i < to; ++i)
        peak = std::max (peak, std::abs (samples[i]));
    return peak;
}
} // namespace

TEST_F (SoundLoading, ReadsEveryBasicFormatWholeAndUnchanged)
{
    struct Case
    {
        const char* name;
        std::function<std::unique_ptr<juce::AudioFormat>()> format;
        int bits;
        float tolerance; // quantisation of the format; lossy formats are only compared in level
        bool lossy;
    };
    const std::vector<Case> cases {
        { "tone16.wav", [] { return std::make_unique<juce::WavAudioFormat>(); }, 16, 1.0f / 32768.0f, false },
        { "tone24.wav", [] { return std::make_unique<juce::WavAudioFormat>(); }, 24, 1.0f / 8388608.0f, false },
        { "tone32.wav", [] { return std::make_unique<juce::WavAudioFormat>(); }, 32, 0.0f, false },
        { "tone16.aiff", [] { return std::make_unique<juce::AiffAudioFormat>(); }, 16, 1.0f / 32768.0f, false },
        { "tone24.flac", [] { return std::make_unique<juce::FlacAudioFormat>(); }, 24, 1.0f / 8388608.0f, false },
        { "tone.ogg", [] { return std::make_unique<juce::OggVorbisAudioFormat>(); }, 16, 0.0f, true },
    };

    const double rate = 44100.0;
    const int n = 11025;
    const auto tone = makeTone (2, n, rate);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto format = c.format();
        const juce::File file = temp.file (c.name);
        ASSERT_TRUE (writeSound (file, *format, tone, rate, c.bits, c.lossy ? 5 : 0));

        auto p = makeProcessor (rate);
        ASSERT_EQ (p->loadSoundFile (file.getFullPathName()), 0);
        const NmfLayer& L = *p->engine->mainLayer;

        EXPECT_FALSE (p->loadFailed.load());
        EXPECT_EQ (L.signalLoaded, 1);
        EXPECT_EQ (L.stftReady, 0);
        EXPECT_EQ (L.numChannels, 2);
        EXPECT_EQ (L.sampleRate, rate);
        EXPECT_EQ (p->mainSound.getNumChannels(), 2);
        EXPECT_EQ (p->mainSound.getNumSamples(), L.numSamples);
        EXPECT_EQ (L.sourceNumSamples, L.numSamples); // no resampling at the file's own rate
        EXPECT_EQ (p->engine->reallocMixBuffers, 1);
        ASSERT_NE (L.signalL, nullptr);
        ASSERT_NE (L.signalR, nullptr);

        if (c.lossy)
        {
            EXPECT_NEAR (L.numSamples, n, 2048);
            EXPECT_NEAR (p->mainSound.getRMSLevel (0, 0, L.numSamples), tone.getRMSLevel (0, 0, n), 0.05);
        }
        else
        {
            EXPECT_EQ (L.numSamples, n);
            EXPECT_EQ (p->engine->bitsPerSample, c.bits);
            for (int ch = 0; ch < 2; ++ch)
                for (int j = 0; j < n; ++j)
                    ASSERT_NEAR (p->mainSound.getSample (ch, j), tone.getSample (ch, j), c.tolerance) << "channel " << ch << " sample " << j;
        }
        // Without anything to sanitise, the layer holds the same samples.
        EXPECT_EQ (channel (L.signalL, L.numSamples), channel (p->mainSound.getReadPointer (0), L.numSamples));
        EXPECT_EQ (channel (L.signalR, L.numSamples), channel (p->mainSound.getReadPointer (1), L.numSamples));
    }
}

// An MP3 that lame wrote from a one-second stereo tone loads at its own
// length (the encoder's delay and padding removed), close to the tone.
TEST_F (SoundLoading, ReadsAnMp3)
{
    const auto tone = makeTone (2, 44100, 44100.0);
    const juce::File mp3 = encodeMp3 (temp.file ("tone.mp3"), tone, 44100.0, { "-b", "192" });

    auto p = makeProcessor (44100.0);
    ASSERT_EQ (p->loadSoundFile (mp3.getFullPathName()), 0);
    EXPECT_EQ (p->engine->mainLayer->numChannels, 2);
    EXPECT_EQ (p->engine->mainLayer->numSamples, 44100);
    for (int ch = 0; ch < 2; ++ch)
        for (int j = 2000; j < 42000; j += 7)
            ASSERT_NEAR (p->mainSound.getSample (ch, j), tone.getSample (ch, j), 0.02f) << "channel " << ch << " sample " << j;
}

TEST_F (SoundLoading, FileThatDoesNotOpenLeavesEverythingAsItWas)
{
    const juce::File good = writeWav (temp.file ("good.wav"), makeTone (2, 4410, 44100.0), 44100.0);
    const juce::File garbage = temp.file ("garbage.wav");
    garbage.replaceWithText ("this is not a sound file at all");

    for (const juce::String& path : { temp.file ("missing.wav").getFullPathName(), garbage.getFullPathName(), juce::String() })
    {
        SCOPED_TRACE (path);
        auto p = makeProcessor (44100.0);
        ASSERT_EQ (p->loadSoundFile (good.getFullPathName()), 0);
        NmfLayer& L = *p->engine->mainLayer;

        // A previous result, a loop range and running playback.
        L.isFactorized.store (1);
        p->playStart.store (100);
        p->playEnd.store (2000);
        p->playPosition.store (321);
        p->engine->beats.store (12);
        markPlaying (*p);
        const float* soundBefore = p->mainSound.getReadPointer (0);
        const float* signalBefore = L.signalL;

        p->startFactorization (path, 4);
        ASSERT_TRUE (waitForWorker (*p));

        EXPECT_TRUE (p->loadFailed.load());
        EXPECT_FALSE (p->factorizing.load());
        EXPECT_EQ (L.isFactorized.load(), 1);
        EXPECT_EQ (L.signalLoaded, 1);
        EXPECT_EQ (p->mainSound.getReadPointer (0), soundBefore);
        EXPECT_EQ (L.signalL, signalBefore);
        EXPECT_EQ (L.numSamples, 4410);
        EXPECT_EQ (p->playStart.load(), 100);
        EXPECT_EQ (p->playEnd.load(), 2000);
        EXPECT_EQ (p->playPosition.load(), 321);
        EXPECT_EQ (p->engine->beats.load(), 12);
        EXPECT_TRUE (p->isPlaying.load());
        EXPECT_FALSE (p->stopRequested.load());
        EXPECT_EQ (p->engine->resultReady.load(), 0);
    }
}

TEST_F (SoundLoading, SoundTooLargeForMemoryFailsLikeAnUnreadableFile)
{
    struct Case
    {
        const char* name;
        juce::MemoryBlock bytes;
        double processingRate;
    };
    const std::vector<Case> cases {
        // 8-bit mono claiming 4 GB: a length beyond 32-bit sample indices.
        { "long8.wav", wavHeader (1, 8000, 8, 0xFFFFFFF0u), 8000.0 },
        // 16-bit mono claiming 2^31 - 8 samples at 8 kHz, resampled to 48 kHz:
        // the resampled length no longer fits.
        { "long16.wav", wavHeader (1, 8000, 16, 0xFFFFFFF0u), 48000.0 },
        // 1000 channels of 2^30 samples: far more than any machine's memory.
        { "wide.wav", rf64Header (1000, 48000, 16, (int64_t { 1 } << 30) * 2000), 48000.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const juce::File file = temp.file (c.name);
        ASSERT_TRUE (file.replaceWithData (c.bytes.getData(), c.bytes.getSize()));
        {
            // The reader accepts the header: the loader itself must refuse.
            juce::AudioFormatManager formats;
            formats.registerBasicFormats();
            std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
            ASSERT_NE (reader, nullptr);
            EXPECT_GT (reader->lengthInSamples * reader->numChannels, int64_t { 1 } << 30);
        }

        auto p = makeProcessor (c.processingRate);
        const juce::File good = writeWav (temp.file ("good.wav"), makeTone (1, 800, c.processingRate), c.processingRate);
        ASSERT_EQ (p->loadSoundFile (good.getFullPathName()), 0);
        p->engine->mainLayer->isFactorized.store (1);
        const float* before = p->engine->mainLayer->signalL;

        EXPECT_EQ (p->loadSoundFile (file.getFullPathName()), 1);
        EXPECT_TRUE (p->loadFailed.load());
        EXPECT_EQ (p->engine->mainLayer->isFactorized.load(), 1);
        EXPECT_EQ (p->engine->mainLayer->signalL, before);
        EXPECT_EQ (p->engine->mainLayer->numSamples, 800);
        EXPECT_EQ (p->mainSound.getNumSamples(), 800);
    }
}

TEST_F (SoundLoading, FirstLoadIsAFormatChange)
{
    auto p = makeProcessor (44100.0);
    p->playPosition.store (1234);
    p->engine->beats.store (13);

    const juce::File file = writeWav (temp.file ("one.wav"), makeTone (1, 44100, 44100.0), 44100.0);
    ASSERT_EQ (p->loadSoundFile (file.getFullPathName()), 0);

    EXPECT_EQ (p->playPosition.load(), 0);
    EXPECT_EQ (p->engine->beats.load(), 4);
    EXPECT_EQ (p->syncBeats.load(), 4);
    EXPECT_FLOAT_EQ (p->soundSeconds.load(), 1.0f);
    EXPECT_TRUE (p->soundSecondsSet.load());
    EXPECT_EQ (p->engine->mainLayer->signalR, nullptr);
}

TEST_F (SoundLoading, ResamplesToTheProcessingRateAndTellsFormatChanges)
{
    auto p = makeProcessor (48000.0);
    const NmfLayer& L = *p->engine->mainLayer;

    // Identical channels must stay identical: each is resampled afresh.
    const auto same = makeSignal (2, 44100, [] (int, int j) { return static_cast<float> (std::sin (j * 0.05)); });
    const juce::File a = writeWav (temp.file ("a.wav"), same, 44100.0);
    ASSERT_EQ (p->loadSoundFile (a.getFullPathName()), 0);
    EXPECT_EQ (L.numSamples, 48000);
    EXPECT_EQ (L.sourceNumSamples, 44100);
    EXPECT_EQ (L.sampleRate, 48000.0);
    EXPECT_EQ (p->mainSound.getNumSamples(), 48000);
    EXPECT_EQ (channel (p->mainSound.getReadPointer (0), 48000), channel (p->mainSound.getReadPointer (1), 48000));
    EXPECT_EQ (p->playEnd.load(), 48000);

    // The resampled sine keeps its frequency: compare inside the sound
    // against the sine at the new rate, allowing the interpolator's
    // (sub-sample) delay.
    double bestError = 1.0e9;
    for (double delay = 0.0; delay <= 4.0; delay += 0.05)
    {
        double error = 0.0;
        for (int j = 1000; j < 47000; ++j)
            error = std::max (error, std::abs (p->mainSound.getSample (0, j) - std::sin ((j - delay) * 0.05 * 44100.0 / 48000.0)));
        bestError = std::min (bestError, error);
    }
    EXPECT_LT (bestError, 2.0e-3);

    // The same file again keeps the format: position and beats stay.
    p->playPosition.store (777);
    p->engine->beats.store (13);
    ASSERT_EQ (p->loadSoundFile (a.getFullPathName()), 0);
    EXPECT_EQ (p->playPosition.load(), 777);
    EXPECT_EQ (p->engine->beats.load(), 13);

    // Same length and channel count at another rate: another S, a format change.
    const juce::File b = writeWav (temp.file ("b.wav"), same, 22050.0);
    ASSERT_EQ (p->loadSoundFile (b.getFullPathName()), 0);
    EXPECT_EQ (L.numSamples, 96000);
    EXPECT_EQ (L.sourceNumSamples, 44100);
    EXPECT_EQ (p->playPosition.load(), 0);
    EXPECT_EQ (p->engine->beats.load(), 4); // 2 s
    EXPECT_FLOAT_EQ (p->soundSeconds.load(), 2.0f);
    EXPECT_EQ (p->engine->reallocMixBuffers, 1);

    // At the file's own rate nothing is resampled.
    auto q = makeProcessor (44100.0);
    ASSERT_EQ (q->loadSoundFile (a.getFullPathName()), 0);
    EXPECT_EQ (q->engine->mainLayer->numSamples, 44100);
    for (int j = 0; j < 44100; ++j)
        ASSERT_EQ (q->mainSound.getSample (0, j), same.getSample (0, j));
}

// The loader resamples a long channel piece by piece (so that it can stop
// between pieces), every channel on a thread of its own; the pieces must
// join exactly as one interpolation over the whole channel on one thread,
// for a ratio up and a ratio down, and each channel must be its own (three
// different ones).
TEST_F (SoundLoading, ResamplingInPiecesEqualsOnePassOverTheChannel)
{
    const int n = 300007; // several pieces, and not a multiple of one
    const int channels = 3;
    const auto signal = makeSignal (channels, n, [] (int c, int j) {
        return static_cast<float> (0.4 * std::sin (j * (0.031 - 0.007 * c)) + 0.1 * std::sin (j * 0.7));
    });
    const juce::File file = writeWav (temp.file ("long.wav"), signal, 44100.0);

    for (const double rate : { 48000.0, 22050.0 })
    {
        SCOPED_TRACE (rate);
        auto p = makeProcessor (rate);
        ASSERT_EQ (p->loadSoundFile (file.getFullPathName()), 0);
        const int S = static_cast<int> (std::floor (n * rate / 44100.0));
        ASSERT_EQ (p->mainSound.getNumSamples(), S);

        ASSERT_EQ (p->mainSound.getNumChannels(), channels);
        for (int ch = 0; ch < channels; ++ch)
        {
            std::vector<float> whole (static_cast<size_t> (S));
            juce::LagrangeInterpolator interpolator;
            interpolator.process (44100.0 / rate, signal.getReadPointer (ch), whole.data(), S, n, 0);
            for (int j = 0; j < S; ++j)
                ASSERT_EQ (p->mainSound.getSample (ch, j), whole[static_cast<size_t> (j)]) << "channel " << ch << " sample " << j;
        }
    }
}

TEST_F (SoundLoading, MonoAfterStereoLeavesNoRightSignal)
{
    auto p = makeProcessor (44100.0);
    ASSERT_EQ (p->loadSoundFile (writeWav (temp.file ("st.wav"), makeTone (2, 4000, 44100.0), 44100.0).getFullPathName()), 0);
    EXPECT_NE (p->engine->mainLayer->signalR, nullptr);
    EXPECT_EQ (p->engine->mainLayer->numChannels, 2);

    ASSERT_EQ (p->loadSoundFile (writeWav (temp.file ("mo.wav"), makeTone (1, 4000, 44100.0), 44100.0).getFullPathName()), 0);
    EXPECT_EQ (p->engine->mainLayer->signalR, nullptr);
    EXPECT_EQ (p->engine->mainLayer->numChannels, 1);
    EXPECT_EQ (p->mainSound.getNumChannels(), 1);

    // More than two channels: the third feeds only the dry sound.
    ASSERT_EQ (p->loadSoundFile (writeWav (temp.file ("three.wav"), makeTone (3, 4000, 44100.0), 44100.0).getFullPathName()), 0);
    EXPECT_NE (p->engine->mainLayer->signalR, nullptr);
    EXPECT_EQ (p->engine->mainLayer->numChannels, 3);
    EXPECT_EQ (p->mainSound.getNumChannels(), 3);
}

TEST_F (SoundLoading, ZeroesNaNAndHugeSamplesOnlyInTheLayer)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const std::vector<float> in { 0.5f, 1500.0f, nan, -1500.0f, inf, -inf, 1000.0f, 1000.001f, -1000.0f, -1.0e30f };
    const std::vector<float> layerExpected { 0.5f, 0.0f, 0.0f, -1500.0f, 0.0f, 0.0f, 1000.0f, 0.0f, -1000.0f, 0.0f };

    const auto data = makeSignal (2, static_cast<int> (in.size()), [&] (int c, int j) { return c == 0 ? in[static_cast<size_t> (j)] : -in[static_cast<size_t> (j)]; });
    const juce::File file = writeWav (temp.file ("wild.wav"), data, 44100.0, 32);

    auto p = makeProcessor (44100.0);
    ASSERT_EQ (p->loadSoundFile (file.getFullPathName()), 0);
    const NmfLayer& L = *p->engine->mainLayer;
    ASSERT_EQ (L.numSamples, static_cast<int> (in.size()));

    for (size_t j = 0; j < in.size(); ++j)
    {
        SCOPED_TRACE (j);
        const float dry = p->mainSound.getSample (0, static_cast<int> (j));
        if (std::isnan (in[j]))
            EXPECT_TRUE (std::isnan (dry));
        else
            EXPECT_EQ (dry, in[j]);
        EXPECT_EQ (L.signalL[j], layerExpected[j]);
    }
    // The right channel is the negation: -1500 is kept there, +1500 zeroed;
    // minus infinity, which would turn every component into NaN, is zeroed.
    EXPECT_EQ (L.signalR[1], -1500.0f);
    EXPECT_EQ (L.signalR[3], 0.0f);
    EXPECT_EQ (L.signalR[4], 0.0f);
    EXPECT_EQ (L.signalR[5], 0.0f);
    EXPECT_EQ (L.signalR[8], 1000.0f);
}

TEST_F (SoundLoading, DefaultBeatsFollowTheSoundsLength)
{
    struct Case
    {
        double seconds;
        int beats;
    };
    for (const Case c : { Case { 0.5, 1 }, Case { 0.9, 1 }, Case { 1.0, 4 }, Case { 2.9, 4 }, Case { 3.0, 8 },
                          Case { 5.0, 16 }, Case { 8.9, 16 }, Case { 9.0, 24 } })
    {
        SCOPED_TRACE (c.seconds);
        const double rate = 8000.0;
        const juce::File file = writeWav (temp.file ("len.wav"), makeTone (1, static_cast<int> (c.seconds * rate), rate), rate, 16);
        auto p = makeProcessor (rate);
        ASSERT_EQ (p->loadSoundFile (file.getFullPathName()), 0);
        EXPECT_EQ (p->engine->beats.load(), c.beats);
        EXPECT_EQ (p->syncBeats.load(), c.beats);
        EXPECT_FLOAT_EQ (p->soundSeconds.load(), static_cast<float> (c.seconds));
    }
}

TEST_F (SoundLoading, EmptyFileLoadsAsAnEmptySound)
{
    auto p = makeProcessor (48000.0);
    const juce::File file = writeWav (temp.file ("empty.wav"), juce::AudioBuffer<float> (1, 0), 44100.0, 16);
    ASSERT_EQ (p->loadSoundFile (file.getFullPathName()), 0);
    EXPECT_EQ (p->engine->mainLayer->numSamples, 0);
    EXPECT_EQ (p->mainSound.getNumSamples(), 0);
    EXPECT_EQ (p->engine->beats.load(), 1);

    // The worker's whole run on it ends without harm, and an export of
    // whatever it left holds no samples.
    p->startFactorization (file.getFullPathName(), 3);
    ASSERT_TRUE (waitForWorker (*p));
    EXPECT_FALSE (p->loadFailed.load());
    const juce::File out = temp.file ("empty_out.wav");
    p->bounceToWavFile (out);
    EXPECT_EQ (readSound (out).getNumSamples(), 0);
}

//==============================================================================
// The hand-over with the audio thread.

TEST_F (SoundLoading, LoadWhilePlayingStopsBeforeTheSoundChanges)
{
    auto p = makeProcessor (44100.0);
    ASSERT_EQ (p->loadSoundFile (writeWav (temp.file ("a.wav"), makeTone (2, 8000, 44100.0), 44100.0).getFullPathName()), 0);
    const juce::File b = writeWav (temp.file ("b.wav"), makeTone (2, 12000, 44100.0), 44100.0);

    FakeAudioThread audio (*p);
    markPlaying (*p);
    p->transportChanged.store (false);

    p->startFactorization (b.getFullPathName(), 2);
    ASSERT_TRUE (waitForWorker (*p));
    audio.stop();

    EXPECT_EQ (p->engine->mainLayer->numSamples, 12000);
    EXPECT_EQ (audio.stops.load(), 1); // consumed the loader's stop request
    EXPECT_EQ (audio.heldStops.load(), 0);
    EXPECT_FALSE (audio.lengthChangedWhilePlaying.load());
    EXPECT_FALSE (p->isPlaying.load());
    EXPECT_FALSE (p->stopRequested.load());
    EXPECT_TRUE (p->transportChanged.load());
    EXPECT_FALSE (p->soundSwapHold.load());
}

TEST_F (SoundLoading, HostModeLoadWaitsForTheBar)
{
    auto p = makeProcessor (44100.0);
    ASSERT_EQ (p->loadSoundFile (writeWav (temp.file ("a.wav"), makeTone (2, 8000, 44100.0), 44100.0).getFullPathName()), 0);
    const juce::File b = writeWav (temp.file ("b.wav"), makeTone (2, 12000, 44100.0), 44100.0);

    p->hostSync.store (true);
    FakeAudioThread audio (*p, 150);
    markPlaying (*p);
    // A stop already armed for the bar stays armed (the loader never takes it back).
    p->stopOnNextBar.store (true);

    p->startFactorization (b.getFullPathName(), 2);
    ASSERT_TRUE (waitForWorker (*p));
    audio.stop();

    EXPECT_EQ (p->engine->mainLayer->numSamples, 12000);
    EXPECT_EQ (audio.barStops.load(), 1);
    EXPECT_EQ (audio.stops.load(), 1);
    EXPECT_GE (audio.blocks.load(), 150);
    EXPECT_FALSE (audio.lengthChangedWhilePlaying.load());
    EXPECT_FALSE (p->stopOnNextBar.load());
}

TEST_F (SoundLoading, BarStopTakenBackWhileWaitingIsMadeAgain)
{
    auto p = makeProcessor (44100.0);
    ASSERT_EQ (p->loadSoundFile (writeWav (temp.file ("a.wav"), makeTone (2, 8000, 44100.0), 44100.0).getFullPathName()), 0);
    const juce::File b = writeWav (temp.file ("b.wav"), makeTone (2, 12000, 44100.0), 44100.0);

    p->hostSync.store (true);
    FakeAudioThread audio (*p, 300);
    markPlaying (*p);

    p->startFactorization (b.getFullPathName(), 2);
    ASSERT_TRUE (pumpUntil ([&] { return p->stopOnNextBar.load(); }, 5000));
    p->stopOnNextBar.store (false); // a second stop press in host mode toggles it off

    ASSERT_TRUE (waitForWorker (*p));
    audio.stop();
    EXPECT_EQ (p->engine->mainLayer->numSamples, 12000);
    EXPECT_EQ (audio.barStops.load(), 1);
    EXPECT_FALSE (audio.lengthChangedWhilePlaying.load());
}

TEST_F (SoundLoading, WaitEndsWhenNoCallbackRuns)
{
    for (const bool host : { false, true })
    {
        SCOPED_TRACE (host ? "host mode" : "direct mode");
        auto p = makeProcessor (44100.0);
        ASSERT_EQ (p->loadSoundFile (writeWav (temp.file ("a.wav"), makeTone (2, 8000, 44100.0), 44100.0).getFullPathName()), 0);
        p->hostSync.store (host);
        p->pendingHostSyncChange.store (true);
        p->pendingHostSyncValue.store (! host);
        markPlaying (*p);

        // No device, a suspended host: nobody consumes the stop.
        ASSERT_EQ (p->loadSoundFile (writeWav (temp.file ("b.wav"), makeTone (2, 12000, 44100.0), 44100.0).getFullPathName()), 0);

        EXPECT_EQ (p->engine->mainLayer->numSamples, 12000);
        EXPECT_FALSE (p->isPlaying.load());
        EXPECT_EQ (p->engine->isPlaying.load(), 0);
        // The stop is complete: nothing stale fires when callbacks resume.
        EXPECT_FALSE (p->stopRequested.load());
        EXPECT_FALSE (p->stopOnNextBar.load());
        EXPECT_TRUE (p->transportChanged.load());
        EXPECT_FALSE (p->pendingHostSyncChange.load());
        EXPECT_EQ (p->hostSync.load(), ! host);
        EXPECT_EQ (p->bypassStretch.load(), host);
        EXPECT_FALSE (p->soundSwapHold.load());
    }
}

TEST_F (SoundLoading, ExitDuringTheWaitGivesUpWithoutTouchingTheSound)
{
    auto p = makeProcessor (44100.0);
    ASSERT_EQ (p->loadSoundFile (writeWav (temp.file ("a.wav"), makeTone (2, 8000, 44100.0), 44100.0).getFullPathName()), 0);
    const float* soundBefore = p->mainSound.getReadPointer (0);
    const float* signalBefore = p->engine->mainLayer->signalL;

    // Host mode with callbacks running but no bar ever coming.
    p->hostSync.store (true);
    FakeAudioThread audio (*p, 0);
    markPlaying (*p);

    p->startFactorization (writeWav (temp.file ("b.wav"), makeTone (2, 12000, 44100.0), 44100.0).getFullPathName(), 2);
    ASSERT_TRUE (pumpUntil ([&] { return p->stopOnNextBar.load(); }, 5000));

    // What the processor's destructor does.
    p->engine->cancelRequested.store (1);
    EXPECT_TRUE (p->factorizationThread.stopThread (2000));
    audio.stop();

    EXPECT_FALSE (p->factorizing.load());
    EXPECT_EQ (p->engine->mainLayer->numSamples, 8000);
    EXPECT_EQ (p->mainSound.getReadPointer (0), soundBefore);
    EXPECT_EQ (p->engine->mainLayer->signalL, signalBefore);
    EXPECT_FALSE (p->soundSwapHold.load());
    EXPECT_EQ (p->engine->resultReady.load(), 0);
}

TEST_F (SoundLoading, ProcessorDestroyedWhileTheLoadWaits)
{
    auto p = makeProcessor (44100.0);
    ASSERT_EQ (p->loadSoundFile (writeWav (temp.file ("a.wav"), makeTone (2, 8000, 44100.0), 44100.0).getFullPathName()), 0);
    p->hostSync.store (true);
    {
        FakeAudioThread audio (*p, 0);
        markPlaying (*p);
        p->startFactorization (writeWav (temp.file ("b.wav"), makeTone (2, 12000, 44100.0), 44100.0).getFullPathName(), 2);
        ASSERT_TRUE (pumpUntil ([&] { return p->stopOnNextBar.load(); }, 5000));
        // The host stops its callbacks before it deletes the processor.
    }
    p.reset(); // must return without waiting for a bar
    SUCCEED();
}

TEST_F (SoundLoading, StartHasNoEffectWhileRunningAndRefusesBadCounts)
{
    auto p = makeProcessor (44100.0);
    EXPECT_EQ (p->factorizationThread.getThreadName(), "Factorization thread");
    EXPECT_EQ (p->factorizationThread.numComponents.load(), 8);

    for (const int K : { 0, -1, 9, 1000 })
    {
        p->startFactorization ("/nowhere.wav", K);
        EXPECT_FALSE (p->factorizationThread.isThreadRunning());
        EXPECT_FALSE (p->factorizing.load());
    }

    ASSERT_EQ (p->loadSoundFile (writeWav (temp.file ("a.wav"), makeTone (2, 8000, 44100.0), 44100.0).getFullPathName()), 0);
    p->hostSync.store (true);
    FakeAudioThread audio (*p, 0);
    markPlaying (*p);

    const juce::String first = writeWav (temp.file ("b.wav"), makeTone (2, 12000, 44100.0), 44100.0).getFullPathName();
    p->startFactorization (first, 3);
    EXPECT_TRUE (p->factorizing.load());
    ASSERT_TRUE (pumpUntil ([&] { return p->stopOnNextBar.load(); }, 5000));

    p->startFactorization ("/elsewhere.wav", 5);
    EXPECT_EQ (p->factorizationThread.getSoundPath(), first);
    EXPECT_EQ (p->factorizationThread.numComponents.load(), 3);

    p->engine->cancelRequested.store (1);
    p->factorizationThread.stopThread (2000);
}

//==============================================================================
// The hand-over on the real callback, paced like a real device with the large
// blocks some hosts use: 4096 and 8192 samples at 44.1 kHz are callbacks
// 93 and 186 ms apart. The load must take them for a running host: in
// direct mode the stop fades the block out before the silence (no click),
// in host mode the stop waits for the next bar.

namespace
{
// A processor playing a result whose mix is a constant 0.4 (0.2 at the
// output's default volume of one half), prepared for the host's blocks.
std::unique_ptr<SorvaneAudioProcessor> playingProcessor (double rate, int blockSize)
{
    auto p = std::make_unique<SorvaneAudioProcessor>();
    p->prepareToPlay (rate, blockSize);
    const int S = static_cast<int> (rate) * 20;
    installResult (*p, S, 2, 2, rate);
    NmfEngine& e = *p->engine;
    for (int j = 0; j < S; ++j)
    {
        e.mixB.left[j] = 0.4f;
        e.mixB.right[j] = 0.4f;
    }
    p->resetPlayRange (S);
    return p;
}
} // namespace

TEST_F (SoundLoading, LoadDuringPlaybackWithLargeBlocksFadesOut)
{
    const double rate = 44100.0;
    const juce::File next = writeWav (temp.file ("next.wav"), makeTone (2, 44100, rate), rate, 16);

    for (const int blockSize : { 4096, 8192 })
    {
        SCOPED_TRACE (blockSize);
        auto p = playingProcessor (rate, blockSize);
        p->setPlaying (true);
        ASSERT_TRUE (p->isPlaying.load());

        PacedHost host (*p, rate, blockSize, 120.0, static_cast<int> (60.0 * rate / blockSize));
        ASSERT_TRUE (host.waitForBlocks (3));
        // Right after a callback: the next one is a whole period away.
        ASSERT_TRUE (host.waitForNextBlock());
        p->startFactorization (next.getFullPathName(), 2);
        ASSERT_TRUE (waitForWorker (*p));
        ASSERT_TRUE (host.waitForBlocks (host.blocks() + 2));
        host.stop();

        EXPECT_FALSE (p->loadFailed.load());
        EXPECT_EQ (p->engine->mainLayer->numSamples, 44100);
        EXPECT_FALSE (p->isPlaying.load());
        EXPECT_FALSE (p->stopRequested.load());

        // Playback ran at the mix's level and then stopped with a fade: the
        // last block before the silence ramps from full level down, so its
        // end is near silent. A stop completed without the callback cuts the
        // sound at full level (a click).
        const auto& out = host.output();
        const size_t end = endOfSound (out);
        ASSERT_GT (end, static_cast<size_t> (2 * blockSize));
        EXPECT_EQ (end % static_cast<size_t> (blockSize), 0u) << "the sound ends inside a block";
        const size_t lastBlock = end - static_cast<size_t> (blockSize);
        EXPECT_NEAR (peakOf (out, lastBlock - static_cast<size_t> (blockSize), lastBlock), 0.2f, 1.0e-4f);
        EXPECT_NEAR (out[lastBlock], 0.2f, 1.0e-4f);
        EXPECT_LT (peakOf (out, end - 64, end), 0.2f * 65.0f / static_cast<float> (blockSize));
    }
}

TEST_F (SoundLoading, LoadDuringHostSyncedPlaybackWithLargeBlocksWaitsForTheBar)
{
    const double rate = 44100.0;
    const double bpm = 240.0; // one bar a second: 10.8 blocks of 4096, 5.4 of 8192
    const juce::File next = writeWav (temp.file ("next.wav"), makeTone (2, 44100, rate), rate, 16);

    for (const int blockSize : { 4096, 8192 })
    {
        SCOPED_TRACE (blockSize);
        auto p = playingProcessor (rate, blockSize);
        p->setHostSync (true);
        p->setPlaying (true); // armed for the next bar start
        ASSERT_TRUE (p->startOnNextBar.load());

        const int maxBlocks = static_cast<int> (60.0 * rate / blockSize);
        PacedHost host (*p, rate, blockSize, bpm, maxBlocks);
        ASSERT_TRUE (pumpUntil ([&] { return p->isPlaying.load(); }, 20000));
        // Past the next bar start, so that the stop below waits a while.
        ASSERT_TRUE (host.waitForBlocks (host.blocks() + static_cast<int> (1.2 * rate / blockSize)));
        ASSERT_TRUE (host.waitForNextBlock());
        const int loadBlock = host.blocks();
        p->startFactorization (next.getFullPathName(), 2);
        ASSERT_TRUE (waitForWorker (*p));
        ASSERT_TRUE (host.waitForBlocks (host.blocks() + 2));
        host.stop();

        EXPECT_FALSE (p->loadFailed.load());
        EXPECT_EQ (p->engine->mainLayer->numSamples, 44100);
        EXPECT_FALSE (p->isPlaying.load());
        EXPECT_FALSE (p->stopOnNextBar.load());

        // The last block that sounds is a bar start after the load began
        // (the first one, or the next when this thread was slow to arm the
        // stop), and it fades out.
        const auto& out = host.output();
        const size_t end = endOfSound (out);
        ASSERT_GT (end, 0u);
        const int lastBlock = static_cast<int> ((end - 1) / static_cast<size_t> (blockSize));
        EXPECT_TRUE (host.isBarStart (lastBlock)) << "stopped in block " << lastBlock << ", load began at " << loadBlock;
        EXPECT_GE (lastBlock, loadBlock);
        int barsBefore = 0;
        for (int k = loadBlock; k < lastBlock; ++k)
            barsBefore += host.isBarStart (k) ? 1 : 0;
        EXPECT_LE (barsBefore, 1);
        const size_t blockStart = static_cast<size_t> (lastBlock) * static_cast<size_t> (blockSize);
        EXPECT_GT (peakOf (out, blockStart, blockStart + 64), 0.1f);
        EXPECT_LT (peakOf (out, end - 64, end), 0.01f);
    }
}

// A host that stopped calling back while playing in host mode (suspended):
// the loader completes the stop itself. What the stretcher still holds of
// the old sound must not come out when host-synced playback starts again.
TEST_F (SoundLoading, StopCompletedByTheLoaderLeavesNothingInTheStretcher)
{
    const double rate = 44100.0;
    const int blockSize = 512;
    auto p = playingProcessor (rate, blockSize);
    TestPlayHead head;
    p->setPlayHead (&head);
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    int block = 0;
    const auto play = [&] (int count) {
        float peak = 0.0f;
        for (int i = 0; i < count; ++i, ++block)
        {
            const double ppq = block * blockSize / rate * 2.0; // 120 BPM
            head.set (120.0, true, std::floor (ppq / 4.0) * 4.0, ppq);
            p->processBlock (buffer, midi);
            peak = std::max (peak, buffer.getMagnitude (0, 0, blockSize));
        }
        return peak;
    };

    p->setHostSync (true);
    p->setPlaying (true);
    EXPECT_GT (play (40), 0.1f); // playing the old sound through the stretcher
    ASSERT_TRUE (p->isPlaying.load());

    // No more callbacks; the load ends the stop itself.
    const juce::File next = writeWav (temp.file ("next.wav"), makeTone (2, 44100, rate), rate, 16);
    ASSERT_EQ (p->loadSoundFile (next.getFullPathName()), 0);
    EXPECT_FALSE (p->isPlaying.load());

    // The new result is silence (as a decomposition of it would be replaced
    // here by a silent mix), and host-synced playback starts again.
    NmfEngine& e = *p->engine;
    std::fill (e.mixA.left, e.mixA.left + 44100, 0.0f);
    std::fill (e.mixA.right, e.mixA.right + 44100, 0.0f);
    std::fill (e.mixB.left, e.mixB.left + 44100, 0.0f);
    std::fill (e.mixB.right, e.mixB.right + 44100, 0.0f);
    e.mainLayer->isFactorized.store (1);
    p->setPlaying (true);
    block = 0; // the host starts again at bar 0
    EXPECT_LT (play (40), 1.0e-4f);
    EXPECT_TRUE (p->isPlaying.load());
    p->setPlayHead (nullptr);
}
