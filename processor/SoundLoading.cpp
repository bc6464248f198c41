// TEMPORARY stubs so that the parallel work links; replaced whole.
#include "SorvaneAudioProcessor.h"

void SorvaneAudioProcessor::startFactorization (const juce::String&, int) {}
int SorvaneAudioProcessor::loadSoundFile (const juce::String&) { return 1; }
