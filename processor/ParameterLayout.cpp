// TEMPORARY empty layout so that the parallel work links; replaced whole.
#include "SorvaneAudioProcessor.h"

juce::AudioProcessorValueTreeState::ParameterLayout SorvaneAudioProcessor::createParameterLayout()
{
    return {};
}
