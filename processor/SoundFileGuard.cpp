#include "SoundFileGuard.h"
#include "XmlTextCheck.h"

#include <climits>
#include <cstdint>
#include <cstring>

namespace
{
// Random access to the file's bytes; every read outside the file fails.
class Bytes
{
public:
    explicit Bytes (juce::InputStream& s) : stream (s), length (s.getTotalLength()) {}

    int64_t size() const { return length; }

    bool read (int64_t position, void* destination, int count)
    {
        if (position < 0 || count < 0 || length < 0 || position > length - count)
            return false;
        if (! stream.setPosition (position))
            return false;
        return stream.read (destination, count) == count;
    }

    bool id (int64_t position, char (&out)[4]) { return read (position, out, 4); }

    bool u16be (int64_t position, uint32_t& v)
    {
        uint8_t b[2];
        if (! read (position, b, 2))
            return false;
        v = static_cast<uint32_t> ((b[0] << 8) | b[1]);
        return true;
    }

    bool u32le (int64_t position, uint32_t& v)
    {
        uint8_t b[4];
        if (! read (position, b, 4))
            return false;
        v = juce::ByteOrder::littleEndianInt (b);
        return true;
    }

    bool u32be (int64_t position, uint32_t& v)
    {
        uint8_t b[4];
        if (! read (position, b, 4))
            return false;
        v = juce::ByteOrder::bigEndianInt (b);
        return true;
    }

    bool u64le (int64_t position, uint64_t& v)
    {
        uint8_t b[8];
        if (! read (position, b, 8))
            return false;
        v = juce::ByteOrder::littleEndianInt64 (b);
        return true;
    }

    bool u8 (int64_t position, uint32_t& v)
    {
        uint8_t b = 0;
        if (! read (position, &b, 1))
            return false;
        v = b;
        return true;
    }

private:
    juce::InputStream& stream;
    const int64_t length;
};

bool is (const char (&chunk)[4], const char* name)
{
    return std::memcmp (chunk, name, 4) == 0;
}

// Entries of fixed size after a header, as the chunk claims them: all of
// them must lie inside the chunk.
bool countFits (uint64_t count, uint64_t entryBytes, uint64_t headerBytes, uint64_t chunkBytes)
{
    return headerBytes <= chunkBytes && count <= (chunkBytes - headerBytes) / entryBytes;
}

//==============================================================================
// RIFF/RF64 WAVE. The walk follows JUCE's WAV reader: chunks from the end of
// the header (after ds64 for RF64) while the position is inside the RIFF
// size and the file, each chunk padded to an even size; in RF64 the data
// chunk's size comes from ds64 when that gives one. A chunk type the reader
// does not know, with size 0, ends its walk, and ends this one.

bool isChunkTheWavReaderReads (const char (&type)[4])
{
    for (const char* name : { "fmt ", "data", "bext", "smpl", "inst", "INST", "cue ", "axml", "iXML", "LIST", "acid", "Trkn" })
        if (is (type, name))
            return true;
    return false;
}

// The adtl list: labels and notes hold a 4-byte cue identifier before their
// text, a labelled text a 20-byte header; each entry lies inside the list.
bool adtlListFits (Bytes& bytes, int64_t start, int64_t end)
{
    int64_t position = start;
    while (position < end)
    {
        char type[4];
        uint32_t size = 0;
        if (end - position < 8 || ! bytes.id (position, type) || ! bytes.u32le (position + 4, size))
            return false;
        const int64_t body = position + 8;
        if (static_cast<int64_t> (size) > end - body)
            return false;
        if ((is (type, "labl") || is (type, "note")) && size < 4)
            return false;
        if (is (type, "ltxt") && size < 20)
            return false;
        position = body + size + (size & 1);
    }
    return true;
}

// iXML and axml: JUCE's WAV reader parses their text with its XML parser,
// which reads past some texts, loops for ever on others and recurses once
// per level of nesting (XmlTextCheck). Recorders write a few hundred
// elements at most.
constexpr XmlTextCheck::Limits kChunkXmlLimits { 4096, 4096 };

bool xmlChunkIsParsable (Bytes& bytes, int64_t body, uint64_t size)
{
    juce::HeapBlock<char> text;
    if (size > 0)
    {
        text.malloc (static_cast<size_t> (size));
        if (text == nullptr || ! bytes.read (body, text.get(), static_cast<int> (size)))
            return false;
    }
    return size == 0 || XmlTextCheck::isParsable (text.get(), static_cast<size_t> (size), kChunkXmlLimits);
}

bool wavChunkFits (Bytes& bytes, const char (&type)[4], int64_t body, uint64_t size)
{
    if (is (type, "iXML") || is (type, "axml"))
        return size <= static_cast<uint64_t> (INT_MAX) && xmlChunkIsParsable (bytes, body, size);
    if (is (type, "smpl"))
    {
        // 36 bytes of sampler data, then 24 bytes per loop.
        uint32_t loops = 0;
        if (size >= 32 && ! bytes.u32le (body + 28, loops))
            return false;
        return loops == 0 || countFits (loops, 24, 36, size);
    }
    if (is (type, "cue "))
    {
        // A count, then 24 bytes per cue point.
        uint32_t cues = 0;
        if (size >= 4 && ! bytes.u32le (body, cues))
            return false;
        return cues == 0 || countFits (cues, 24, 4, size);
    }
    if (is (type, "LIST") && size >= 4)
    {
        char listType[4];
        if (! bytes.id (body, listType))
            return false;
        if (is (listType, "adtl"))
            return adtlListFits (bytes, body + 4, body + static_cast<int64_t> (size));
    }
    return true;
}

bool wavIsSafe (Bytes& bytes, bool rf64)
{
    const int64_t fileSize = bytes.size();
    uint64_t riffEnd = 0;
    uint64_t rf64DataSize = 0;
    int64_t position = 12;

    if (rf64)
    {
        // The 64-bit sizes follow in a ds64 chunk; without one the reader
        // refuses the file itself.
        char type[4];
        uint32_t size = 0;
        if (! bytes.id (12, type) || ! is (type, "ds64") || ! bytes.u32le (16, size) || size < 28)
            return true;
        if (static_cast<int64_t> (size) > fileSize - 20)
            return false;
        uint64_t riffSize = 0;
        if (! bytes.u64le (20, riffSize) || ! bytes.u64le (28, rf64DataSize))
            return false;
        riffEnd = riffSize > static_cast<uint64_t> (INT64_MAX) - 8 ? static_cast<uint64_t> (INT64_MAX) : riffSize + 8;
        position = 20 + static_cast<int64_t> (size) + (size & 1);
    }
    else
    {
        uint32_t riffSize = 0;
        if (! bytes.u32le (4, riffSize))
            return true;
        riffEnd = static_cast<uint64_t> (riffSize) + 8;
    }

    const int64_t end = riffEnd < static_cast<uint64_t> (fileSize) ? static_cast<int64_t> (riffEnd) : fileSize;
    while (position < end && fileSize - position >= 8)
    {
        char type[4];
        uint32_t size32 = 0;
        if (! bytes.id (position, type) || ! bytes.u32le (position + 4, size32))
            return false;
        const int64_t body = position + 8;

        uint64_t size = size32;
        if (rf64 && is (type, "data") && static_cast<int64_t> (rf64DataSize) > 0)
            size = rf64DataSize;

        if (size == 0 && ! isChunkTheWavReaderReads (type))
            break;
        if (size > static_cast<uint64_t> (fileSize - body))
            return false;
        if (! wavChunkFits (bytes, type, body, size))
            return false;

        position = body + static_cast<int64_t> (size) + static_cast<int64_t> (size & 1);
    }
    return true;
}

//==============================================================================
// AIFF/AIFC, big-endian. The walk follows JUCE's AIFF reader: chunks while
// the position is inside the FORM size, each chunk ending on an even file
// position; it stops at a chunk type the reader does not know once it has
// seen FVER, COMM and SSND.

// MARK: a count, then per marker a 2-byte id, a 4-byte position and a
// Pascal string (count byte, text, a pad byte when the count is even).
bool markersFit (Bytes& bytes, int64_t body, int64_t end)
{
    uint32_t count = 0;
    if (end - body < 2 || ! bytes.u16be (body, count))
        return false;
    int64_t position = body + 2;
    for (uint32_t i = 0; i < count; ++i)
    {
        uint32_t textLength = 0;
        if (end - position < 7 || ! bytes.u8 (position + 6, textLength))
            return false;
        position += 7 + static_cast<int64_t> (textLength) + ((textLength & 1) == 0 ? 1 : 0);
        if (position > end)
            return false;
    }
    return true;
}

// COMT: a count, then per comment a 4-byte time stamp, a 2-byte marker id, a
// 2-byte text length and the text, padded to an even length.
bool commentsFit (Bytes& bytes, int64_t body, int64_t end)
{
    uint32_t count = 0;
    if (end - body < 2 || ! bytes.u16be (body, count))
        return false;
    int64_t position = body + 2;
    for (uint32_t i = 0; i < count; ++i)
    {
        uint32_t textLength = 0;
        if (end - position < 8 || ! bytes.u16be (position + 6, textLength))
            return false;
        position += 8 + static_cast<int64_t> (textLength) + (textLength & 1);
        if (position > end)
            return false;
    }
    return true;
}

// cate: four bytes JUCE skips, then tags of 50 or 118 bytes. JUCE's reader
// walks them in memory, looking at three bytes wherever a tag may start, and
// a chunk whose walk ends one or two bytes short of its end made it read
// past its buffer (a zero-length chunk: past the rest of the file). The
// walk is repeated here on the chunk's bytes, with JUCE's own tests, and a
// chunk on which it would read outside them is refused.
bool categoryTagsFit (Bytes& bytes, int64_t body, uint32_t size)
{
    if (size < 4)
        return false;
    const int64_t tagBytes = static_cast<int64_t> (size) - 4;
    juce::HeapBlock<char> block;
    if (tagBytes > 0)
    {
        block.malloc (static_cast<size_t> (tagBytes));
        if (block == nullptr || ! bytes.read (body + 4, block.get(), static_cast<int> (tagBytes)))
            return false;
    }
    const char* const data = block.get();
    const int64_t end = tagBytes;

    // JUCE's test of a tag start (an upper-case letter or digit, then two
    // lower-case ones), taking no byte it would not take: false when it
    // would read past the end.
    bool outside = false;
    const auto isTag = [&] (int64_t at) {
        for (int i = 0; i < 3; ++i)
        {
            if (at + i >= end)
            {
                outside = true;
                return false;
            }
            const char c = data[at + i];
            const auto wide = static_cast<juce::juce_wchar> (c);
            const bool ok = juce::CharacterFunctions::isLetterOrDigit (c)
                            && (i == 0 ? juce::CharacterFunctions::isUpperCase (wide)
                                       : juce::CharacterFunctions::isLowerCase (wide));
            if (! ok)
                return false;
        }
        return true;
    };
    const auto isAppleGenre = [] (const juce::String& tag) {
        for (const char* genre : { "Rock/Blues", "Electronic/Dance", "Jazz", "Urban", "World/Ethnic", "Cinematic/New Age",
                                   "Orchestral", "Country/Folk", "Experimental", "Other Genre" })
            if (tag == genre)
                return true;
        return false;
    };

    int64_t at = 0;
    while (at < end)
    {
        bool genre = false;
        if (isTag (at))
            genre = isAppleGenre (juce::String (juce::CharPointer_UTF8 (data + at), juce::CharPointer_UTF8 (data + end)));
        if (outside)
            return false;
        at += genre ? 118 : 50;
        if (at < end && data[at] == 0)
        {
            if (at + 52 < end && isTag (at + 50))
                at += 50;
            else if (at + 120 < end && isTag (at + 118))
                at += 118;
            else if (at + 170 < end && isTag (at + 168))
                at += 168;
        }
    }
    return true;
}

// The fixed fields JUCE's AIFF reader reads from each chunk it parses,
// whatever the chunk's length says: a shorter chunk would have it take the
// next chunk's bytes (or, for cate, memory past its buffer) as its fields.
// COMM holds a compression type after 18 bytes of fields when it is longer
// than that (AIFC).
bool aiffChunkHoldsItsFields (const char (&type)[4], uint32_t size)
{
    if (is (type, "FVER"))
        return size >= 4;
    if (is (type, "COMM"))
        return size == 18 || size >= 22;
    if (is (type, "SSND"))
        return size >= 8;
    if (is (type, "MARK") || is (type, "COMT"))
        return size >= 2;
    if (is (type, "INST"))
        return size >= 20;
    if (is (type, "basc"))
        return size >= 84;
    if (is (type, "cate"))
        return size >= 4;
    return true;
}

bool aiffIsSafe (Bytes& bytes)
{
    const int64_t fileSize = bytes.size();
    uint32_t formSize = 0;
    if (! bytes.u32be (4, formSize))
        return true;
    // The reader takes the size as a signed 32-bit number: negative, it
    // reads no chunk at all and refuses the file itself.
    if (static_cast<int32_t> (formSize) < 0)
        return true;
    const int64_t formEnd = 8 + static_cast<int64_t> (formSize);
    const int64_t end = formEnd < fileSize ? formEnd : fileSize;

    bool haveVersion = false, haveCommon = false, haveSound = false;
    uint32_t claimedFrames = 0;
    int64_t position = 12;
    while (position < end && fileSize - position >= 8)
    {
        char type[4];
        uint32_t size = 0;
        if (! bytes.id (position, type) || ! bytes.u32be (position + 4, size))
            return false;
        const int64_t body = position + 8;
        const bool known = is (type, "FVER") || is (type, "COMM") || is (type, "SSND") || is (type, "MARK")
                           || is (type, "COMT") || is (type, "INST") || is (type, "basc") || is (type, "cate");
        if (! known && haveVersion && haveCommon && haveSound)
            break;
        if (static_cast<int64_t> (size) > fileSize - body || ! aiffChunkHoldsItsFields (type, size))
            return false;
        const int64_t chunkEnd = body + static_cast<int64_t> (size);

        if (is (type, "FVER"))
        {
            haveVersion = true;
        }
        else if (is (type, "COMM"))
        {
            haveCommon = true;
            if (size >= 6 && ! bytes.u32be (body + 2, claimedFrames))
                return false;
        }
        else if (is (type, "SSND"))
        {
            // An offset to the first sample, then a block size, then the
            // samples: the offset must stay inside the chunk.
            haveSound = true;
            uint32_t offset = 0;
            if (size < 8 || ! bytes.u32be (body, offset) || offset > size - 8)
                return false;
        }
        else if (is (type, "MARK"))
        {
            if (! markersFit (bytes, body, chunkEnd))
                return false;
        }
        else if (is (type, "COMT"))
        {
            if (! commentsFit (bytes, body, chunkEnd))
                return false;
        }
        else if (is (type, "cate"))
        {
            if (! categoryTagsFit (bytes, body, size))
                return false;
        }

        position = chunkEnd + (chunkEnd & 1);
    }

    // Frames claimed without any sound chunk: the reader would read them
    // from a position it never set.
    if (claimedFrames > 0 && ! haveSound)
        return false;
    return true;
}
} // namespace

//==============================================================================
bool SoundFileGuard::isSafeToOpen (const juce::File& file)
{
    juce::FileInputStream stream (file);
    if (! stream.openedOk())
        return false;
    return isSafeToOpen (stream);
}

bool SoundFileGuard::isSafeToOpen (juce::InputStream& stream)
{
    Bytes bytes (stream);
    if (bytes.size() < 0)
        return false;

    char magic[4], form[4];
    if (! bytes.id (0, magic) || ! bytes.id (8, form))
        return true; // too short for any chunk: the readers refuse it themselves

    if ((is (magic, "RIFF") || is (magic, "RF64")) && is (form, "WAVE"))
        return wavIsSafe (bytes, is (magic, "RF64"));
    if (is (magic, "FORM") && (is (form, "AIFF") || is (form, "AIFC")))
        return aiffIsSafe (bytes);
    return true;
}
