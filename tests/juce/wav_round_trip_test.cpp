// Proves the JUCE library links and runs headless: a WAV written through
// JUCE's formats reads back sample for sample.
#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

// A stereo buffer of two sines goes through a WAV writer into a temporary file, and a reader
// picked by the format manager must return the same channel count, length, rate and samples. Exact
// equality is fair because JUCE writes 32-bit WAV as floats, so nothing is rounded.
TEST (JuceFormats, WavWrittenAndReadBackHeadless)
{
    juce::ScopedJuceInitialiser_GUI juceRuntime;
    const auto file = juce::File::createTempFile (".wav");

    juce::AudioBuffer<float> written (2, 1000);
    // Channel 1 runs at twice the frequency of channel 0, so swapped or duplicated channels would
    // fail the comparison.
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < written.getNumSamples(); ++i)
            written.setSample (c, i, std::sin (0.01f * static_cast<float> (i * (c + 1))) * 0.5f);

    {
        // The writer must be destroyed at the end of this block: that completes the header and
        // flushes the data before the reader opens the file.
        juce::WavAudioFormat wav;
        auto stream = file.createOutputStream();
        ASSERT_NE (stream, nullptr);
        std::unique_ptr<juce::AudioFormatWriter> writer (
            wav.createWriterFor (stream.get(), 48000.0, 2, 32, {}, 0));
        ASSERT_NE (writer, nullptr);
        stream.release(); // the writer owns the stream now
        ASSERT_TRUE (writer->writeFromAudioSampleBuffer (written, 0, written.getNumSamples()));
    }

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (reader->numChannels, 2u);
    EXPECT_EQ (reader->lengthInSamples, 1000);
    EXPECT_EQ (reader->sampleRate, 48000.0);

    juce::AudioBuffer<float> read (2, 1000);
    ASSERT_TRUE (reader->read (&read, 0, 1000, 0, true, true));
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 1000; ++i)
            ASSERT_EQ (read.getSample (c, i), written.getSample (c, i));

    reader.reset();
    file.deleteFile();
}
