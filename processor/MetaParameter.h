// A float or bool parameter that tells the host it may change other
// parameters. Pressing "Random time" or "Reset 3", or moving "Gain 2", makes
// the editor rewrite other controls, so a host that records automation must
// not treat these as independent of the rest. Everything else, including the
// virtual order and destruction, is the base class's.
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <utility>

template <typename Base>
class MetaParameter : public Base
{
public:
    // Same arguments as the base: (ID, name, range, default) for
    // AudioParameterFloat, (ID, name, default) for AudioParameterBool.
    template <typename... Args>
    explicit MetaParameter (Args&&... args) : Base (std::forward<Args> (args)...)
    {
    }

    bool isMetaParameter() const override { return true; }
};
