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
