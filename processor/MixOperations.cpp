// Mix operations of the editor's component controls: gains, solo, time
// shifts. All run on the message thread. Every remix goes through
// remixIfIdle, which keeps the remix away from the component signals while
// the worker thread is replacing them.
#include "SorvaneAudioProcessor.h"

#include "cell_state.h"
#include "nmf_engine.h"
#include "remix.h"
#include "time_shifts.h"

#include <algorithm>
#include <cmath>

namespace
{
// The state tables, gain tables and pans have room for this many components;
// an index from a faulty caller must never reach past them.
bool isTableIndex (int component) noexcept
{
    return component >= 0 && component < kMaxComponents;
}

int layerComponentCount (const NmfLayer& layer) noexcept
{
    return std::clamp (layer.nmf.numComponents, 0, kMaxComponents);
}
} // namespace

void SorvaneAudioProcessor::remixIfIdle()
{
    if (factorizing.load())
    {
        // The worker is rebuilding the components; the next remix after it
        // has finished picks up whatever changed meanwhile.
        mixChanged.store (false);
        return;
    }

    // A batch of changes made at once (a new result's strips returning to
    // their start, a restore's gains) ends in one remix by its maker; each
    // change remixing on its own rewrote the whole mix dozens of times.
    if (remixesHeld)
        return;

    engine_remix (engine.get());
    mixChanged.store (true);
}

void SorvaneAudioProcessor::holdRemixes()
{
    remixesHeld = true;
}

void SorvaneAudioProcessor::releaseRemixes()
{
    remixesHeld = false;
}

void SorvaneAudioProcessor::setComponentGain (int component, float gain)
{
    if (! isTableIndex (component) || ! std::isfinite (gain))
        return;

    NmfLayer& layer = *engine->mainLayer;
    if (gain == layer.componentGains[component])
        return;

    layer.componentGains[component] = gain;
    layer.gainMatrix[component][component] = gain;
    remixIfIdle();
}

void SorvaneAudioProcessor::setSoloMode (bool on)
{
    soloMode.store (on);

    // Only the diagonal carries the components' own states; the off-diagonal
    // cells are neither saved nor brought back.
    // While the worker runs it may be writing the component count; every
    // diagonal cell is then saved or brought back, which is harmless for the
    // cells beyond K that nothing reads.
    NmfLayer& layer = *engine->mainLayer;
    const int K = factorizing.load() ? kMaxComponents : layerComponentCount (layer);
    for (int i = 0; i < K; ++i)
    {
        if (on)
            layer.stateBackup[i][i] = layer.stateMatrix[i][i];
        else
            layer.stateMatrix[i][i] = cellFromBackup (layer.stateMatrix[i][i], layer.stateBackup[i][i]);
    }
}

void SorvaneAudioProcessor::shiftComponent (int component, int steps)
{
    // The worker is started from this thread with the busy flag raised
    // first, so checking it here keeps a shift from rotating signals that a
    // starting run is about to release (the layer's own flag is cleared by
    // the worker a little later).
    if (! isTableIndex (component) || factorizing.load())
        return;

    engine_shift_component (engine.get(), component, steps);
}

void SorvaneAudioProcessor::resetAllTimeShifts()
{
    // A running decomposition sets every total to 0 itself; the signals and
    // totals belong to the worker until it ends.
    if (! factorizing.load())
        engine_reset_shifts (engine.get());
    remixIfIdle();
}
