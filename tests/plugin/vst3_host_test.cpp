// Loads the built Sorvane.vst3 the way a host does, through JUCE's own VST3
// hosting, and checks what a host sees: the factory's description, the buses,
// the parameter list, silent processing, the saved state, and a restored
// state that reloads and factorizes its sound.
#include "built_plugin.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

namespace
{
constexpr double kRate = 44100.0;
constexpr int kBlock = 512;

// The host-side world: a JUCE message thread (this thread) and one loaded
// instance per test.
class Vst3Host : public ::testing::Test
{
protected:
    juce::ScopedJuceInitialiser_GUI juceRuntime;
    juce::VST3PluginFormat format;

    juce::OwnedArray<juce::PluginDescription> scan()
    {
        juce::OwnedArray<juce::PluginDescription> found;
        format.findAllTypesForFile (found, SORVANE_VST3_BUNDLE);
        return found;
    }

    std::unique_ptr<juce::AudioPluginInstance> load()
    {
        juce::String error;
        auto instance = plugintest::loadBuiltPlugin (kRate, kBlock, error);
        EXPECT_NE (instance, nullptr) << error;
        return instance;
    }

    // One block with nothing in and a MIDI note: the plug-in does not play
    // notes, so the output must stay silent.
    static void processSilentBlock (juce::AudioPluginInstance& instance, juce::AudioBuffer<float>& buffer)
    {
        buffer.clear();
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
        instance.processBlock (buffer, midi);
    }

    // Our parameters in table order: ID strings and display names.
    static juce::StringArray ourIds()
    {
        juce::StringArray ids { "dryWet", "volume", "play", "loop", "host", "stretchHalf", "stretchDouble",
                                "rewind", "randTime", "resetTime", "snap", "all", "quant" };
        for (int n = 1; n <= 8; ++n)
            for (auto* prefix : { "onOff", "solo", "lock", "shiftLeft", "shiftRight", "reset", "gain" })
                ids.add (prefix + juce::String (n));
        return ids;
    }

    static juce::StringArray ourNames()
    {
        juce::StringArray names { "Dry/Wet", "Volume", "Play", "Loop", "Host", "Stretch Half", "Stretch Double",
                                  "Rewind", "Random time", "Reset time", "Snap", "Play whole clip", "Quantization" };
        for (int n = 1; n <= 8; ++n)
            for (auto* prefix : { "on/off ", "Solo ", "Lock ", "Shift Left ", "Shift Right ", "Reset ", "Gain " })
                names.add (prefix + juce::String (n));
        return names;
    }

    // JUCE's VST3 wrapper identifies a parameter to the host by a 31-bit hash
    // of its ID string; the host reports that number.
    static juce::String hostParameterId (const juce::String& id)
    {
        return juce::String ((juce::uint32) id.hashCode() & 0x7fffffffu);
    }

    void TearDown() override
    {
        if (soundFolder != juce::File())
            soundFolder.deleteRecursively();
    }

    // The two-tone loop, half a second, in a folder of the test's own.
    juce::File twoToneLoop()
    {
        soundFolder = juce::File::createTempFile ("");
        if (! soundFolder.createDirectory())
            return {};
        return plugintest::writeTwoToneLoop (soundFolder, kRate, kLoopLength);
    }

    static constexpr int kLoopLength = 22050;
    juce::File soundFolder;

    // Restores the project into a new instance, with no editor, and saves
    // it again and again while the restore runs: every save goes to `check`,
    // until `finished` holds for one (at most a minute). The last save.
    std::unique_ptr<juce::XmlElement> restoreAndSaveUntil (const juce::ValueTree& state,
                                                           const std::function<void (const juce::XmlElement&)>& check,
                                                           const std::function<bool (const juce::XmlElement&)>& finished)
    {
        auto instance = load();
        if (instance == nullptr)
            return {};
        instance->prepareToPlay (kRate, kBlock);
        const auto hostBlock = plugintest::hostStateFor (state);
        instance->setStateInformation (hostBlock.getData(), (int) hostBlock.getSize());

        const auto deadline = juce::Time::getMillisecondCounter() + 60000;
        std::unique_ptr<juce::XmlElement> xml;
        bool done = false;
        while (! done && juce::Time::getMillisecondCounter() < deadline)
        {
            xml = plugintest::savedComponentState (*instance);
            if (xml == nullptr)
                break;
            check (*xml);
            if (::testing::Test::HasFatalFailure())
                break;
            done = finished (*xml);
            if (! done)
                juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
        }
        EXPECT_TRUE (done) << (xml != nullptr ? xml->toString().toStdString() : std::string ("no state"));
        instance->releaseResources();
        return done ? std::move (xml) : nullptr;
    }

    static juce::AudioProcessorParameter* findByName (juce::AudioPluginInstance& instance, const juce::String& name)
    {
        for (auto* p : instance.getParameters())
            if (p->getName (1024) == name)
                return p;
        return nullptr;
    }
};
} // namespace

TEST_F (Vst3Host, FactoryDescribesOneStereoInstrument)
{
    auto found = scan();
    ASSERT_EQ (found.size(), 1);
    const auto& d = *found[0];

    EXPECT_EQ (d.pluginFormatName, "VST3");
    EXPECT_EQ (d.name, "Sorvane");
    EXPECT_EQ (d.manufacturerName, "Obrenta");
    EXPECT_EQ (d.version, "2.0.1");
    EXPECT_EQ (d.category, "Instrument|Synth");
    EXPECT_TRUE (d.isInstrument);
    EXPECT_EQ (d.numInputChannels, 0);
    EXPECT_EQ (d.numOutputChannels, 2);
}

TEST_F (Vst3Host, InstanceHasNoInputAndOneStereoOutput)
{
    auto instance = load();
    ASSERT_NE (instance, nullptr);

    EXPECT_EQ (instance->getName(), "Sorvane");
    EXPECT_EQ (instance->getBusCount (true), 0);
    ASSERT_EQ (instance->getBusCount (false), 1);
    EXPECT_EQ (instance->getBus (false, 0)->getCurrentLayout(), juce::AudioChannelSet::stereo());
    EXPECT_EQ (instance->getTotalNumInputChannels(), 0);
    EXPECT_EQ (instance->getTotalNumOutputChannels(), 2);
    EXPECT_TRUE (instance->acceptsMidi()); // the wrapper's event bus, though no event is used
}

TEST_F (Vst3Host, ParametersAreOursThenBypassThenMidiControllers)
{
    auto instance = load();
    ASSERT_NE (instance, nullptr);

    const auto& params = instance->getParameters();
    const auto ids = ourIds();
    const auto names = ourNames();
    ASSERT_EQ (ids.size(), 69);

    constexpr int midiChannels = 16, controllersPerChannel = 130; // 128 CCs, aftertouch, pitch bend
    ASSERT_EQ (params.size(), 69 + 1 + midiChannels * controllersPerChannel);

    for (int i = 0; i < ids.size(); ++i)
    {
        SCOPED_TRACE (ids[i]);
        auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (params[i]);
        ASSERT_NE (hosted, nullptr);
        EXPECT_EQ (hosted->getParameterID(), hostParameterId (ids[i]));
        EXPECT_EQ (hosted->getName (1024), names[i]);
        EXPECT_TRUE (hosted->isAutomatable());
    }

    EXPECT_EQ (params[69]->getName (1024), "Bypass");
    EXPECT_EQ (instance->getBypassParameter(), params[69]);

    for (int c = 0, p = 70; c < midiChannels; ++c)
        for (int k = 0; k < controllersPerChannel; ++k, ++p)
            ASSERT_EQ (params[p]->getName (1024), "MIDI CC " + juce::String (c) + "|" + juce::String (k)) << p;
}

TEST_F (Vst3Host, SilenceInGivesSilenceOut)
{
    auto instance = load();
    ASSERT_NE (instance, nullptr);

    instance->prepareToPlay (kRate, kBlock);
    juce::AudioBuffer<float> buffer (2, kBlock);
    for (int block = 0; block < 20; ++block)
    {
        processSilentBlock (*instance, buffer);
        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            ASSERT_EQ (buffer.findMinMax (ch, 0, kBlock), juce::Range<float>()) << "block " << block << " channel " << ch;
    }
    instance->releaseResources();
}

TEST_F (Vst3Host, SavedStateBringsBackChangedParameters)
{
    // Hosted parameters speak normalised values only.
    struct Change
    {
        const char* name;
        float normalised;
    };
    const Change changes[] {
        { "Volume", 0.8f },        // 80 of 0..100
        { "Loop", 0.0f },          // off; on by default
        { "Quantization", 0.75f }, // index 9 of 13, the second "1"
        { "Gain 8", 0.75f },       // 150 of 0..200
    };

    juce::MemoryBlock saved;
    {
        auto first = load();
        ASSERT_NE (first, nullptr);
        first->prepareToPlay (kRate, kBlock);
        for (const auto& c : changes)
        {
            auto* p = findByName (*first, c.name);
            ASSERT_NE (p, nullptr) << c.name;
            p->setValueNotifyingHost (c.normalised);
        }
        // A host hands queued parameter changes over in the next block.
        juce::AudioBuffer<float> buffer (2, kBlock);
        processSilentBlock (*first, buffer);
        first->getStateInformation (saved);
        first->releaseResources();
    }
    ASSERT_GT (saved.getSize(), 0u);

    auto second = load();
    ASSERT_NE (second, nullptr);
    for (const auto& c : changes)
        ASSERT_GT (std::abs (findByName (*second, c.name)->getValue() - c.normalised), 0.01f)
            << c.name << " is already at the changed value in a fresh instance";

    second->setStateInformation (saved.getData(), (int) saved.getSize());
    for (const auto& c : changes)
        EXPECT_NEAR (findByName (*second, c.name)->getValue(), c.normalised, 1.0e-5f) << c.name;
}

// A state that names a real sound file: the hosted plug-in reloads and
// factorizes it on its own worker thread, and its restore timer then puts
// the saved values on the new result, with no editor open. What the host can
// see of that is the state the plug-in saves: the saved loop range and beats
// all along, and a saved shift of more than the sound's length, which only
// the finished factorization brings within the sound.
TEST_F (Vst3Host, RestoredStateReloadsAndFactorizesTheNamedSound)
{
    const auto sound = twoToneLoop();
    ASSERT_TRUE (sound.existsAsFile());

    const int32_t shifts[2] = { kLoopLength + 100, -50 };
    const float gains[2] = { 1.0f, 0.5f };
    const auto xml = restoreAndSaveUntil (
        plugintest::twoComponentProject (sound, "3113", gains, shifts, 0, 1234),
        [] (const juce::XmlElement& saved) {
            // Saved at any moment of the restore, the project keeps its range.
            ASSERT_EQ (saved.getIntAttribute ("end_s"), 1234);
            ASSERT_EQ (saved.getIntAttribute ("BEATS"), 4);
        },
        [] (const juce::XmlElement& saved) {
            return plugintest::binaryOf<int32_t> (saved, "SHIFT_SAMPLES") == std::vector<int32_t> { 100, -50 };
        });
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getStringAttribute ("MAIN_FILEPATH"), sound.getFullPathName());
    EXPECT_EQ (xml->getIntAttribute ("K"), 2);
    EXPECT_EQ (xml->getIntAttribute ("start_s"), 0);
    EXPECT_EQ (xml->getStringAttribute ("MAIN_STATE"), "3113");
}

// A project whose K is not a count of one to eight (a damaged or hand-edited
// session): the hosted plug-in still reloads its sound, with the eight
// components a new instance starts with, all on, and keeps the project's
// beats, loop range, gains and shifts, both in a save while the restore
// runs and once it has finished. (It used to end the restore and then save
// eight components switched off over the project.)
TEST_F (Vst3Host, RestoredStateWithAKOutsideOneToEightKeepsTheProjectAndUsesEightComponents)
{
    const auto sound = twoToneLoop();
    ASSERT_TRUE (sound.existsAsFile());

    // A shift beyond the sound's length comes back within it only once the
    // restore has put it on the new result: that tells the end of the restore.
    const int32_t shifts[2] = { kLoopLength + 100, -50 };
    const float gains[2] = { 0.5f, 1.5f };
    const juce::String allOn = "3111111113111111113111111113111111113111111113111111113111111113";

    // The project with another K and beats.
    const auto projectWith = [&] (const juce::var& K, int beats) {
        auto state = plugintest::twoComponentProject (sound, "3113", gains, shifts, 0, 1234);
        state.setProperty ("K", K, nullptr);
        state.setProperty ("BEATS", beats, nullptr);
        return state;
    };

    for (const juce::var K : { juce::var (0), juce::var (9), juce::var (-3), juce::var ("abc") })
    {
        SCOPED_TRACE (K.toString());
        const auto xml = restoreAndSaveUntil (
            projectWith (K, 12),
            [&allOn] (const juce::XmlElement& saved) {
                // Saved at any moment of the restore, the project stays whole.
                ASSERT_EQ (saved.getIntAttribute ("K"), 8);
                ASSERT_EQ (saved.getIntAttribute ("BEATS"), 12);
                ASSERT_EQ (saved.getIntAttribute ("end_s"), 1234);
                ASSERT_EQ (plugintest::binaryOf<float> (saved, "ACT_GAINS"),
                           (std::vector<float> { 0.5f, 1.5f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f }));
                ASSERT_EQ (saved.getStringAttribute ("MAIN_STATE"), allOn);
            },
            [] (const juce::XmlElement& saved) {
                return plugintest::binaryOf<int32_t> (saved, "SHIFT_SAMPLES")
                       == std::vector<int32_t> { 100, -50, 0, 0, 0, 0, 0, 0 };
            });
        ASSERT_NE (xml, nullptr);
        EXPECT_EQ (xml->getStringAttribute ("MAIN_FILEPATH"), sound.getFullPathName());
        EXPECT_EQ (xml->getIntAttribute ("start_s"), 0);
        EXPECT_EQ (xml->getStringAttribute ("MAIN_STATE_BK"), allOn);
    }
}

// Damaged project states, as a host hands them to the plug-in when it opens
// a project: a binary value claiming a size of -1 (std::bad_alloc went out
// of the plug-in and the host aborted), one whose size overflows, one
// claiming 2 GB and one claiming 300 MB (taken up, kept and written back by
// every save), elements nested 100000 deep (the stack overflowed). The host
// process survives each, the plug-in ignores it and saves what it had, and
// it still plays.
TEST_F (Vst3Host, DamagedStatesLeaveTheHostAndThePluginAsTheyWere)
{
    const auto fixture = [] (const char* name) {
        juce::MemoryBlock b;
        EXPECT_TRUE (juce::File (SORVANE_PROCESSOR_FIXTURES).getChildFile (name).loadFileAsData (b)) << name;
        return b;
    };
    juce::MemoryOutputStream nested;
    nested.write ("VC2!", 4);
    nested.writeInt (9 + 3 * 100000);
    nested << "<Sorvane>";
    for (int i = 0; i < 100000; ++i)
        nested << "<a>";
    nested.writeByte (0);

    const std::vector<std::pair<const char*, juce::MemoryBlock>> blocks {
        { "size -1", fixture ("state_base64_negative_size.bin") },
        { "size that overflows", fixture ("state_base64_overflowing_size.bin") },
        { "2,000,000,000 bytes", fixture ("state_base64_huge_size.bin") },
        { "300,000,000 bytes", fixture ("state_base64_300mb_size.bin") },
        { "nested 100000 deep", nested.getMemoryBlock() },
    };

    auto instance = load();
    ASSERT_NE (instance, nullptr);
    instance->prepareToPlay (kRate, kBlock);
    auto* volume = findByName (*instance, "Volume");
    ASSERT_NE (volume, nullptr);
    volume->setValueNotifyingHost (0.8f);
    juce::AudioBuffer<float> buffer (2, kBlock);
    processSilentBlock (*instance, buffer);
    const juce::MemoryBlock before = plugintest::savedComponentBlock (*instance);
    ASSERT_GT (before.getSize(), 100u);

    for (const auto& [name, block] : blocks)
    {
        SCOPED_TRACE (name);
        const juce::MemoryBlock hostBlock = plugintest::hostStateForBlock (block);
        EXPECT_NO_THROW (instance->setStateInformation (hostBlock.getData(), (int) hostBlock.getSize()));
        EXPECT_NEAR (volume->getValue(), 0.8f, 1.0e-5f);
        EXPECT_EQ (plugintest::savedComponentBlock (*instance), before);
        processSilentBlock (*instance, buffer);
        EXPECT_EQ (buffer.getMagnitude (0, kBlock), 0.0f);
    }
    instance->releaseResources();
}
