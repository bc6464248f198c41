/*
 * Builds the column of component strips and keeps it in step with the model. A new component count
 * replaces every strip, since a strip takes its index, count, colour and updating mode in its
 * constructor. Between rebuilds, one pass over the strips follows a change of solo and another
 * resets strips and model together. Both switch buttons with synchronous notification, so a
 * button's callbacks have finished before the next statement runs.
 */
#include "ComponentPanel.h"

#include "ComponentColours.h"
#include "SorvaneAudioProcessor.h"

#include "cell_state.h"
#include "nmf_engine.h"

#include <algorithm>

ComponentPanel::ComponentPanel (SorvaneAudioProcessor& p, juce::AudioProcessorValueTreeState& tree)
    : processor (p), parameters (tree), componentColours (ComponentColours::makeGradient())
{
}

ComponentPanel::~ComponentPanel()
{
    strips.clear();
    stripColours.reset();
}

void ComponentPanel::paint (juce::Graphics&)
{
    // Nothing: the editor's grey shows through.
}

void ComponentPanel::setNumComponents (int K, bool updating)
{
    // Parameters exist for components 1 to 8 only.
    K = std::clamp (K, 0, kMaxComponents);
    numStrips = K;

    const auto table = ComponentColours::table (componentColours, K);
    stripColours = std::make_unique<juce::Colour[]> ((size_t) K);
    for (int i = 0; i < K; ++i)
        stripColours[(size_t) i] = table[(size_t) i];

    // The old strips go first, so that two strips are not bound to the same parameters while the
    // new ones are built.
    strips.clear();

    if (K == 0)
        return;
    // The panel needs its height before this call. A height of 400 with K = 8 gives h = 50: strip
    // 2 starts at y = 105 and is 47 high, which leaves a gap of 3 pixels.
    const int h = getHeight() / K;
    for (int i = 0; i < K; ++i)
    {
        auto strip = std::make_unique<ComponentControlPanel> (processor, parameters, i, K, stripColours[(size_t) i], updating);
        strip->setBounds (5, 5 + i * h, 175, h - 3);
        addAndMakeVisible (*strip);
        strips.push_back (std::move (strip));
    }
}

void ComponentPanel::takeUpSoloChange (int numComponents, bool soloing)
{
    const int K = std::min ({ numComponents, numStrips, static_cast<int> (strips.size()) });
    for (int i = 0; i < K; ++i)
    {
        auto& strip = *strips[static_cast<size_t> (i)];
        if (soloing)
        {
            strip.onOffButton.setEnabled (false);
            // The flag spares the pressed strip once. Cleared here, it lets a later solo on
            // another strip switch this one off.
            if (strip.justSoloed)
                strip.justSoloed = false;
            else
                strip.soloButton.setToggleState (false, juce::sendNotificationSync);
        }
        else if (! strip.locked)
        {
            strip.onOffButton.setEnabled (true);
        }
    }
}

void ComponentPanel::resetStrips()
{
    if (strips.empty())
        return;

    NmfLayer& layer = *processor.engine->mainLayer;
    const int K = std::clamp (layer.nmf.numComponents, 0, kMaxComponents);

    for (auto& strip : strips)
    {
        // The model-wide steps run again for each strip, so its callbacks start from the restored
        // state, whatever those of the strip before changed.
        processor.soloMode.store (false);
        if (layer.stateMatrix != nullptr && layer.stateBackup != nullptr)
            for (int j = 0; j < K; ++j)
                // On or off from the backup; the lock stays as the lock
                // control left it (the step below unlocks through it).
                layer.stateMatrix[j][j] = cellFromBackup (layer.stateMatrix[j][j], layer.stateBackup[j][j]);

        strip->justSoloed = false;
        strip->locked = false;
        processor.resetAllTimeShifts();

        strip->onOffButton.setToggleState (true, juce::sendNotificationSync);
        strip->soloButton.setToggleState (false, juce::sendNotificationSync);
        strip->lockButton.setToggleState (false, juce::sendNotificationSync);
        strip->onOffButton.setEnabled (true);
        strip->soloButton.setEnabled (true);
        strip->lockButton.setEnabled (true);

        strip->shiftLeftButton.setToggleState (false, juce::dontSendNotification);
        strip->shiftRightButton.setToggleState (false, juce::dontSendNotification);

        strip->resetButton.setToggleState (false, juce::sendNotificationSync);
        strip->resetButton.setEnabled (true);

        // A range without 100 gives its nearer limit: with a maximum of 80 the gain becomes 80.
        strip->gainBox.value = std::clamp (100, strip->gainBox.minValue, strip->gainBox.maxValue);
        strip->gainBox.refresh (juce::sendNotificationSync);
        strip->gainBox.setEnabled (true);
    }
}
