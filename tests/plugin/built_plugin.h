// The built Sorvane.vst3 loaded as a host loads it (JUCE's VST3 hosting),
// the short two-tone loop the host tests give it to decompose, and projects
// on it handed to the plug-in and read back as a host does.
#pragma once

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace plugintest
{
// The one plug-in in the bundle, instantiated at the rate and block size;
// null with the reason in `error` when the bundle does not hold exactly one
// or it does not load.
inline std::unique_ptr<juce::AudioPluginInstance> loadBuiltPlugin (double rate, int block, juce::String& error)
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile (found, SORVANE_VST3_BUNDLE);
    if (found.size() != 1)
    {
        error = "expected one plug-in in " + juce::String (SORVANE_VST3_BUNDLE) + ", found " + juce::String (found.size());
        return {};
    }
    return format.createInstanceFromDescription (*found[0], rate, block, error);
}

// Half a second of stereo 16-bit WAV, "loop.wav" in the folder: 220 Hz on
// the left, 1760 Hz on the right. The file, or none when it could not be
// written.
inline juce::File writeTwoToneLoop (const juce::File& folder, double rate, int length = 22050)
{
    const auto sound = folder.getChildFile ("loop.wav");
    juce::AudioBuffer<float> data (2, length);
    for (int i = 0; i < length; ++i)
    {
        const float t = static_cast<float> (i) / static_cast<float> (rate);
        data.setSample (0, i, 0.3f * std::sin (2.0f * juce::MathConstants<float>::pi * 220.0f * t));
        data.setSample (1, i, 0.2f * std::sin (2.0f * juce::MathConstants<float>::pi * 1760.0f * t));
    }
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (sound.createOutputStream().release(), rate, 2, 16, {}, 0));
    if (writer == nullptr || ! writer->writeFromAudioSampleBuffer (data, 0, length))
        return {};
    return sound;
}
// A project of two components on the sound, in the form the plug-in saves:
// K, beats, the state table and its backup (one digit string for both),
// gains, shifts and the loop range.
inline juce::ValueTree twoComponentProject (const juce::File& sound, const juce::String& stateDigits,
                                            const float (&gains)[2], const int32_t (&shifts)[2], int start, int end)
{
    juce::ValueTree state ("Sorvane");
    state.setProperty ("MAIN_FILEPATH", sound.getFullPathName(), nullptr);
    state.setProperty ("K", 2, nullptr);
    state.setProperty ("BEATS", 4, nullptr);
    state.setProperty ("MAIN_STATE", stateDigits, nullptr);
    state.setProperty ("MAIN_STATE_BK", stateDigits, nullptr);
    state.setProperty ("ACT_GAINS", juce::var (juce::MemoryBlock (gains, sizeof (gains))), nullptr);
    state.setProperty ("SHIFT_SAMPLES", juce::var (juce::MemoryBlock (shifts, sizeof (shifts))), nullptr);
    state.setProperty ("start_s", start, nullptr);
    state.setProperty ("end_s", end, nullptr);
    return state;
}

// The block a host hands to the instance for a component state block (any
// bytes, damaged ones included): JUCE's VST3 hosting keeps the component's
// own state under "IComponent".
inline juce::MemoryBlock hostStateForBlock (const juce::MemoryBlock& block)
{
    juce::XmlElement hostState ("VST3PluginState");
    hostState.createNewChildElement ("IComponent")->addTextElement (block.toBase64Encoding());
    juce::MemoryBlock hostBlock;
    juce::AudioProcessor::copyXmlToBinary (hostState, hostBlock);
    return hostBlock;
}

// The same for a component state made as a tree.
inline juce::MemoryBlock hostStateFor (const juce::ValueTree& component)
{
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (*component.createXml(), block);
    return hostStateForBlock (block);
}

// The component's state block as the plug-in saves it now; empty when the
// host's block holds none.
inline juce::MemoryBlock savedComponentBlock (juce::AudioPluginInstance& instance)
{
    juce::MemoryBlock saved;
    instance.getStateInformation (saved);
    auto head = juce::AudioProcessor::getXmlFromBinary (saved.getData(), (int) saved.getSize());
    juce::MemoryBlock component;
    if (head != nullptr && head->getChildByName ("IComponent") != nullptr)
        component.fromBase64Encoding (head->getChildByName ("IComponent")->getAllSubText());
    return component;
}

// The same as XML; null when the host's block holds none.
inline std::unique_ptr<juce::XmlElement> savedComponentState (juce::AudioPluginInstance& instance)
{
    const juce::MemoryBlock component = savedComponentBlock (instance);
    if (component.isEmpty())
        return {};
    return juce::AudioProcessor::getXmlFromBinary (component.getData(), (int) component.getSize());
}

// The 32-bit numbers a binary property of a saved state holds.
template <typename T>
std::vector<T> binaryOf (const juce::XmlElement& xml, const char* key)
{
    static_assert (sizeof (T) == 4, "32-bit values only");
    std::vector<T> values;
    const auto tree = juce::ValueTree::fromXml (xml);
    if (const auto* m = tree.getProperty (key).getBinaryData())
    {
        values.resize (m->getSize() / sizeof (T));
        if (! values.empty())
            std::memcpy (values.data(), m->getData(), values.size() * sizeof (T));
    }
    return values;
}
} // namespace plugintest
