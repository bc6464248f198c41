// TEMPORARY stubs so that the parallel work links; replaced whole.
#include "SorvaneAudioProcessor.h"

void SorvaneAudioProcessor::bounceToWavFile (const juce::File&) {}
int SorvaneAudioProcessor::getBounceChannelCount() const { return 2; }
juce::String SorvaneAudioProcessor::exportFileName (const juce::String&, const juce::Time&) { return {}; }
