// TEMPORARY minimal core so that the parallel work links; replaced whole.
#include "SorvaneAudioProcessor.h"

#include "engine_setup.h"
#include "nmf_engine.h"

#include <rubberband/RubberBandStretcher.h>

SorvaneAudioProcessor::SorvaneAudioProcessor()
    : juce::AudioProcessor (makeBusesProperties()),
      factorizationThread (*this),
      parameters (*this, nullptr, juce::Identifier ("Sorvane"), createParameterLayout())
{
    formatManager.registerBasicFormats();
    engine = std::make_unique<NmfEngine>();
    engine_init (engine.get());
}

SorvaneAudioProcessor::~SorvaneAudioProcessor()
{
    if (factorizationThread.isThreadRunning())
    {
        engine->cancelRequested.store (1);
        factorizationThread.stopThread (1000);
    }
    stretcher.reset();
    engine_release (engine.get());
}

juce::AudioProcessor::BusesProperties SorvaneAudioProcessor::makeBusesProperties()
{
    return BusesProperties().withOutput ("Output", juce::AudioChannelSet::stereo(), true);
}

const juce::String SorvaneAudioProcessor::getName() const { return "Sorvane"; }
double SorvaneAudioProcessor::getTailLengthSeconds() const { return 0.0; }
bool SorvaneAudioProcessor::acceptsMidi() const { return false; }
bool SorvaneAudioProcessor::producesMidi() const { return false; }
bool SorvaneAudioProcessor::isMidiEffect() const { return false; }
juce::AudioProcessorEditor* SorvaneAudioProcessor::createEditor() { return new juce::GenericAudioProcessorEditor (*this); }
bool SorvaneAudioProcessor::hasEditor() const { return true; }
int SorvaneAudioProcessor::getNumPrograms() { return 1; }
int SorvaneAudioProcessor::getCurrentProgram() { return 0; }
void SorvaneAudioProcessor::setCurrentProgram (int) {}
const juce::String SorvaneAudioProcessor::getProgramName (int) { return {}; }
void SorvaneAudioProcessor::changeProgramName (int, const juce::String&) {}
bool SorvaneAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    return layouts.getMainOutputChannelSet() == juce::AudioChannelSet::stereo();
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter() { return new SorvaneAudioProcessor(); }
