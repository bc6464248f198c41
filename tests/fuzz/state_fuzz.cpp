// A state block from the host, as setStateInformation receives it.
//
// Short blocks (the deep path) go through the whole restore they start: the
// worker loads whatever path the block names (a sound from the corpus
// folder, a missing file, a FIFO, a device, a folder) and factorizes it, the
// restore timer takes the result up, and the processor must then still save
// its state and play finite audio. Longer blocks (the parameter tree makes a
// block about 2.5 kB) take the shallow path: the same restore of the
// parameters and properties, and a save, with the sound path left out, so
// that no load or factorization runs and such a block costs no more than
// its parsing. The seed corpus holds a short block for every long one.
//
// Run from tests/fuzz so that the corpus blocks' relative paths name the
// small sounds under sounds/.
#include "fuzz_support.h"

#include "nmf_engine.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#include <sys/stat.h>

namespace
{
constexpr int kBlock = 256;

// Blocks up to this size take the deep path.
constexpr size_t kDeepInputBytes = 1024;

// A FIFO that some corpus blocks name: opening it for reading would block
// for ever, since nobody writes to it.
const char* const kFifoPath = "/tmp/sorvane-fuzz-fifo";

// The block again without its sound path, when it is XML in JUCE's binary
// form; otherwise the block as it is. The text is checked first as the
// restore checks it, since JUCE's parser may loop for ever on some texts.
juce::MemoryBlock withoutSoundPath (const uint8_t* data, size_t size)
{
    juce::MemoryBlock block (data, size);
    if (size <= 8 || std::memcmp (data, "VC2!", 4) != 0
        || ! SorvaneAudioProcessor::isParsableStateBlock (data, static_cast<int> (size)))
        return block;
    auto xml = juce::AudioProcessor::getXmlFromBinary (data, static_cast<int> (size));
    if (xml == nullptr)
        return block;
    xml->removeAttribute ("MAIN_FILEPATH");
    // Written as copyXmlToBinary writes a block, but on several lines: JUCE
    // 7.0.5's single-line writer passes a null line break to an element that
    // follows a text node and then reads it (the plug-in's own states come
    // from a value tree, which never holds text nodes).
    juce::MemoryBlock stripped;
    {
        juce::MemoryOutputStream out (stripped, false);
        out.writeInt (0x21324356); // "VC2!"
        out.writeInt (0);
        xml->writeTo (out, juce::XmlElement::TextFormat().withoutHeader());
        out.writeByte (0);
    }
    const auto length = static_cast<uint32_t> (stripped.getSize() - 9);
    std::memcpy (static_cast<char*> (stripped.getData()) + 4, &length, 4);
    return stripped;
}

void saveAndCheck (SorvaneAudioProcessor& p)
{
    juce::MemoryBlock saved;
    p.getStateInformation (saved);
    if (saved.getSize() < 8)
        std::abort();
}
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    fuzzsupport::initialiseJuce();
    ::mkfifo (kFifoPath, 0600);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (size > (1u << 20))
        return 0;

    // One processor for the whole run, as a host keeps its plug-in while the
    // user loads one project after another; making and preparing a new one
    // for every input would cost most of the time.
    static SorvaneAudioProcessor& p = [] () -> SorvaneAudioProcessor& {
        auto* processor = new SorvaneAudioProcessor();
        processor->prepareToPlay (44100.0, kBlock);
        processor->engine->mainLayer->nmf.iterations = fuzzsupport::kFuzzIterations;
        return *processor;
    }();

    if (size > kDeepInputBytes)
    {
        const juce::MemoryBlock block = withoutSoundPath (data, size);
        p.setStateInformation (block.getData(), static_cast<int> (block.getSize()));
        saveAndCheck (p);
        return 0;
    }

    p.setStateInformation (data, static_cast<int> (size));

    // The restore timer, ticked by hand: it may first wait for a cancelled
    // run, then start its own, then take the result up and stop.
    for (int tick = 0; tick < 6 && p.isTimerRunning(); ++tick)
    {
        fuzzsupport::waitForWorker (p);
        p.timerCallback();
    }
    fuzzsupport::waitForWorker (p);
    saveAndCheck (p);

    juce::AudioBuffer<float> buffer (2, kBlock);
    juce::MidiBuffer midi;
    p.setPlaying (true);
    for (int b = 0; b < 4; ++b)
    {
        p.processBlock (buffer, midi);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < kBlock; ++i)
                if (! std::isfinite (buffer.getSample (ch, i)))
                    std::abort();
    }
    p.setPlaying (false);
    p.processBlock (buffer, midi);
    return 0;
}
