// Figures of the processor's file work: loading a 3-minute stereo sound at
// its own rate and resampled, opening and loading it as MP3, and exporting
// 3 minutes of remix as WAV.
#include "SorvaneAudioProcessor.h"

#include "nmf_engine.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace
{
double secondsSince (std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
}

// Writes a test tone at half of full scale, with channel c at c + 1 times the base frequency so
// that the channels differ. The writer is destroyed on return, which completes the WAV file before
// the caller uses it.
juce::File writeSound (const juce::File& file, int channels, int numSamples, double rate, int bits)
{
    juce::AudioBuffer<float> data (channels, numSamples);
    for (int c = 0; c < channels; ++c)
        for (int j = 0; j < numSamples; ++j)
            data.setSample (c, j, 0.5f * std::sin (0.01f * static_cast<float> (j) * static_cast<float> (c + 1)));
    // A JUCE file stream opens an existing file at its end, so an old file has to go first or the
    // new data would be appended to it.
    file.deleteFile();
    std::unique_ptr<juce::OutputStream> out = file.createOutputStream();
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (out.get(), rate, static_cast<unsigned int> (channels), bits, {}, 0));
    // The writer now owns the stream and deletes it; without this release it would be freed twice.
    out.release();
    writer->writeFromAudioSampleBuffer (data, 0, numSamples);
    return file;
}

// Zeroed memory, so the export below writes silence.
float* alloc (int S)
{
    return static_cast<float*> (std::calloc (static_cast<size_t> (S), sizeof (float)));
}
} // namespace

int main()
{
    juce::ScopedJuceInitialiser_GUI juceRuntime;
    // The random part of the name keeps runs started at the same time out of each other's files,
    // and lets the whole folder be deleted at the end.
    const juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("sorvane_bench_" + juce::Uuid().toString());
    folder.createDirectory();

    const double fileRate = 44100.0;
    const int length = static_cast<int> (180.0 * fileRate);
    const juce::File sound = writeSound (folder.getChildFile ("three_minutes.wav"), 2, length, fileRate, 16);
    std::printf ("sound: 3 min stereo 16-bit WAV at 44.1 kHz, %lld bytes\n", static_cast<long long> (sound.getSize()));

    for (const double rate : { 44100.0, 48000.0 })
    {
        // A new processor for each rate, so the second load does not start from what the first one
        // left behind.
        SorvaneAudioProcessor p;
        // Set before the load, because this is the rate the sound is brought to: 44100 matches the
        // file, 48000 makes the load resample.
        p.sampleRate = rate;
        const auto start = std::chrono::steady_clock::now();
        const int status = p.loadSoundFile (sound.getFullPathName());
        const double took = secondsSince (start);
        const int S = p.engine->mainLayer->numSamples;
        // Counts the dry sound's channels plus two layer channels at 4 bytes a sample. At 44.1 kHz
        // with a stereo dry sound that is 4 * 7938000 * 4 bytes, about 121.1 MB.
        const double heldMb = (static_cast<double> (p.mainSound.getNumChannels()) * S + 2.0 * S) * 4.0 / 1048576.0;
        std::printf ("load at %.0f Hz (%s): status %d, %.3f s, S = %d, held after the load %.1f MB (dry sound + layer)\n",
                     rate, rate == fileRate ? "no resampling" : "Lagrange resampling", status, took, S, heldMb);
    }

    // The same sound as a 320 kbit/s MP3 (where lame is installed): opening
    // it scans every frame for the exact length, and the editor opens a
    // reader on the message thread for its memory estimate.
    const juce::File mp3 = folder.getChildFile ("three_minutes.mp3");
    juce::ChildProcess lame;
    // The tests run left to right: the wait, of at most 10 minutes, happens only if lame started,
    // and the last test catches a run that ended without leaving a file.
    if (lame.start (juce::StringArray { "/usr/bin/lame", "--quiet", "-b", "320", sound.getFullPathName(), mp3.getFullPathName() })
        && lame.waitForProcessToFinish (600000) && mp3.existsAsFile())
    {
        SorvaneAudioProcessor p;
        p.sampleRate = fileRate;
        auto start = std::chrono::steady_clock::now();
        std::unique_ptr<juce::AudioFormatReader> reader (p.formatManager.createReaderFor (mp3));
        const double opened = secondsSince (start);
        // A length of -1 means that no reader could be made for the file.
        std::printf ("MP3 of the sound at 320 kbit/s, %lld bytes: reader opened in %.3f s, length %lld\n",
                     static_cast<long long> (mp3.getSize()), opened,
                     static_cast<long long> (reader != nullptr ? reader->lengthInSamples : -1));
        // Closes this reader before the clock restarts, so neither its clean-up nor its open file
        // falls into the load's time.
        reader.reset();
        start = std::chrono::steady_clock::now();
        const int status = p.loadSoundFile (mp3.getFullPathName());
        std::printf ("load of the MP3 at 44100 Hz: status %d, %.3f s\n", status, secondsSince (start));
    }
    else
    {
        std::printf ("MP3: no lame, not measured\n");
    }

    {
        // Only the fields set here describe the result: no sound is loaded and nothing is
        // factorized, so the time below is that of the export alone.
        SorvaneAudioProcessor p;
        const int S = static_cast<int> (180.0 * 48000.0);
        NmfLayer& L = *p.engine->mainLayer;
        L.numSamples = S;
        L.sampleRate = 48000.0;
        L.factorizedChannels = 2;
        L.nmf.numComponents = 4;
        p.engine->mixA = { alloc (S), alloc (S) };
        p.engine->mixB = { alloc (S), alloc (S) };
        p.engine->lastWrittenPairIsA.store (1);
        p.engine->bitsPerSample = 24;
        L.isFactorized.store (1);
        p.playStart.store (0);
        // The play range covers the whole sound, 180 * 48000 = 8640000 samples.
        p.playEnd.store (S);

        const juce::File out = folder.getChildFile ("export.wav");
        const auto start = std::chrono::steady_clock::now();
        p.bounceToWavFile (out);
        // The size serves as a check: 8640000 samples in two channels of 3 bytes come to 51840000
        // bytes, plus the file's headers.
        std::printf ("export of 3 min stereo 24-bit at 48 kHz: %.3f s, %lld bytes\n", secondsSince (start),
                     static_cast<long long> (out.getSize()));
    }

    // The processors above were local to their blocks and are gone by now, so none of them still
    // holds a file in the folder open.
    folder.deleteRecursively();
    return 0;
}
