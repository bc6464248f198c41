// MP3 files for the tests: encoded at test time by lame (which
// scripts/install-deps.sh installs) from a WAV file the test writes itself,
// and the small edits that damage them.
#pragma once

#include "processor_test_support.h"

#include <cstring>

namespace testsupport
{
inline const juce::File& lameProgram()
{
    static const juce::File lame ("/usr/bin/lame");
    return lame;
}

// Encodes the signal with lame and the given options; a missing file (and a
// failed expectation) when lame is missing or fails.
inline juce::File encodeMp3 (const juce::File& mp3, const juce::AudioBuffer<float>& signal, double rate,
                             const juce::StringArray& options = {})
{
    EXPECT_TRUE (lameProgram().existsAsFile()) << "lame is missing: scripts/install-deps.sh installs it";
    const juce::File wav = mp3.withFileExtension ("source.wav");
    writeWav (wav, signal, rate, 16);
    juce::StringArray command { lameProgram().getFullPathName(), "--quiet" };
    command.addArray (options);
    command.add (wav.getFullPathName());
    command.add (mp3.getFullPathName());
    mp3.deleteFile();
    juce::ChildProcess encoder;
    if (encoder.start (command))
        encoder.waitForProcessToFinish (60000);
    EXPECT_TRUE (mp3.existsAsFile()) << command.joinIntoString (" ").toStdString();
    wav.deleteFile();
    return mp3;
}

inline juce::MemoryBlock bytesOf (const juce::File& file)
{
    juce::MemoryBlock b;
    file.loadFileAsData (b);
    return b;
}

// Offset of the first occurrence of the text in the bytes; -1 for none.
inline int64_t findText (const juce::MemoryBlock& bytes, const char* text)
{
    const auto* data = static_cast<const char*> (bytes.getData());
    const size_t n = std::strlen (text);
    for (size_t i = 0; i + n <= bytes.getSize(); ++i)
        if (std::memcmp (data + i, text, n) == 0)
            return static_cast<int64_t> (i);
    return -1;
}

// An ID3v2 header whose tag claims 256 MB, before the bytes.
inline juce::MemoryBlock withHugeId3Tag (const juce::MemoryBlock& bytes)
{
    const uint8_t header[10] = { 'I', 'D', '3', 3, 0, 0, 0x7f, 0x7f, 0x7f, 0x7f };
    juce::MemoryBlock b (header, sizeof (header));
    b.append (bytes.getData(), bytes.getSize());
    return b;
}

// lame's Info (or Xing) header made to claim this many frames.
inline juce::MemoryBlock withClaimedFrames (juce::MemoryBlock bytes, uint32_t frames)
{
    int64_t tag = findText (bytes, "Info");
    if (tag < 0)
        tag = findText (bytes, "Xing");
    EXPECT_GE (tag, 0) << "no Info header";
    if (tag < 0)
        return bytes;
    auto* p = static_cast<uint8_t*> (bytes.getData()) + tag;
    p[7] |= 1; // the frame count is present
    p[8] = static_cast<uint8_t> (frames >> 24);
    p[9] = static_cast<uint8_t> (frames >> 16);
    p[10] = static_cast<uint8_t> (frames >> 8);
    p[11] = static_cast<uint8_t> (frames);
    return bytes;
}
} // namespace testsupport
