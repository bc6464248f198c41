// The built Sorvane.vst3 loaded as a host loads it (JUCE's VST3 hosting),
// and the short two-tone loop the host tests give it to decompose.
#pragma once

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>
#include <memory>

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
} // namespace plugintest
