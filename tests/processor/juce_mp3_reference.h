// JUCE's own MP3 decoder, for the one test that compares ours with it. The
// JUCE library that the deliverables and every other test link is built
// without it; this test program alone compiles it (juce_mp3_reference.cpp)
// and nothing registers it in a format manager.
#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

namespace testsupport
{
std::unique_ptr<juce::AudioFormat> makeJucesMp3Format();
}
