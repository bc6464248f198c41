// MP3 (and MPEG-1/2 Layer I and II) files, decoded by libmpg123.
//
// JUCE's own MP3 decoder writes past its arrays on some damaged files (an
// intensity-stereo frame makes it write one float past a 576-float array):
// memory corruption in the host from a file a user drops in. This format
// takes its place in the processor's format manager, under the same name and
// extension, and hands the decoding to libmpg123, a decoder that is
// maintained and fuzzed on its own.
//
// What a reader gives:
// - the first frame's sample rate and channel count for the whole file
//   (frames of another rate or channel count further on, as in streams
//   joined end to end, are resampled or mixed to them by the decoder);
// - 32-bit float samples, like JUCE's decoder;
// - the encoder's delay and padding removed where the file's LAME/Info
//   header declares them, so the sound starts and ends where the encoded
//   one did;
// - a length counted from the frames the file really holds (the whole file
//   is scanned when it is opened), never more samples than its bytes can
//   carry: a header that claims billions of frames sizes nothing.
// Only the file's own bytes are read, through the JUCE stream the reader was
// given; ID3v2 tags are skipped, never read into memory.
#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

class Mpg123AudioFormat : public juce::AudioFormat
{
public:
    Mpg123AudioFormat();
    ~Mpg123AudioFormat() override;

    juce::Array<int> getPossibleSampleRates() override;
    juce::Array<int> getPossibleBitDepths() override;
    bool canDoStereo() override;
    bool canDoMono() override;
    bool isCompressed() override;

    // Null when the stream holds no MPEG audio libmpg123 can decode. The
    // reader owns the stream from then on; on failure the stream is deleted
    // only when asked to.
    juce::AudioFormatReader* createReaderFor (juce::InputStream* sourceStream,
                                              bool deleteStreamIfOpeningFails) override;

    // Reading only.
    juce::AudioFormatWriter* createWriterFor (juce::OutputStream*, double, unsigned int, int,
                                              const juce::StringPairArray&, int) override;
    using juce::AudioFormat::createWriterFor;

    // The most samples per channel a reader reports for a file of the given
    // size. The densest MPEG audio frame (MPEG-2.5 Layer III, free format,
    // nothing but its header and side information) carries 576 samples in
    // 13 bytes; this allows a little more.
    static juce::int64 maxSamplesForFileSize (juce::int64 bytes) noexcept;
};
