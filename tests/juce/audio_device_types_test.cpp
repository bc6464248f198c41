// The device types the standalone program's audio settings offer: ALSA
// always, and JACK, which a running JACK server then serves.
#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

TEST (JuceDevices, AlsaAndJackAreOffered)
{
    juce::ScopedJuceInitialiser_GUI juceRuntime;
    juce::AudioDeviceManager devices;

    juce::StringArray names;
    for (auto* type : devices.getAvailableDeviceTypes())
        names.add (type->getTypeName());

    EXPECT_TRUE (names.contains ("ALSA")) << names.joinIntoString (", ");
    EXPECT_TRUE (names.contains ("JACK")) << names.joinIntoString (", ");
}
