// JUCE's MP3 decoder compiled on its own (see juce_mp3_reference.h). Its
// source must come first in the file, with the switch that the library has
// off turned on for this file only.
#undef JUCE_USE_MP3AUDIOFORMAT
#define JUCE_USE_MP3AUDIOFORMAT 1
#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_formats/codecs/juce_MP3AudioFormat.cpp>

#include "juce_mp3_reference.h"

namespace testsupport
{
std::unique_ptr<juce::AudioFormat> makeJucesMp3Format()
{
    return std::make_unique<juce::MP3AudioFormat>();
}
} // namespace testsupport
