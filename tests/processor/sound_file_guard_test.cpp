// The look at a WAV or AIFF file's chunk table before JUCE's readers open
// it: files whose chunks or counts claim more than the file holds are
// refused (they made the readers allocate what they claim: gigabytes for a
// file of a few hundred bytes), and what JUCE's own writers produce, with all
// the metadata chunks they know, still passes and loads.
#include "processor_test_support.h"

#include "SoundFileGuard.h"
#include "watchdog.h"

#include <cstring>

using namespace testsupport;

namespace
{
class SoundFileGuardTest : public FileTest
{
protected:
    struct GuardCase
    {
        const char* name;
        juce::MemoryBlock bytes;
        bool safe;
    };

    // Each file, after a good sound of 3000 samples, through the guard and
    // the loader (under a watchdog: some made JUCE's readers loop for
    // ever): a safe one loads, with safeLength samples before resampling;
    // the others are refused and the good sound stays.
    void expectGuardedLoads (const std::vector<GuardCase>& cases, const char* extension, int safeLength)
    {
        SorvaneAudioProcessor p;
        p.prepareToPlay (44100.0, 512);
        const juce::File good = writeWav (temp.file ("good.wav"), makeTone (1, 3000, 44100.0), 44100.0);

        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.name);
            ASSERT_EQ (p.loadSoundFile (good.getFullPathName()), 0);
            const float* before = p.engine->mainLayer->signalL;
            const juce::File file = write (juce::String ("case") + extension, c.bytes);
            Watchdog watchdog (std::string ("load of ") + c.name, std::chrono::seconds (60));
            EXPECT_EQ (SoundFileGuard::isSafeToOpen (file), c.safe);

            p.loadFailed.store (false);
            if (c.safe)
            {
                EXPECT_EQ (p.loadSoundFile (file.getFullPathName()), 0);
                EXPECT_EQ (p.engine->mainLayer->sourceNumSamples, safeLength);
                continue;
            }
            EXPECT_EQ (p.loadSoundFile (file.getFullPathName()), 1);
            expectPreviousSoundKept (p, before, 3000);
        }
    }
};

juce::MemoryBlock writeWithMetadata (juce::AudioFormat& format, const juce::StringPairArray& metadata, int channels,
                                     int numSamples, int bits)
{
    juce::MemoryBlock bytes;
    {
        auto* out = new juce::MemoryOutputStream (bytes, false);
        std::unique_ptr<juce::AudioFormatWriter> writer (
            format.createWriterFor (out, 44100.0, static_cast<unsigned int> (channels), bits, metadata, 0));
        if (writer == nullptr)
        {
            delete out;
            ADD_FAILURE() << "no writer";
            return {};
        }
        const auto tone = makeTone (channels, numSamples, 44100.0);
        EXPECT_TRUE (writer->writeFromAudioSampleBuffer (tone, 0, numSamples));
    }
    return bytes;
}

// WAV with every metadata chunk JUCE writes that carries counts: a sampler
// chunk with loops, cue points, and an adtl list of labels, notes and a
// labelled region; and a broadcast extension.
juce::MemoryBlock wavWithMetadata (int bits = 16)
{
    juce::StringPairArray m;
    m.set ("NumSampleLoops", "3");
    for (int i = 0; i < 3; ++i)
    {
        m.set ("Loop" + juce::String (i) + "Start", juce::String (100 * i));
        m.set ("Loop" + juce::String (i) + "End", juce::String (100 * i + 50));
    }
    m.set ("NumCuePoints", "4");
    for (int i = 0; i < 4; ++i)
    {
        m.set ("Cue" + juce::String (i) + "Identifier", juce::String (i + 1));
        m.set ("Cue" + juce::String (i) + "Offset", juce::String (200 * i));
    }
    m.set ("NumCueLabels", "2");
    m.set ("CueLabel0Identifier", "1");
    m.set ("CueLabel0Text", "first");
    m.set ("CueLabel1Identifier", "2");
    m.set ("CueLabel1Text", "second one");
    m.set ("NumCueNotes", "1");
    m.set ("CueNote0Identifier", "3");
    m.set ("CueNote0Text", "a note");
    m.set ("NumCueRegions", "1");
    m.set ("CueRegion0Identifier", "4");
    m.set ("CueRegion0SampleLength", "500");
    m.set ("CueRegion0Text", "region");
    m.set (juce::WavAudioFormat::bwavDescription, "guard test");
    juce::WavAudioFormat wav;
    return writeWithMetadata (wav, m, 2, 4410, bits);
}

// AIFF with markers (labels of odd and even lengths), comments and an
// instrument chunk.
juce::MemoryBlock aiffWithMetadata()
{
    juce::StringPairArray m;
    m.set ("NumCuePoints", "3");
    m.set ("NumCueLabels", "3");
    const char* labels[] = { "a", "ab", "abc" };
    for (int i = 0; i < 3; ++i)
    {
        m.set ("Cue" + juce::String (i) + "Identifier", juce::String (i + 1));
        m.set ("Cue" + juce::String (i) + "Offset", juce::String (300 * i));
        m.set ("CueLabel" + juce::String (i) + "Identifier", juce::String (i + 1));
        m.set ("CueLabel" + juce::String (i) + "Text", labels[i]);
    }
    m.set ("NumCueNotes", "2");
    m.set ("CueNote0TimeStamp", "1");
    m.set ("CueNote0Identifier", "1");
    m.set ("CueNote0Text", "odd");
    m.set ("CueNote1TimeStamp", "2");
    m.set ("CueNote1Identifier", "2");
    m.set ("CueNote1Text", "even");
    m.set ("MidiUnityNote", "60");
    m.set ("LowNote", "10");
    m.set ("HighNote", "100");
    juce::AiffAudioFormat aiff;
    return writeWithMetadata (aiff, m, 2, 4410, 16);
}

// Offset of the first chunk with this type after the 12-byte file header;
// -1 when there is none. The files here are small and written by JUCE, so
// the type cannot also occur earlier by chance.
int64_t findChunk (const juce::MemoryBlock& bytes, const char* type)
{
    const auto* data = static_cast<const char*> (bytes.getData());
    for (size_t i = 12; i + 4 <= bytes.getSize(); ++i)
        if (std::memcmp (data + i, type, 4) == 0)
            return static_cast<int64_t> (i);
    return -1;
}

void putLe32 (juce::MemoryBlock& b, int64_t at, uint32_t v)
{
    auto* p = static_cast<uint8_t*> (b.getData()) + at;
    p[0] = static_cast<uint8_t> (v);
    p[1] = static_cast<uint8_t> (v >> 8);
    p[2] = static_cast<uint8_t> (v >> 16);
    p[3] = static_cast<uint8_t> (v >> 24);
}

void putBe32 (juce::MemoryBlock& b, int64_t at, uint32_t v)
{
    auto* p = static_cast<uint8_t*> (b.getData()) + at;
    p[0] = static_cast<uint8_t> (v >> 24);
    p[1] = static_cast<uint8_t> (v >> 16);
    p[2] = static_cast<uint8_t> (v >> 8);
    p[3] = static_cast<uint8_t> (v);
}

void putBe16 (juce::MemoryBlock& b, int64_t at, uint32_t v)
{
    auto* p = static_cast<uint8_t*> (b.getData()) + at;
    p[0] = static_cast<uint8_t> (v >> 8);
    p[1] = static_cast<uint8_t> (v);
}

// A small RF64 file by hand (JUCE writes RF64 only past 4 GB): ds64 gives
// the real sizes, the RIFF and data size fields hold -1.
juce::MemoryBlock rf64File (uint64_t claimedDataBytes)
{
    const int frames = 2000;
    juce::MemoryOutputStream out;
    out.write ("RF64", 4);
    out.writeInt (-1);
    out.write ("WAVE", 4);
    out.write ("ds64", 4);
    out.writeInt (28);
    out.writeInt64 (static_cast<int64_t> (4 + 36 + 24 + frames * 2));
    out.writeInt64 (static_cast<int64_t> (claimedDataBytes));
    out.writeInt64 (static_cast<int64_t> (claimedDataBytes / 2));
    out.writeInt (0);
    out.write ("fmt ", 4);
    out.writeInt (16);
    out.writeShort (1);
    out.writeShort (1);
    out.writeInt (44100);
    out.writeInt (44100 * 2);
    out.writeShort (2);
    out.writeShort (16);
    out.write ("data", 4);
    out.writeInt (-1);
    for (int i = 0; i < frames; ++i)
        out.writeShort (static_cast<short> (8000.0 * std::sin (0.05 * i)));
    return out.getMemoryBlock();
}

juce::File fixture (const char* name)
{
    return juce::File (SORVANE_PROCESSOR_FIXTURES).getChildFile (name);
}
} // namespace

// The file a fuzzer found: 606 bytes, "RIFF...WAVE" whose smpl chunk claims
// about 1.26 GB. JUCE's WAV reader allocated the claimed size and built its
// metadata map loop by loop (3.8 GB, 100 s) before it refused the file. The
// loader refuses it like a file that does not open, and keeps the previous
// sound.
TEST_F (SoundFileGuardTest, RefusesTheSmplBlowupFileAndTheLoadFailsAsUnreadable)
{
    const juce::File blowup = fixture ("smpl_blowup.wav");
    ASSERT_TRUE (blowup.existsAsFile());
    ASSERT_EQ (blowup.getSize(), 606);
    EXPECT_FALSE (SoundFileGuard::isSafeToOpen (blowup));

    SorvaneAudioProcessor p;
    p.prepareToPlay (44100.0, 512);
    const juce::File good = writeWav (temp.file ("good.wav"), makeTone (2, 4410, 44100.0), 44100.0);
    ASSERT_EQ (p.loadSoundFile (good.getFullPathName()), 0);
    p.engine->mainLayer->isFactorized.store (1);
    const float* before = p.engine->mainLayer->signalL;

    p.startFactorization (blowup.getFullPathName(), 2);
    ASSERT_TRUE (waitForWorker (p));
    EXPECT_TRUE (p.loadFailed.load()); // the editor shows "Could not open sound file."
    EXPECT_EQ (p.engine->mainLayer->signalL, before);
    EXPECT_EQ (p.engine->mainLayer->numSamples, 4410);
    EXPECT_EQ (p.engine->mainLayer->isFactorized.load(), 1);
    EXPECT_EQ (p.mainSound.getNumSamples(), 4410);
}

// What JUCE's writers produce, metadata chunks included, passes and loads;
// so do a RIFF size larger than the file (the readers stop at the file's
// end), a hand-made RF64 file and formats without a chunk table.
TEST_F (SoundFileGuardTest, PassesWhatTheWritersProduceAndItLoads)
{
    juce::MemoryBlock hugeRiffSize = wavWithMetadata();
    putLe32 (hugeRiffSize, 4, 0xFFFFFFFFu);

    juce::FlacAudioFormat flacFormat;
    juce::OggVorbisAudioFormat oggFormat;
    juce::WavAudioFormat wavFormat;

    struct Case
    {
        const char* name;
        juce::MemoryBlock bytes;
        const char* metadataKey; // read back by JUCE's reader, "" for none
        const char* metadataValue;
        int numSamples;          // -1: not compared (lossy)
    };
    const std::vector<Case> cases {
        { "meta16.wav", wavWithMetadata (16), "NumSampleLoops", "3", 4410 },
        { "meta24.wav", wavWithMetadata (24), "NumCuePoints", "4", 4410 },
        { "meta32.wav", wavWithMetadata (32), "NumCueRegions", "1", 4410 },
        { "riff_size_beyond_the_file.wav", hugeRiffSize, "NumCueLabels", "2", 4410 },
        { "meta.aiff", aiffWithMetadata(), "NumCueNotes", "2", 4410 },
        { "small.rf64.wav", rf64File (4000), "", "", 2000 },
        { "empty.wav", writeWithMetadata (wavFormat, {}, 1, 0, 16), "", "", 0 },
        { "tone.flac", writeWithMetadata (flacFormat, {}, 2, 4410, 16), "", "", 4410 },
        { "tone.ogg", writeWithMetadata (oggFormat, {}, 2, 4410, 16), "", "", -1 },
    };

    SorvaneAudioProcessor p;
    p.prepareToPlay (44100.0, 512);
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const juce::File file = write (c.name, c.bytes);
        EXPECT_TRUE (SoundFileGuard::isSafeToOpen (file));

        if (*c.metadataKey != 0)
        {
            // The chunks were really written, and JUCE reads them.
            std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
            ASSERT_NE (reader, nullptr);
            EXPECT_EQ (reader->metadataValues[c.metadataKey], c.metadataValue);
        }

        p.loadFailed.store (false);
        ASSERT_EQ (p.loadSoundFile (file.getFullPathName()), 0);
        EXPECT_FALSE (p.loadFailed.load());
        if (c.numSamples >= 0)
            EXPECT_EQ (p.engine->mainLayer->numSamples, c.numSamples);
    }
}

// Each chunk or count that claims more than it holds, made from a file
// JUCE wrote by changing one field. Each is refused by the guard and by the
// loader, which keeps the previous sound.
TEST_F (SoundFileGuardTest, RefusesChunksAndCountsBeyondWhatTheyHold)
{
    const juce::MemoryBlock wav = wavWithMetadata();
    const juce::MemoryBlock aiff = aiffWithMetadata();
    for (const char* type : { "smpl", "cue ", "LIST", "labl", "ltxt", "data" })
        ASSERT_GE (findChunk (wav, type), 0) << type;
    for (const char* type : { "MARK", "COMT", "INST", "SSND", "COMM" })
        ASSERT_GE (findChunk (aiff, type), 0) << type;

    const auto changed = [] (juce::MemoryBlock bytes, const std::function<void (juce::MemoryBlock&)>& change) {
        change (bytes);
        return bytes;
    };
    const auto at = [] (const juce::MemoryBlock& b, const char* type) { return findChunk (b, type); };

    struct Case
    {
        const char* name;
        juce::MemoryBlock bytes;
    };
    const std::vector<Case> cases {
        { "smpl chunk larger than the file.wav", changed (wav, [&] (auto& b) { putLe32 (b, at (b, "smpl") + 4, 0x4B4E554Au); }) },
        { "more loops than the smpl chunk holds.wav", changed (wav, [&] (auto& b) { putLe32 (b, at (b, "smpl") + 8 + 28, 1000); }) },
        { "more cue points than the chunk holds.wav", changed (wav, [&] (auto& b) { putLe32 (b, at (b, "cue ") + 8, 1000); }) },
        { "label shorter than its identifier.wav", changed (wav, [&] (auto& b) { putLe32 (b, at (b, "labl") + 4, 2); }) },
        { "label beyond its list.wav", changed (wav, [&] (auto& b) { putLe32 (b, at (b, "labl") + 4, 100000); }) },
        { "region shorter than its header.wav", changed (wav, [&] (auto& b) { putLe32 (b, at (b, "ltxt") + 4, 8); }) },
        { "data cut short.wav", juce::MemoryBlock (wav.getData(), wav.getSize() - 4000) },
        { "rf64 data beyond the file.wav", rf64File (uint64_t { 1 } << 40) },
        { "more markers than the chunk holds.aiff", changed (aiff, [&] (auto& b) { putBe16 (b, at (b, "MARK") + 8, 500); }) },
        { "more comments than the chunk holds.aiff", changed (aiff, [&] (auto& b) { putBe16 (b, at (b, "COMT") + 8, 500); }) },
        { "instrument chunk larger than the file.aiff", changed (aiff, [&] (auto& b) { putBe32 (b, at (b, "INST") + 4, 0x40000000u); }) },
        { "sound offset beyond its chunk.aiff", changed (aiff, [&] (auto& b) { putBe32 (b, at (b, "SSND") + 8, 0x7FFFFFFFu); }) },
        { "frames claimed without a sound chunk.aiff", changed (aiff, [&] (auto& b) { std::memcpy (static_cast<char*> (b.getData()) + at (b, "SSND"), "JUNK", 4); }) },
        { "the fuzzer's smpl file.wav", [] { juce::MemoryBlock b; fixture ("smpl_blowup.wav").loadFileAsData (b); return b; }() },
        // A zero-length cate chunk: JUCE's reader read its tags from the
        // rest of the file and one byte past its buffer.
        { "the fuzzer's cate file.aif", [] { juce::MemoryBlock b; fixture ("aiff_cate_overread.aif").loadFileAsData (b); return b; }() },
    };

    SorvaneAudioProcessor p;
    p.prepareToPlay (44100.0, 512);
    const juce::File good = writeWav (temp.file ("good.wav"), makeTone (1, 3000, 44100.0), 44100.0);
    ASSERT_EQ (p.loadSoundFile (good.getFullPathName()), 0);
    const float* before = p.engine->mainLayer->signalL;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ASSERT_GT (c.bytes.getSize(), 12u);
        const juce::File file = write (c.name, c.bytes);
        EXPECT_FALSE (SoundFileGuard::isSafeToOpen (file));

        p.loadFailed.store (false);
        EXPECT_EQ (p.loadSoundFile (file.getFullPathName()), 1);
        EXPECT_TRUE (p.loadFailed.load());
        EXPECT_EQ (p.engine->mainLayer->signalL, before);
        EXPECT_EQ (p.engine->mainLayer->numSamples, 3000);
    }
}

namespace
{
// A 16-bit mono AIFF of 400 frames at 44.1 kHz with one more chunk (type,
// body) before its sound chunk, and the COMM chunk of the given length
// (18: plain AIFF; longer ones hold a compression type, then zeros).
juce::MemoryBlock aiffWithChunk (const char* type, const juce::MemoryBlock& body, int commLength = 18)
{
    const int frames = 400;
    juce::MemoryOutputStream chunks;
    chunks.write ("COMM", 4);
    chunks.writeIntBigEndian (commLength);
    chunks.writeShortBigEndian (1);
    chunks.writeIntBigEndian (frames);
    chunks.writeShortBigEndian (16);
    const uint8_t rate44100[10] = { 0x40, 0x0e, 0xac, 0x44, 0, 0, 0, 0, 0, 0 };
    chunks.write (rate44100, sizeof (rate44100));
    if (commLength >= 22)
        chunks.write ("NONE", 4);
    for (int i = 22; i < commLength; ++i)
        chunks.writeByte (0);
    if ((commLength & 1) != 0)
        chunks.writeByte (0);
    if (type != nullptr)
    {
        chunks.write (type, 4);
        chunks.writeIntBigEndian (static_cast<int> (body.getSize()));
        chunks.write (body.getData(), body.getSize());
        if ((body.getSize() & 1) != 0)
            chunks.writeByte (0);
    }
    chunks.write ("SSND", 4);
    chunks.writeIntBigEndian (8 + frames * 2);
    chunks.writeIntBigEndian (0);
    chunks.writeIntBigEndian (0);
    for (int i = 0; i < frames; ++i)
        chunks.writeShortBigEndian (static_cast<short> (8000.0 * std::sin (0.05 * i)));

    juce::MemoryOutputStream out;
    out.write ("FORM", 4);
    out.writeIntBigEndian (static_cast<int> (4 + chunks.getDataSize()));
    out.write ("AIFF", 4);
    out.write (chunks.getData(), chunks.getDataSize());
    return out.getMemoryBlock();
}

// A chunk body of n bytes: zeros, with the given text at the given offsets.
juce::MemoryBlock body (size_t n, std::initializer_list<std::pair<size_t, const char*>> texts = {})
{
    juce::MemoryBlock b (n, true);
    for (const auto& [at, text] : texts)
        std::memcpy (static_cast<char*> (b.getData()) + at, text, std::strlen (text));
    return b;
}
} // namespace

// Every chunk JUCE's AIFF reader parses is read for its fixed fields
// whatever its length says; a chunk shorter than them had the reader take
// the next chunk's bytes as its fields, or (cate) read past its buffer.
// Such files are refused and the previous sound kept; chunks that hold
// their fields still load.
TEST_F (SoundFileGuardTest, RefusesAiffChunksShorterThanTheFieldsJuceReadsFromThem)
{
    // cate: four bytes, then tags of 50 bytes (118 for a genre); JUCE looks
    // at three bytes wherever a tag may start.
    expectGuardedLoads ({
        { "cate of 0 bytes", aiffWithChunk ("cate", body (0)), false },
        { "cate of 3 bytes", aiffWithChunk ("cate", body (3)), false },
        { "cate of 4 bytes, no tags", aiffWithChunk ("cate", body (4)), true },
        { "cate whose tag starts two bytes before its end", aiffWithChunk ("cate", body (4 + 52, { { 4, "Drums" }, { 4 + 50, "Ba" } })), false },
        { "cate whose second tag fits", aiffWithChunk ("cate", body (4 + 100, { { 4, "Drums" }, { 4 + 50, "Bass" } })), true },
        { "cate with a genre", aiffWithChunk ("cate", body (4 + 118 + 50, { { 4, "Jazz" }, { 4 + 118, "Piano" } })), true },
        { "INST of 19 bytes", aiffWithChunk ("INST", body (19)), false },
        { "INST of 20 bytes", aiffWithChunk ("INST", body (20)), true },
        { "basc of 83 bytes", aiffWithChunk ("basc", body (83)), false },
        { "basc of 84 bytes", aiffWithChunk ("basc", body (84)), true },
        { "FVER of 3 bytes", aiffWithChunk ("FVER", body (3)), false },
        { "FVER of 4 bytes", aiffWithChunk ("FVER", body (4)), true },
        { "MARK of 1 byte", aiffWithChunk ("MARK", body (1)), false },
        { "MARK of 2 bytes, no markers", aiffWithChunk ("MARK", body (2)), true },
        { "COMT of 1 byte", aiffWithChunk ("COMT", body (1)), false },
        { "COMT of 2 bytes, no comments", aiffWithChunk ("COMT", body (2)), true },
        { "SSND of 7 bytes", aiffWithChunk ("SSND", body (7)), false },
        { "COMM of 17 bytes", aiffWithChunk (nullptr, {}, 17), false },
        { "COMM of 20 bytes", aiffWithChunk (nullptr, {}, 20), false },
        { "COMM of 18 bytes", aiffWithChunk (nullptr, {}, 18), true },
        { "COMM of 22 bytes", aiffWithChunk (nullptr, {}, 22), true },
    }, ".aiff", 400);
}

namespace
{
// A 16-bit mono WAV of 400 frames at 8 kHz with one more chunk (type,
// body) before its data.
juce::MemoryBlock wavWithChunk (const char* type, const juce::MemoryBlock& body)
{
    const int frames = 400;
    juce::MemoryOutputStream chunks;
    chunks.write ("fmt ", 4);
    chunks.writeInt (16);
    chunks.writeShort (1);
    chunks.writeShort (1);
    chunks.writeInt (8000);
    chunks.writeInt (16000);
    chunks.writeShort (2);
    chunks.writeShort (16);
    chunks.write (type, 4);
    chunks.writeInt (static_cast<int> (body.getSize()));
    chunks.write (body.getData(), body.getSize());
    if ((body.getSize() & 1) != 0)
        chunks.writeByte (0);
    chunks.write ("data", 4);
    chunks.writeInt (frames * 2);
    for (int i = 0; i < frames; ++i)
        chunks.writeShort (static_cast<short> (8000.0 * std::sin (0.05 * i)));

    juce::MemoryOutputStream out;
    out.write ("RIFF", 4);
    out.writeInt (static_cast<int> (4 + chunks.getDataSize()));
    out.write ("WAVE", 4);
    out.write (chunks.getData(), chunks.getDataSize());
    return out.getMemoryBlock();
}

juce::MemoryBlock text (const std::string& s)
{
    return juce::MemoryBlock (s.data(), s.size());
}

std::string repeated (const std::string& s, int times)
{
    std::string r;
    for (int i = 0; i < times; ++i)
        r += s;
    return r;
}
} // namespace

// JUCE's WAV reader parses the text of iXML and axml chunks with JUCE's XML
// parser, which reads past some texts (a byte that starts no UTF-8
// sequence), loops for ever on others (a processing instruction inside an
// element: the loader never ended, and the editor opens a reader on the
// message thread) and recurses once per level of nesting. Such chunks are
// refused and the previous sound kept; the XML recorders write still loads.
TEST_F (SoundFileGuardTest, RefusesXmlChunksJucesParserCannotTake)
{
    const std::string bwf = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<BWFXML><IXML_VERSION>2.10</IXML_VERSION>"
                            "<PROJECT>Take \xc3\xa9t\xc3\xa9</PROJECT><SPEED><NOTE>a &amp; b</NOTE></SPEED>"
                            "<TRACK_LIST><TRACK><NAME>Boom</NAME></TRACK></TRACK_LIST></BWFXML>";
    std::string attributes = "<BWFXML";
    for (int i = 0; i < 5000; ++i)
        attributes += " a" + std::to_string (i) + "=\"1\"";
    attributes += "/>";

    expectGuardedLoads ({
        { "iXML as recorders write it", wavWithChunk ("iXML", text (bwf)), true },
        { "axml as recorders write it", wavWithChunk ("axml", text (bwf)), true },
        { "empty iXML", wavWithChunk ("iXML", {}), true },
        { "iXML: instruction holding 0xff (read past the text)", wavWithChunk ("iXML", text ("<S<?\xff?>")), false },
        { "axml: instruction holding 0xff", wavWithChunk ("axml", text ("<S<?\xff?>")), false },
        { "iXML: instruction after an element (looped for ever)",
          wavWithChunk ("iXML", text ("<?xml version=\"1.0\"?> <BWFXML K=\"2\"><PARAM id=\"a\" value=\"1\"/><?\xff\xff?>")), false },
        { "iXML: instruction inside the root", wavWithChunk ("iXML", text ("<BWFXML><?x y?>text</BWFXML>")), false },
        { "iXML: lone continuation bytes", wavWithChunk ("iXML", text ("<BWFXML>\x80\x80\x80</BWFXML>")), false },
        { "iXML nested 100000 deep", wavWithChunk ("iXML", text ("<BWFXML>" + repeated ("<a>", 100000))), false },
        { "iXML with 5000 attributes", wavWithChunk ("iXML", text (attributes)), false },
    }, ".wav", 400);
}
