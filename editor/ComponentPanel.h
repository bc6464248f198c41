// The column of component strips at the right edge of the editor, one strip
// per component, top to bottom in component order, each coloured from one
// gradient so that a strip and its component's waveform share a colour.
#pragma once

#include "ComponentControlPanel.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

class SorvaneAudioProcessor;

class ComponentPanel : public juce::Component
{
public:
    ComponentPanel (SorvaneAudioProcessor&, juce::AudioProcessorValueTreeState&);
    ~ComponentPanel() override;

    // Rebuilds the strips for K components (at most 8, the parameters'
    // count). With updating true the new strips only follow their
    // parameters; with updating false they also replay them into the model.
    void setNumComponents (int K, bool updating);

    // Returns every strip and the component model to the state that follows
    // a new factorization.
    void resetStrips();

    // Brings the strips in line with a change of solo (the editor's timer
    // calls it when the processor announces one): while soloing, every
    // on/off button is disabled and every solo button but the one just
    // pressed is switched off; otherwise the on/off buttons of unlocked
    // strips are enabled again. Strips beyond numComponents (a run with
    // another K still working) are left alone.
    void takeUpSoloChange (int numComponents, bool soloing);

    void paint (juce::Graphics&) override;

    int numStrips = 0;
    std::vector<std::unique_ptr<ComponentControlPanel>> strips;
    SorvaneAudioProcessor& processor;
    juce::AudioProcessorValueTreeState& parameters;
    juce::ColourGradient componentColours;
    std::unique_ptr<juce::Colour[]> stripColours;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ComponentPanel)
};
