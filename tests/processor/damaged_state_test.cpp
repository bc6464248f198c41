// State blocks damaged in ways that reach JUCE's XML parser: text that is
// not valid UTF-8 must be refused before parsing, like any block that holds
// no XML, since the parser can loop for ever on some such bytes (a damaged
// project would then hang the host as it opens it).
#include "processor_test_support.h"
#include "watchdog.h"

using namespace testsupport;

namespace
{
juce::MemoryBlock binaryBlock (const juce::MemoryBlock& text)
{
    juce::MemoryOutputStream out;
    out.write ("VC2!", 4);
    out.writeInt (static_cast<int> (text.getSize()));
    out.write (text.getData(), text.getSize());
    out.writeByte (0);
    return out.getMemoryBlock();
}

juce::MemoryBlock bytes (std::initializer_list<const char*> parts, int invalidBytes, unsigned char invalid)
{
    juce::MemoryBlock b;
    for (const char* part : parts)
        b.append (part, std::strlen (part));
    for (int i = 0; i < invalidBytes; ++i)
        b.append (&invalid, 1);
    return b;
}
} // namespace

TEST (DamagedState, TextThatIsNotUtf8IsIgnoredWithoutHanging)
{
    juce::ScopedJuceInitialiser_GUI juceRuntime;

    struct Case
    {
        const char* name;
        juce::MemoryBlock text;
    };
    const std::vector<Case> cases {
        // A processing instruction inside an element holding a byte that no
        // UTF-8 sequence starts with: the parser counts characters one way
        // and steps over them another, and never gets past it (found by the
        // state fuzzer).
        { "instruction holding 0xff", bytes ({ "<S<?\xff?>" }, 0, 0) },
        { "instruction holding 0xff in the root", bytes ({ "<?xml version=\"1.0\"?> <Sorvane K=\"2\"><PARAM id=\"a\" value=\"1\"/><?\xff\xff?>" }, 0, 0) },
        { "open instruction, 0xff", bytes ({ "<?xml version=\"1.0\"?> <Sorvane K=\"2\"><PARAM id=\"a\" value=\"1\"/><?xml version" }, 80, 0xff) },
        { "open comment, 0xfe", bytes ({ "<?xml version=\"1.0\"?> <Sorvane K=\"2\"><!--" }, 40, 0xfe) },
        { "attribute, lone continuation bytes", bytes ({ "<Sorvane MAIN_FILEPATH=\"" }, 30, 0x80) },
        { "truncated sequence at the end", bytes ({ "<Sorvane K=\"2\"/>" }, 1, 0xe2) },
    };

    SorvaneAudioProcessor p;
    installResult (p, 1000, 2, 1);
    p.loadingState.store (false);
    for (const Case& c : cases)
    {
        SCOPED_TRACE (c.name);
        const juce::MemoryBlock block = binaryBlock (c.text);
        Watchdog watchdog (std::string ("restore of ") + c.name, std::chrono::seconds (20));
        p.setStateInformation (block.getData(), static_cast<int> (block.getSize()));
        EXPECT_EQ (p.engine->mainLayer->isFactorized.load(), 1) << "the block was taken up";
        EXPECT_FALSE (p.loadingState.load());
        EXPECT_FALSE (p.factorizationThread.isThreadRunning());
    }

    // Valid UTF-8 beyond ASCII is still accepted.
    juce::MemoryBlock good;
    {
        SorvaneAudioProcessor source;
        source.mainSoundPath = juce::String::fromUTF8 ("/nowhere/caf\xc3\xa9 \xe2\x99\xab.wav");
        source.engine->mainLayer->nmf.numComponents = 2;
        source.getStateInformation (good);
    }
    p.setStateInformation (good.getData(), static_cast<int> (good.getSize()));
    EXPECT_EQ (p.mainSoundPath, juce::String::fromUTF8 ("/nowhere/caf\xc3\xa9 \xe2\x99\xab.wav"));
    ASSERT_TRUE (waitForWorker (p, 20000));
    EXPECT_TRUE (p.loadFailed.load());
}

namespace
{
juce::MemoryBlock fixtureBlock (const char* name)
{
    juce::MemoryBlock b;
    juce::File (SORVANE_PROCESSOR_FIXTURES).getChildFile (name).loadFileAsData (b);
    return b;
}

juce::MemoryBlock textBlock (const juce::String& text)
{
    return binaryBlock (juce::MemoryBlock (text.toRawUTF8(), text.getNumBytesAsUTF8()));
}

// A block this system wrote (no sound, so a restore starts nothing), with
// its text edited.
juce::MemoryBlock editedBlock (const std::function<juce::String (const juce::String&)>& edit)
{
    SorvaneAudioProcessor source;
    juce::MemoryBlock block;
    source.getStateInformation (block);
    const auto xml = juce::AudioProcessor::getXmlFromBinary (block.getData(), static_cast<int> (block.getSize()));
    return textBlock (edit (xml->toString (juce::XmlElement::TextFormat().singleLine())));
}

float volumeOf (SorvaneAudioProcessor& p)
{
    return p.parameters.getRawParameterValue ("volume")->load();
}
} // namespace

// A binary value ("base64:" attribute, "<size>.<text>") whose size its text
// cannot hold: JUCE's decoder would allocate the size first, so a negative
// one threw std::bad_alloc out of the restore (the host aborted) and one of
// 300 MB was kept in the tree and written back by every save. Such a block
// is ignored like any bad block: the result, the parameters, the sound's
// name and what a save writes stay as they were, and nothing large is kept.
TEST (DamagedState, BinaryValuesTheirTextCannotHoldIgnoreTheBlock)
{
    juce::ScopedJuceInitialiser_GUI juceRuntime;

    struct Case
    {
        const char* name;
        juce::MemoryBlock block;
    };
    const std::vector<Case> cases {
        // Found by fuzzing.
        { "size -1", fixtureBlock ("state_base64_negative_size.bin") },
        { "size that overflows", fixtureBlock ("state_base64_overflowing_size.bin") },
        { "2,000,000,000 bytes", fixtureBlock ("state_base64_huge_size.bin") },
        { "300,000,000 bytes", fixtureBlock ("state_base64_300mb_size.bin") },
        // Sizes a little beyond the text, and sizes not written as JUCE
        // writes them.
        { "gains one byte longer than their text", editedBlock ([] (const juce::String& t) {
              // Eight gains: 32 bytes in 43 characters.
              EXPECT_TRUE (t.contains ("base64:ACT_GAINS=\"32."));
              return t.replace ("base64:ACT_GAINS=\"32.", "base64:ACT_GAINS=\"33.");
          }) },
        { "5 bytes in 4 characters", textBlock ("<Sorvane base64:X=\"5.ABCD\"/>") },
        { "signed size", textBlock ("<Sorvane base64:X=\"+3.ABCD\"/>") },
        { "size after a space", textBlock ("<Sorvane base64:X=\" 3.ABCD\"/>") },
        { "no size", textBlock ("<Sorvane base64:X=\".ABCD\"/>") },
        { "no dot", textBlock ("<Sorvane base64:X=\"3\"/>") },
        { "size of 2^31", textBlock ("<Sorvane base64:X=\"2147483648.A\"/>") },
        { "size of 20 digits", textBlock ("<Sorvane base64:X=\"00000000000000000003.ABCD\"/>") },
        { "in a parameter's element", textBlock ("<Sorvane><PARAM id=\"volume\" value=\"20\" base64:v=\"-1.\"/></Sorvane>") },
    };

    SorvaneAudioProcessor p;
    installResult (p, 1000, 2, 1);
    p.loadingState.store (false);
    p.mainSoundPath = "/sounds/kept.wav";
    auto* volume = p.parameters.getParameter ("volume");
    volume->setValueNotifyingHost (volume->convertTo0to1 (73.0f));
    juce::MemoryBlock before;
    p.getStateInformation (before);
    ASSERT_LT (before.getSize(), 4096u);

    for (const Case& c : cases)
    {
        SCOPED_TRACE (c.name);
        ASSERT_GT (c.block.getSize(), 8u);
        EXPECT_NO_THROW (p.setStateInformation (c.block.getData(), static_cast<int> (c.block.getSize())));
        EXPECT_EQ (p.engine->mainLayer->isFactorized.load(), 1) << "the block was taken up";
        EXPECT_FALSE (p.loadingState.load());
        EXPECT_FALSE (p.isTimerRunning());
        EXPECT_EQ (p.mainSoundPath, "/sounds/kept.wav");
        EXPECT_EQ (volumeOf (p), 73.0f);

        juce::MemoryBlock after;
        p.getStateInformation (after);
        EXPECT_EQ (after, before);
    }

    // A binary value that its text holds is taken, at the size the block
    // gives it, and saved back at that size: a value of 60 kB, unknown to
    // this system, in a block of 80 kB.
    juce::MemoryBlock large (60000);
    for (size_t i = 0; i < large.getSize(); ++i)
        large[i] = static_cast<char> (i * 7);
    const juce::String encoded = large.toBase64Encoding();
    const juce::MemoryBlock holding = editedBlock ([&] (const juce::String& t) {
        return t.replace ("<Sorvane ", "<Sorvane base64:EXTRA=\"" + encoded + "\" ");
    });
    ASSERT_LT (holding.getSize(), 90000u);
    p.setStateInformation (holding.getData(), static_cast<int> (holding.getSize()));
    EXPECT_EQ (p.engine->mainLayer->isFactorized.load(), 0) << "the block was ignored";
    const juce::var* kept = p.parameters.state.getPropertyPointer ("EXTRA");
    ASSERT_NE (kept, nullptr);
    ASSERT_NE (kept->getBinaryData(), nullptr);
    EXPECT_EQ (*kept->getBinaryData(), large);
    juce::MemoryBlock saved;
    p.getStateInformation (saved);
    EXPECT_LT (saved.getSize(), holding.getSize() + 4096u);
}

// Blocks with a shape no block of this system has, which JUCE's parser and
// value tree crash on or take long over: elements nested a hundred thousand
// deep (each level is a call in the parser, the value tree and their
// destructors: the stack overflowed and the host crashed), and tens of
// thousands of attributes (each name joins JUCE's global pool of names,
// kept sorted and never emptied). Each is ignored before it is parsed.
TEST (DamagedState, NestingAndAttributeCountsNoBlockOfOursHasAreIgnored)
{
    juce::ScopedJuceInitialiser_GUI juceRuntime;

    juce::MemoryOutputStream nested, attributes;
    nested << "<Sorvane>";
    attributes << "<Sorvane";
    for (int i = 0; i < 100000; ++i)
    {
        nested << "<a>";
        if (i < 30000)
            attributes << " a" << i << "=\"1\"";
    }
    attributes << "/>";

    SorvaneAudioProcessor p;
    installResult (p, 1000, 2, 1);
    p.loadingState.store (false);
    for (const auto& [name, text] : { std::pair { "nested 100000 deep", &nested }, std::pair { "30000 attributes", &attributes } })
    {
        SCOPED_TRACE (name);
        const juce::MemoryBlock block = binaryBlock (text->getMemoryBlock());
        Watchdog watchdog (std::string ("restore of ") + name, std::chrono::seconds (20));
        p.setStateInformation (block.getData(), static_cast<int> (block.getSize()));
        EXPECT_EQ (p.engine->mainLayer->isFactorized.load(), 1) << "the block was taken up";
        EXPECT_FALSE (p.loadingState.load());
    }
}
