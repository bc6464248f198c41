// A float or bool parameter that tells the host it may change other
// parameters: pressing "Random time" or "Reset 3", or moving "Gain 2", makes
// the editor rewrite other controls, so a host recording automation must not
// treat these as independent of the rest. Everything else, including the
// virtual order and destruction, is the base class's.
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// Base is juce::AudioParameterFloat or juce::AudioParameterBool. Each
// constructor exists for the base it suits and is only compiled when used.
template <typename Base>
class MetaParameter : public Base
{
public:
    // AudioParameterFloat: ID, name, range, default value.
    MetaParameter (const juce::ParameterID& id, const juce::String& name,
                   juce::NormalisableRange<float> range, float defaultValue)
        : Base (id, name, range, defaultValue)
    {
    }

    // AudioParameterBool: ID, name, default value.
    MetaParameter (const juce::ParameterID& id, const juce::String& name, bool defaultValue)
        : Base (id, name, defaultValue)
    {
    }

    bool isMetaParameter() const override { return true; }
};
