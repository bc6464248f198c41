// Loading the main sound: formats, resampling, the format-change rule,
// sanitising, default beats, failures, and the hand-over with the audio
// thread (stop first, never change the sound under a running callback, no
// endless wait).
#include "processor_test_support.h"

#include <cstring>
#include <limits>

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

TEST_F (SoundLoading, ReadsAnMp3WhereAnEncoderExists)
{
    const juce::File lame ("/usr/bin/lame");
    if (! lame.existsAsFile())
        GTEST_SKIP() << "no MP3 encoder on this machine";

    const juce::File wav = writeWav (temp.file ("tone.wav"), makeTone (2, 44100, 44100.0), 44100.0, 16);
    const juce::File mp3 = temp.file ("tone.mp3");
    juce::ChildProcess encoder;
    ASSERT_TRUE (encoder.start (juce::StringArray { lame.getFullPathName(), "--quiet", wav.getFullPathName(), mp3.getFullPathName() }));
    encoder.waitForProcessToFinish (30000);
    ASSERT_TRUE (mp3.existsAsFile());

    auto p = makeProcessor (44100.0);
    ASSERT_EQ (p->loadSoundFile (mp3.getFullPathName()), 0);
    EXPECT_EQ (p->engine->mainLayer->numChannels, 2);
    EXPECT_NEAR (p->engine->mainLayer->numSamples, 44100, 4096);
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
