// The parameter set the host sees. The ID strings are what saved projects and
// automation lanes refer to, so they never change; the version hint 3 keeps
// hosts that order parameters by version consistent.
#include "MetaParameter.h"
#include "SorvaneAudioProcessor.h"

#include <memory>

namespace
{
constexpr int kIdVersion = 3;
constexpr int kNumComponentSets = 8;

using FloatParam = MetaParameter<juce::AudioParameterFloat>;
using BoolParam = MetaParameter<juce::AudioParameterBool>;

juce::NormalisableRange<float> wholeStepRange (float start, float end)
{
    return juce::NormalisableRange<float> (start, end, 1.0f, 1.0f);
}

std::unique_ptr<FloatParam> makeFloat (const juce::String& id, const juce::String& name,
                                       float start, float end, float defaultValue)
{
    return std::make_unique<FloatParam> (juce::ParameterID { id, kIdVersion }, name,
                                         wholeStepRange (start, end), defaultValue);
}

std::unique_ptr<BoolParam> makeBool (const juce::String& id, const juce::String& name, bool defaultValue)
{
    return std::make_unique<BoolParam> (juce::ParameterID { id, kIdVersion }, name, defaultValue);
}
} // namespace

juce::AudioProcessorValueTreeState::ParameterLayout SorvaneAudioProcessor::createParameterLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;

    layout.add (makeFloat ("dryWet", "Dry/Wet", 0.0f, 100.0f, 100.0f));
    layout.add (makeFloat ("volume", "Volume", 0.0f, 100.0f, 50.0f));

    layout.add (makeBool ("play", "Play", false));
    layout.add (makeBool ("loop", "Loop", true));
    layout.add (makeBool ("host", "Host", false));
    layout.add (makeBool ("stretchHalf", "Stretch Half", false));
    layout.add (makeBool ("stretchDouble", "Stretch Double", false));
    layout.add (makeBool ("rewind", "Rewind", false));
    layout.add (makeBool ("randTime", "Random time", false));
    layout.add (makeBool ("resetTime", "Reset time", false));
    layout.add (makeBool ("snap", "Snap", true));
    layout.add (makeBool ("all", "Play whole clip", false));

    // Two groups of grid steps (the editor separates them); "1" is in both,
    // so the list must not be de-duplicated or the indices saved by hosts
    // would shift.
    const juce::StringArray quantChoices { "none", "4", "2", "1", "1/2", "1/4", "1/8",
                                           "6", "3", "1", "1/3", "1/6", "1/12" };
    layout.add (std::make_unique<juce::AudioParameterChoice> (juce::ParameterID { "quant", kIdVersion },
                                                              "Quantization", quantChoices, 5));

    for (int n = 1; n <= kNumComponentSets; ++n)
    {
        const juce::String digit (n);
        layout.add (makeBool ("onOff" + digit, "on/off " + digit, true));
        layout.add (makeBool ("solo" + digit, "Solo " + digit, false));
        layout.add (makeBool ("lock" + digit, "Lock " + digit, false));
        layout.add (makeBool ("shiftLeft" + digit, "Shift Left " + digit, false));
        layout.add (makeBool ("shiftRight" + digit, "Shift Right " + digit, false));
        layout.add (makeBool ("reset" + digit, "Reset " + digit, false));
        layout.add (makeFloat ("gain" + digit, "Gain " + digit, 0.0f, 200.0f, 100.0f));
    }

    return layout;
}
