// TEMPORARY stubs so that the parallel work links; replaced whole.
#include "SorvaneAudioProcessor.h"

void SorvaneAudioProcessor::getStateInformation (juce::MemoryBlock&) {}
void SorvaneAudioProcessor::setStateInformation (const void*, int) {}
void SorvaneAudioProcessor::timerCallback() { stopTimer(); }
void SorvaneAudioProcessor::applyRestoredGainsAndShifts() {}
juce::String SorvaneAudioProcessor::encodeStateMatrix (int32_t* const*, int) { return {}; }
void SorvaneAudioProcessor::decodeStateMatrix (const juce::String&, int32_t* const*, int) {}
