#include "Mpg123AudioFormat.h"

#include <mpg123.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <vector>

namespace
{
const char* const kFormatName = "MP3 file";

// Samples per channel decoded per call into the reader's own buffer.
constexpr int kDecodeFrames = 4096;

// libmpg123 reads through these two callbacks from the JUCE stream; its own
// file access is never used. A seek outside the stream fails.
mpg123_ssize_t readFromStream (void* handle, void* destination, size_t bytes)
{
    auto& stream = *static_cast<juce::InputStream*> (handle);
    const int count = static_cast<int> (std::min<size_t> (bytes, INT_MAX));
    const int read = stream.read (destination, count);
    return read < 0 ? -1 : static_cast<mpg123_ssize_t> (read);
}

off_t seekInStream (void* handle, off_t offset, int whence)
{
    auto& stream = *static_cast<juce::InputStream*> (handle);
    const juce::int64 total = stream.getTotalLength();
    juce::int64 base = 0;
    if (whence == SEEK_CUR)
        base = stream.getPosition();
    else if (whence == SEEK_END)
        base = total;
    else if (whence != SEEK_SET)
        return -1;

    const juce::int64 target = base + static_cast<juce::int64> (offset);
    if (total < 0 || target < 0 || target > total || ! stream.setPosition (target))
        return -1;
    return static_cast<off_t> (target);
}

struct HandleDeleter
{
    void operator() (mpg123_handle* h) const noexcept
    {
        mpg123_close (h);
        mpg123_delete (h);
    }
};
using Handle = std::unique_ptr<mpg123_handle, HandleDeleter>;

// A decoder handle reading from the stream, set up for float output at the
// stream's own rate and channel count; null when the stream holds no
// decodable MPEG audio. Fills in the format and the exact length.
Handle openStream (juce::InputStream& stream, long& rate, int& channels, juce::int64& length)
{
    // Since libmpg123 1.27 this does nothing; older versions need it once.
    static const bool initialised = mpg123_init() == MPG123_OK;
    if (! initialised)
        return {};

    int error = MPG123_OK;
    Handle handle (mpg123_new (nullptr, &error));
    if (handle == nullptr)
        return {};
    mpg123_handle* h = handle.get();

    // Quiet: nothing on the host's standard error. Gapless: the encoder's
    // delay and padding are cut as the LAME header declares them. ID3v2
    // tags (whose size a damaged header may put at 256 MB) are skipped
    // without being read into memory.
    if (mpg123_param (h, MPG123_ADD_FLAGS, MPG123_QUIET | MPG123_GAPLESS | MPG123_SKIP_ID3V2, 0.0) != MPG123_OK)
        return {};

    // Float output at any rate the decoder knows, mono or stereo as the
    // stream is.
    if (mpg123_format_none (h) != MPG123_OK)
        return {};
    const long* rates = nullptr;
    size_t numRates = 0;
    mpg123_rates (&rates, &numRates);
    for (size_t i = 0; i < numRates; ++i)
        if (mpg123_format (h, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_FLOAT_32) != MPG123_OK)
            return {};

    if (mpg123_replace_reader_handle (h, readFromStream, seekInStream, nullptr) != MPG123_OK)
        return {};
    // The stream is the whole file: the decoder's offsets count from its
    // first byte.
    if (! stream.setPosition (0) || mpg123_open_handle (h, &stream) != MPG123_OK)
        return {};

    int encoding = 0;
    if (mpg123_getformat (h, &rate, &channels, &encoding) != MPG123_OK || encoding != MPG123_ENC_FLOAT_32
        || rate <= 0 || (channels != 1 && channels != 2))
        return {};

    // The format is fixed from here on: frames of another rate or channel
    // count later in the stream (streams joined end to end) are resampled
    // and mixed to it by the decoder, and cannot change what the reader
    // announced.
    if (mpg123_format_none (h) != MPG123_OK
        || mpg123_format (h, rate, channels == 1 ? MPG123_MONO : MPG123_STEREO, MPG123_ENC_FLOAT_32) != MPG123_OK)
        return {};

    // The length from the frames themselves (a header's frame count may be
    // anything), then back to the start.
    if (mpg123_scan (h) != MPG123_OK)
        return {};
    const off_t scanned = mpg123_length (h);
    if (scanned <= 0)
        return {};
    length = std::min (static_cast<juce::int64> (scanned), Mpg123AudioFormat::maxSamplesForFileSize (stream.getTotalLength()));
    if (mpg123_seek (h, 0, SEEK_SET) != 0)
        return {};
    return handle;
}

class Mpg123Reader final : public juce::AudioFormatReader
{
public:
    Mpg123Reader (juce::InputStream* in) : juce::AudioFormatReader (in, kFormatName)
    {
        long rate = 0;
        int channels = 0;
        juce::int64 length = 0;
        handle = openStream (*in, rate, channels, length);
        if (handle == nullptr)
            return;

        sampleRate = static_cast<double> (rate);
        numChannels = static_cast<unsigned int> (channels);
        bitsPerSample = 32;
        usesFloatingPointData = true;
        lengthInSamples = length;
        try
        {
            decoded.resize (static_cast<size_t> (kDecodeFrames * channels));
        }
        catch (const std::bad_alloc&)
        {
            handle.reset(); // not open; the stream stays the caller's to keep or delete
        }
    }

    bool isOpen() const noexcept { return handle != nullptr && lengthInSamples > 0; }

    bool readSamples (int* const* destSamples, int numDestChannels, int startOffsetInDestBuffer,
                      juce::int64 startSampleInFile, int numSamples) override
    {
        auto* const* destination = reinterpret_cast<float* const*> (destSamples);
        const int channels = static_cast<int> (numChannels);

        // Channels the file does not have, and everything past its end or
        // past where the decoder stops, read as silence.
        const auto silence = [&] (int from, int count) {
            for (int ch = 0; ch < numDestChannels; ++ch)
                if (destination[ch] != nullptr && count > 0)
                    std::fill_n (destination[ch] + startOffsetInDestBuffer + from, count, 0.0f);
        };
        for (int ch = channels; ch < numDestChannels; ++ch)
            if (destination[ch] != nullptr && numSamples > 0)
                std::fill_n (destination[ch] + startOffsetInDestBuffer, numSamples, 0.0f);

        if (numSamples <= 0)
            return true;
        if (startSampleInFile < 0 || startSampleInFile >= lengthInSamples)
        {
            silence (0, numSamples);
            return true;
        }

        if (startSampleInFile != position && ! seekTo (startSampleInFile))
        {
            silence (0, numSamples);
            return true;
        }

        const int wanted = static_cast<int> (std::min<juce::int64> (numSamples, lengthInSamples - startSampleInFile));
        int done = 0;
        int callsWithoutSamples = 0;
        while (done < wanted && ! ended)
        {
            const int frames = std::min (kDecodeFrames, wanted - done);
            size_t bytes = 0;
            const int result = mpg123_read (handle.get(), decoded.data(),
                                            static_cast<size_t> (frames * channels) * sizeof (float), &bytes);
            const int got = static_cast<int> (bytes / (sizeof (float) * static_cast<size_t> (channels)));
            for (int ch = 0; ch < std::min (channels, numDestChannels); ++ch)
                if (float* out = destination[ch])
                    for (int i = 0; i < got; ++i)
                        out[startOffsetInDestBuffer + done + i] = decoded[static_cast<size_t> (i * channels + ch)];
            done += got;
            position += got;

            // The format was fixed at opening, so a new one can only be the
            // same again; anything else, the end or an error ends the
            // stream.
            if (result == MPG123_NEW_FORMAT)
            {
                long rate = 0;
                int ch = 0, encoding = 0;
                if (mpg123_getformat (handle.get(), &rate, &ch, &encoding) != MPG123_OK
                    || static_cast<double> (rate) != sampleRate || ch != channels || encoding != MPG123_ENC_FLOAT_32)
                    ended = true;
            }
            else if (result != MPG123_OK)
            {
                ended = true;
            }
            // A decoder that keeps giving nothing (a format note after a
            // format note) is at its end too.
            callsWithoutSamples = got > 0 ? 0 : callsWithoutSamples + 1;
            if (callsWithoutSamples > 2)
                ended = true;
        }
        silence (done, numSamples - done);
        return true;
    }

private:
    bool seekTo (juce::int64 sample)
    {
        const off_t reached = mpg123_seek (handle.get(), static_cast<off_t> (sample), SEEK_SET);
        ended = reached != static_cast<off_t> (sample);
        position = ended ? -1 : sample;
        return ! ended;
    }

    Handle handle;
    std::vector<float> decoded;
    juce::int64 position = 0; // the next sample the decoder gives; -1 unknown
    bool ended = false;
};
} // namespace

//==============================================================================
Mpg123AudioFormat::Mpg123AudioFormat() : juce::AudioFormat (kFormatName, ".mp3") {}
Mpg123AudioFormat::~Mpg123AudioFormat() = default;

juce::Array<int> Mpg123AudioFormat::getPossibleSampleRates() { return {}; }
juce::Array<int> Mpg123AudioFormat::getPossibleBitDepths() { return {}; }
bool Mpg123AudioFormat::canDoStereo() { return true; }
bool Mpg123AudioFormat::canDoMono() { return true; }
bool Mpg123AudioFormat::isCompressed() { return true; }

juce::AudioFormatReader* Mpg123AudioFormat::createReaderFor (juce::InputStream* sourceStream, bool deleteStreamIfOpeningFails)
{
    if (sourceStream == nullptr)
        return nullptr;

    std::unique_ptr<Mpg123Reader> reader;
    try
    {
        reader = std::make_unique<Mpg123Reader> (sourceStream);
    }
    catch (const std::bad_alloc&)
    {
        // Only the reader object itself can fail here, before anything took
        // the stream.
        if (deleteStreamIfOpeningFails)
            delete sourceStream;
        return nullptr;
    }
    if (reader->isOpen())
        return reader.release();

    if (! deleteStreamIfOpeningFails)
        reader->input = nullptr;
    return nullptr;
}

juce::AudioFormatWriter* Mpg123AudioFormat::createWriterFor (juce::OutputStream*, double, unsigned int, int,
                                                             const juce::StringPairArray&, int)
{
    return nullptr;
}

juce::int64 Mpg123AudioFormat::maxSamplesForFileSize (juce::int64 bytes) noexcept
{
    constexpr juce::int64 samplesPerByte = 48;
    constexpr juce::int64 oneFrame = 1152;
    if (bytes <= 0)
        return 0;
    if (bytes > (std::numeric_limits<juce::int64>::max() - oneFrame) / samplesPerByte)
        return std::numeric_limits<juce::int64>::max();
    return bytes * samplesPerByte + oneFrame;
}
