// Shared by the strip and panel tests: a processor with a real decomposition
// and the column of strips built as the editor builds it, the editor's solo
// step, parameter writes as a host makes them, and the remix expected from
// the state cells.
#pragma once

#include "support/factorized_processor.h"

#include "ComponentPanel.h"
#include "LumivexLookAndFeel.h"

#include "cell_state.h"
#include "nmf_engine.h"
#include "remix.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <set>
#include <vector>

namespace stripstest
{
// A host (or a restore) writing a parameter in its own units.
inline void setParameter (SorvaneAudioProcessor& p, const juce::String& id, float value)
{
    auto* parameter = p.parameters.getParameter (id);
    EXPECT_NE (parameter, nullptr) << id;
    if (parameter != nullptr)
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

inline float parameterValue (SorvaneAudioProcessor& p, const juce::String& id)
{
    return p.parameters.getRawParameterValue (id)->load();
}

// A click on a button that toggles: the callback and the attachment run as
// for a real click.
inline void click (juce::Button& button)
{
    button.setToggleState (! button.getToggleState(), juce::sendNotificationSync);
}

// The editor timer's solo step: the panel takes up the change the
// processor announced.
inline void soloStep (ComponentPanel& panel, SorvaneAudioProcessor& p)
{
    if (! p.componentsChanged.load())
        return;
    panel.takeUpSoloChange (p.engine->mainLayer->nmf.numComponents, p.soloMode.load());
    p.componentsChanged.store (false);
}

// What the editor's timer does with a new result: K new strips that only
// follow their parameters, the return to the state after a factorization,
// every diagonal Off turned On, a remix. The solo notice is taken up.
inline void takeUpNewResult (ComponentPanel& panel, SorvaneAudioProcessor& p)
{
    panel.setNumComponents (p.engine->mainLayer->nmf.numComponents, true);
    panel.resetStrips();
    layer_reset_matrix (p.engine->mainLayer);
    p.remixIfIdle();
    p.componentsChanged.store (false);
}

inline std::vector<int32_t> diagonal (const NmfLayer& layer)
{
    std::vector<int32_t> d;
    for (int i = 0; i < layer.nmf.numComponents; ++i)
        d.push_back (layer.stateMatrix[i][i]);
    return d;
}

// Left channel of the pair the last remix wrote.
inline const float* lastMixLeft (const NmfEngine& e)
{
    return e.lastWrittenPairIsA.load() != 0 ? e.mixA.left : e.mixB.left;
}

// The largest difference between the last remix's left channel and the sum
// of exactly the given components at their gains, normalised as the remix
// normalises.
inline float mixErrorFor (const NmfEngine& e, const std::set<int>& audible)
{
    const NmfLayer& L = *e.mainLayer;
    const int S = L.numSamples.load();
    std::vector<float> left ((size_t) S, 0.0f), right ((size_t) S, 0.0f);
    for (const int i : audible)
        for (int j = 0; j < S; ++j)
        {
            left[(size_t) j] += L.gainMatrix[i][i] * e.panLeft[i] * L.layerGain * L.componentOutL[i][j];
            const float* r = L.numChannels.load() == 1 ? L.componentOutL[i] : L.componentOutR[i];
            right[(size_t) j] += L.gainMatrix[i][i] * e.panRight[i] * L.layerGain * r[j];
        }
    float peak = 1.0f;
    for (int j = 0; j < S; ++j)
        peak = std::max ({ peak, std::abs (left[(size_t) j]), std::abs (right[(size_t) j]) });
    const float* mix = lastMixLeft (e);
    float worst = 0.0f;
    for (int j = 0; j < S; ++j)
        worst = std::max (worst, std::abs (mix[j] - left[(size_t) j] / peak));
    return worst;
}

// The strips as the editor holds them: a 175 x 210 column in the editor's
// look-and-feel.
struct Column
{
    explicit Column (SorvaneAudioProcessor& p) : panel (p, p.parameters)
    {
        panel.setLookAndFeel (&lookAndFeel);
        panel.setBounds (980, 0, 175, 210);
    }
    ~Column() { panel.setLookAndFeel (nullptr); }

    ComponentControlPanel& strip (int i) { return *panel.strips[(size_t) i]; }

    LumivexLookAndFeel lookAndFeel;
    ComponentPanel panel;
};
} // namespace stripstest
