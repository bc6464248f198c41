// Writes the fuzz targets' seed corpus and the small sounds that the state
// blocks of that corpus name. Run from tests/fuzz; the output is committed,
// this program only says how it was made. The MP3 seeds need lame. The
// seeds named regression_* are not made here: they are inputs that once
// broke a reader (findings of fuzzing; some are also the processor tests'
// fixtures), kept as they were found.
#include "SorvaneAudioProcessor.h"

#include "nmf_engine.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace
{
juce::AudioBuffer<float> music (int channels, int numSamples, double rate)
{
    juce::AudioBuffer<float> b (channels, numSamples);
    for (int c = 0; c < channels; ++c)
        for (int j = 0; j < numSamples; ++j)
        {
            const double t = j / rate;
            const double f = std::fmod (t, 0.05) < 0.025 ? 440.0 : 1760.0;
            b.setSample (c, j, static_cast<float> ((c == 0 ? 0.4 : 0.3) * std::sin (2.0 * juce::MathConstants<double>::pi * f * t)));
        }
    return b;
}

void writeSound (const juce::File& file, juce::AudioFormat& format, int channels, double rate, int bits, int quality = 0,
                 int numSamples = 0)
{
    file.deleteFile();
    std::unique_ptr<juce::OutputStream> out = file.createOutputStream();
    std::unique_ptr<juce::AudioFormatWriter> writer (
        format.createWriterFor (out.get(), rate, static_cast<unsigned int> (channels), bits, {}, quality));
    if (writer == nullptr)
    {
        std::fprintf (stderr, "no writer for %s\n", file.getFullPathName().toRawUTF8());
        std::exit (1);
    }
    out.release();
    const auto data = music (channels, numSamples > 0 ? numSamples : static_cast<int> (rate / 10), rate);
    writer->writeFromAudioSampleBuffer (data, 0, data.getNumSamples());
}

void writeBytes (const juce::File& file, const void* data, size_t size)
{
    file.getParentDirectory().createDirectory();
    file.replaceWithData (data, size);
}

// The sound-file target's input: one byte choosing the extension (its
// index in the target's table), then the file.
void writeSoundSeed (const juce::File& sound, uint8_t extension)
{
    juce::MemoryBlock bytes;
    sound.loadFileAsData (bytes);
    juce::MemoryBlock seed (&extension, 1);
    seed.append (bytes.getData(), bytes.getSize());
    writeBytes (juce::File::getCurrentWorkingDirectory().getChildFile ("corpus/sound_file_fuzz/" + sound.getFileName()),
                seed.getData(), seed.getSize());
}

// An MP3 seed: the sound written as WAV, encoded by lame (Debian's lame
// package) with the given options, and written as a seed under the MP3
// file's name.
void writeMp3Seed (const juce::File& folder, const juce::String& name, juce::AudioFormat& wav, int channels, double rate,
                   int numSamples, const juce::StringArray& options)
{
    const juce::File source = folder.getChildFile (name + ".wav");
    const juce::File mp3 = folder.getChildFile (name + ".mp3");
    writeSound (source, wav, channels, rate, 16, 0, numSamples);
    juce::StringArray command { "/usr/bin/lame", "--quiet" };
    command.addArray (options);
    command.add (source.getFullPathName());
    command.add (mp3.getFullPathName());
    juce::ChildProcess lame;
    if (! lame.start (command) || ! lame.waitForProcessToFinish (60000) || ! mp3.existsAsFile())
    {
        std::fprintf (stderr, "lame failed on %s\n", source.getFullPathName().toRawUTF8());
        std::exit (1);
    }
    writeSoundSeed (mp3, 5);
}

void writeStateSeed (const juce::String& name, const juce::String& soundPath, int K, int beats, int start, int end)
{
    SorvaneAudioProcessor p;
    p.mainSoundPath = soundPath;
    NmfLayer& layer = *p.engine->mainLayer;
    layer.nmf.numComponents = K;
    for (int i = 0; i < kMaxComponents; ++i)
    {
        layer.componentGains[i] = 0.5f + 0.25f * static_cast<float> (i);
        p.engine->shiftSamples[i] = 128 * i;
        for (int j = 0; j < kMaxComponents; ++j)
            layer.stateMatrix[i][j] = layer.stateBackup[i][j] = i == j ? 1 : -1;
    }
    p.engine->beats.store (beats);
    p.playStart.store (start);
    p.playEnd.store (end);
    p.hasSelection.store (true);
    p.selectionDown.store (10);
    p.selectionDrag.store (300);
    juce::MemoryBlock block;
    p.getStateInformation (block);
    writeBytes (juce::File::getCurrentWorkingDirectory().getChildFile ("corpus/state_fuzz/" + name),
                block.getData(), block.getSize());

    // The same block without the parameter tree: short enough for the
    // state target's deep path (the whole restore and playback).
    auto xml = juce::AudioProcessor::getXmlFromBinary (block.getData(), static_cast<int> (block.getSize()));
    xml->deleteAllChildElements();
    juce::MemoryBlock shortBlock;
    juce::AudioProcessor::copyXmlToBinary (*xml, shortBlock);
    writeBytes (juce::File::getCurrentWorkingDirectory().getChildFile ("corpus/state_fuzz/short_" + name),
                shortBlock.getData(), shortBlock.getSize());
}
} // namespace

int main()
{
    juce::ScopedJuceInitialiser_GUI runtime;
    const juce::File here = juce::File::getCurrentWorkingDirectory();
    const juce::File sounds = here.getChildFile ("sounds");
    sounds.createDirectory();

    // Index of each extension in the sound-file target's table.
    enum : uint8_t { wav = 0, aif = 1, aiff = 2, flac = 3, ogg = 4, mp3 = 5, bin = 6 };

    juce::WavAudioFormat wavFormat;
    juce::AiffAudioFormat aiffFormat;
    juce::FlacAudioFormat flacFormat;
    juce::OggVorbisAudioFormat oggFormat;

    writeSound (sounds.getChildFile ("tone.wav"), wavFormat, 2, 22050.0, 16);
    writeSound (sounds.getChildFile ("float.wav"), wavFormat, 1, 8000.0, 32);
    writeSound (sounds.getChildFile ("tone.aiff"), aiffFormat, 1, 11025.0, 24);
    writeSound (sounds.getChildFile ("tone.flac"), flacFormat, 2, 16000.0, 16);
    writeSound (sounds.getChildFile ("tone.ogg"), oggFormat, 1, 22050.0, 16, 0);

    writeSoundSeed (sounds.getChildFile ("tone.wav"), wav);
    writeSoundSeed (sounds.getChildFile ("float.wav"), wav);
    writeSoundSeed (sounds.getChildFile ("tone.aiff"), aiff);
    writeSoundSeed (sounds.getChildFile ("tone.flac"), flac);
    writeSoundSeed (sounds.getChildFile ("tone.ogg"), ogg);

    // Files short enough for the sound-file target's deep path (the
    // factorization and playback). Ogg Vorbis has no file that small: its
    // headers alone are larger.
    const juce::File shortSounds = here.getChildFile ("short-sounds");
    shortSounds.createDirectory();
    writeSound (shortSounds.getChildFile ("short.wav"), wavFormat, 1, 8000.0, 16, 0, 400);
    writeSound (shortSounds.getChildFile ("short_stereo.wav"), wavFormat, 2, 11025.0, 8, 0, 300);
    writeSound (shortSounds.getChildFile ("short.aiff"), aiffFormat, 1, 8000.0, 16, 0, 400);
    writeSound (shortSounds.getChildFile ("short.flac"), flacFormat, 1, 8000.0, 16, 0, 600);
    writeSoundSeed (shortSounds.getChildFile ("short.wav"), wav);
    writeSoundSeed (shortSounds.getChildFile ("short_stereo.wav"), wav);
    writeSoundSeed (shortSounds.getChildFile ("short.aiff"), aiff);
    writeSoundSeed (shortSounds.getChildFile ("short.flac"), flac);
    // MP3: a short mono file (MPEG-2.5 at 8 kHz, for the deep path), a
    // joint-stereo one with its LAME header, and frames without one.
    writeMp3Seed (shortSounds, "short", wavFormat, 1, 8000.0, 2000, { "-b", "16" });
    writeMp3Seed (shortSounds, "short_stereo", wavFormat, 2, 22050.0, 2400, { "-m", "j", "-b", "32" });
    writeMp3Seed (shortSounds, "frames_only", wavFormat, 2, 44100.0, 2400, { "-t", "-b", "64" });
    shortSounds.deleteRecursively();

    // State blocks as this system writes them, naming the sounds above (by
    // paths relative to tests/fuzz), paths that are no regular file, and
    // nothing at all.
    writeStateSeed ("no_sound", "", 0, 4, 0, 0);
    writeStateSeed ("wav_k3", "sounds/tone.wav", 3, 8, 100, 2000);
    writeStateSeed ("flac_k2", "sounds/tone.flac", 2, 4, 0, 1600);
    writeStateSeed ("ogg_k8", "sounds/tone.ogg", 8, 16, 50, 999999);
    writeStateSeed ("aiff_k1", "sounds/tone.aiff", 1, 1, 0, 0);
    writeStateSeed ("missing", "sounds/missing.wav", 4, 4, 0, 10);
    writeStateSeed ("folder", "sounds", 2, 4, 0, 10);
    writeStateSeed ("dev_zero", "/dev/zero", 2, 4, 0, 10);
    writeStateSeed ("dev_stdin", "/dev/stdin", 2, 4, 0, 10);
    writeStateSeed ("fifo", "/tmp/sorvane-fuzz-fifo", 2, 4, 0, 10);

    // Elements nested a thousand deep: deeper ones overflowed the stack in
    // JUCE's parser, and the restore refuses such blocks before parsing.
    {
        juce::MemoryOutputStream nested;
        nested.write ("VC2!", 4);
        nested.writeInt (9 + 3 * 1000);
        nested << "<Sorvane>";
        for (int i = 0; i < 1000; ++i)
            nested << "<a>";
        nested.writeByte (0);
        writeBytes (here.getChildFile ("corpus/state_fuzz/nested_elements"), nested.getData(), nested.getDataSize());
    }

    const auto matrixSeed = [&here] (const char* name, int K, const char* digits) {
        juce::MemoryBlock b;
        const auto k = static_cast<uint8_t> (K);
        b.append (&k, 1);
        b.append (digits, std::strlen (digits));
        writeBytes (here.getChildFile (juce::String ("corpus/state_matrix_fuzz/") + name), b.getData(), b.getSize());
    };
    matrixSeed ("k3_default", 3, "311131113");
    matrixSeed ("k3_short", 3, "3111");
    matrixSeed ("k8_default", 8, "3111111113111111113111111113111111113111111113111111113111111113");
    matrixSeed ("k2_noise", 2, "4\xc3\xa9x0");
    matrixSeed ("k9", 9, "0123456789");
    return 0;
}
