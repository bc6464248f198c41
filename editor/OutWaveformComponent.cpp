#include "OutWaveformComponent.h"

#include "ComponentColours.h"
#include "SorvaneAudioProcessor.h"

#include "nmf_engine.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <system_error>
#include <thread>

namespace
{
// Below this many samples one thread reads them quicker than several start.
constexpr int64_t kParallelFrom = 4 * 1024 * 1024;
constexpr int kMaxBuildThreads = 8;

const juce::Colour kHoverColour (0xff5d89a7);
const juce::Colour kSelectionColour = juce::Colour (0xffe09939).withAlpha ((juce::uint8) 0x33);
const juce::Colour kGridColour (0xff808080);

juce::Colour normalBackground()
{
    return juce::Colour::fromFloatRGBA (0.06f, 0.06f, 0.06f, 1.0f);
}

// trunc of a float sample position, clamped to [0, S]; NaN gives 0.
int clampedSample (float t, int S)
{
    if (! (t > 0.0f))
        return 0;
    if (t >= static_cast<float> (S))
        return S;
    return std::min (static_cast<int> (t), S);
}

// A grid line's exact sample: trunc(roundf(x / step) * sps). A zero (or
// unusable) step or sps yields 0, never an undefined value.
int gridSample (int x, float stepPx, float sps, int S)
{
    if (! (stepPx > 0.0f) || ! std::isfinite (stepPx) || ! (sps > 0.0f) || ! std::isfinite (sps))
        return 0;
    return clampedSample (std::round (static_cast<float> (x) / stepPx) * sps, S);
}

// trunc(S * x / width) in float, clamped to [0, S]; 0 for a zero width.
int columnSample (int x, int width, int S)
{
    if (width <= 0)
        return 0;
    return clampedSample (static_cast<float> (S) * static_cast<float> (x) / static_cast<float> (width), S);
}

juce::File fileForDraggedPath (const juce::String& path)
{
    // Only the name is matched; a relative path must not make juce::File
    // complain.
    return juce::File::isAbsolutePath (path) ? juce::File (path)
                                             : juce::File::getCurrentWorkingDirectory().getChildFile (path);
}
} // namespace

OutWaveformComponent::OutWaveformComponent (SorvaneAudioProcessor& p)
    : hasSelection (p.hasSelection.load()),
      processor (p),
      componentColours (ComponentColours::makeGradient()),
      selectionDown (p.selectionDown.load()),
      selectionDrag (p.selectionDrag.load()),
      backgroundColour (normalBackground())
{
    // Both background colours are opaque and fill the whole area.
    setOpaque (true);

    dropLabel.setText ("drop sample here", juce::dontSendNotification);
    dropLabel.setFont (juce::Font (13.0f, juce::Font::plain));
    dropLabel.setColour (juce::Label::textColourId, juce::Colour (0xff14b2a0));
    dropLabel.setJustificationType (juce::Justification::centred);
    // A hint only: presses and drags on it belong to the area.
    dropLabel.setInterceptsMouseClicks (false, false);
    addAndMakeVisible (dropLabel);
}

OutWaveformComponent::~OutWaveformComponent() = default;

int OutWaveformComponent::soundLength() const
{
    const NmfLayer* layer = processor.engine->mainLayer;
    return layer != nullptr ? std::max (0, static_cast<int> (layer->numSamples.load())) : 0;
}

//==============================================================================
void OutWaveformComponent::buildDisplayData()
{
    const NmfLayer* layerPtr = processor.engine->mainLayer;
    if (layerPtr == nullptr || layerPtr->isFactorized.load() == 0)
        return;
    const NmfLayer& layer = *layerPtr;
    const NmfEngine& engine = *processor.engine;

    const int width = getWidth();
    const int S = std::max (0, static_cast<int> (layer.numSamples.load()));
    const int perColumn = std::max (1, pixelsPerColumn);
    numColumns = std::max (0, width / perColumn);

    // A zero width gives no columns and a sound shorter than half a column
    // per pixel gives runs of 0 samples: both leave every value at 0.
    const int samplesPerColumn = width > 0
                                     ? static_cast<int> (std::round (static_cast<float> (S) / static_cast<float> (width)))
                                           * perColumn
                                     : 0;
    const int channels = layer.factorizedChannels;
    const int K = std::clamp (layer.nmf.numComponents, 0, kMaxComponents);

    colourTable = ComponentColours::table (componentColours, K);

    levels.assign (static_cast<size_t> (K), 0.0f);
    colours.assign (static_cast<size_t> (K), juce::Colour());
    drawOrder.clear();
    peaks.assign (static_cast<size_t> (K), {});
    float overall = 0.0f;

    // The result's signals; a component without one shows as silent.
    const auto signal = [&] (float* const* outs, int numOuts, int j) -> const float* {
        return outs != nullptr && j < numOuts ? outs[j] : nullptr;
    };

    // The largest sample of every run of samplesPerColumn samples of every
    // active component's channels. A 3-minute stereo result with 8
    // components is half a gigabyte of samples, more than a timer tick
    // reads. Most remixes change only gains, pans or states, which scale
    // these maxima: a channel's maxima are read again only when its signal
    // changed (a new result, a time shift) or the columns did, and the runs
    // to read are shared out over a few threads while the message thread
    // waits for them.
    struct Job
    {
        const float* signal;
        std::vector<float>* maxima;
    };
    std::vector<Job> jobs;
    rawMaxima.resize (static_cast<size_t> (2 * K));
    rawKeys.resize (static_cast<size_t> (2 * K));
    const int filledColumns = [&] {
        if (numColumns < 2 || samplesPerColumn < 1)
            return 0;
        int n = 0;
        while (n < numColumns - 1 && static_cast<int64_t> (n + 1) * samplesPerColumn < S)
            ++n;
        return n;
    }();

    for (int j = 0; j < K; ++j)
    {
        if (layer.stateMatrix == nullptr || ! (layer.stateMatrix[j][j] > 0))
            continue;
        const float* left = signal (layer.componentOutL, layer.numOutL, j);
        const float* right = channels > 1 ? signal (layer.componentOutR, layer.numOutR, j) : nullptr;
        for (int ch = 0; ch < 2; ++ch)
        {
            auto& maxima = rawMaxima[static_cast<size_t> (2 * j + ch)];
            const float* source = ch == 0 ? left : right;
            const SignalKey key { source, engine.resultVersion.load(), engine.signalVersion[j], S, samplesPerColumn,
                                  filledColumns };
            auto& known = rawKeys[static_cast<size_t> (2 * j + ch)];
            if (source != nullptr && known == key && static_cast<int> (maxima.size()) == filledColumns)
                continue;
            known = key;
            maxima.assign (static_cast<size_t> (filledColumns), 0.0f);
            if (source != nullptr)
                jobs.push_back ({ source, &maxima });
        }
    }

    const auto runJobs = [&jobs, samplesPerColumn] (size_t first, size_t step) {
        for (size_t k = first; k < jobs.size(); k += step)
        {
            auto& maxima = *jobs[k].maxima;
            for (size_t c = 0; c < maxima.size(); ++c)
                maxima[c] = juce::FloatVectorOperations::findMaximum (
                    jobs[k].signal + static_cast<int64_t> (c) * samplesPerColumn, samplesPerColumn);
        }
    };
    const int64_t samplesToRead = static_cast<int64_t> (jobs.size()) * filledColumns * samplesPerColumn;
    const size_t helpers = samplesToRead < kParallelFrom
                               ? 0
                               : std::min<size_t> (jobs.size(), static_cast<size_t> (kMaxBuildThreads)) - 1;
    std::vector<std::thread> threads;
    try
    {
        for (size_t t = 0; t < helpers; ++t)
            threads.emplace_back (runJobs, t + 1, helpers + 1);
    }
    catch (const std::system_error&)
    {
        // No thread to be had: the message thread reads the rest itself.
    }
    runJobs (0, threads.size() + 1);
    for (auto& t : threads)
        t.join();

    for (int j = 0; j < K; ++j)
    {
        if (layer.stateMatrix == nullptr || ! (layer.stateMatrix[j][j] > 0))
            continue;

        auto& column = peaks[static_cast<size_t> (j)];
        column.assign (static_cast<size_t> (numColumns), 0.0f);
        float level = 0.0f;

        const auto& maxLeft = rawMaxima[static_cast<size_t> (2 * j)];
        const auto& maxRight = rawMaxima[static_cast<size_t> (2 * j + 1)];
        const bool haveLeft = signal (layer.componentOutL, layer.numOutL, j) != nullptr;
        const bool haveRight = channels > 1 && signal (layer.componentOutR, layer.numOutR, j) != nullptr;
        const float gain = layer.gainMatrix != nullptr ? layer.gainMatrix[j][j] : 1.0f;

        if (haveLeft)
        {
            for (int c = 0; c < filledColumns; ++c)
            {
                // Multiplied in the remix's order, in float.
                float value = gain * engine.panLeft[j] * layer.layerGain * maxLeft[static_cast<size_t> (c)];
                if (haveRight)
                    value = std::max (value, gain * engine.panRight[j] * layer.layerGain * maxRight[static_cast<size_t> (c)]);
                column[static_cast<size_t> (c)] = value;
                level = std::max (level, value);
            }
        }

        levels[static_cast<size_t> (j)] = level;
        colours[static_cast<size_t> (j)] = colourTable[static_cast<size_t> (j)];
        overall = std::max (overall, level);
    }

    // The tallest column reaches exactly the full height; quiet envelopes
    // are not scaled up.
    if (overall > 1.0f)
        for (auto& column : peaks)
            for (auto& v : column)
                v /= overall;

    drawOrder.resize (static_cast<size_t> (K));
    for (int j = 0; j < K; ++j)
        drawOrder[static_cast<size_t> (j)] = j;
    std::stable_sort (drawOrder.begin(), drawOrder.end(), [this] (int a, int b) {
        return levels[static_cast<size_t> (a)] > levels[static_cast<size_t> (b)];
    });

    numShown = K;
    repaint();
}

void OutWaveformComponent::clearDisplay()
{
    numColumns = 0;
    numShown = 0;
    peaks.clear();
    levels.clear();
    colours.clear();
    drawOrder.clear();
    rawMaxima.clear();
    rawKeys.clear();
    dropLabel.setVisible (true);
    repaint();
}

void OutWaveformComponent::setBeats (int newBeats)
{
    beats = newBeats;
    beatWidthPx = newBeats != 0 ? static_cast<float> (getWidth()) / static_cast<float> (newBeats) : 0.0f;
    repaint();
}

void OutWaveformComponent::setQuantization (float q)
{
    quantization = q;
    if (q != 0.0f)
    {
        const float steps = std::round (1.0f / q);
        // A negative quantization draws no subdivisions, and one finer than
        // any grid the editor offers no more than 64 per beat.
        subdivisions = std::isfinite (steps) && steps > 0.0f ? static_cast<int> (std::min (steps, 64.0f)) : 0;
        gridStepPx = beatWidthPx * q;
    }
    else
    {
        subdivisions = 0;
        gridStepPx = beatWidthPx;
    }
    repaint();
}

int OutWaveformComponent::snapX (int x) const
{
    // Without a usable step there is no grid line to snap to; a negative or
    // non-finite step would never let the sum pass x.
    const float step = gridStepPx;
    if (! (step > 0.0f) || ! std::isfinite (step))
        return 0;

    const float target = static_cast<float> (x);
    if (target / step > 100000.0f)
        return static_cast<int> (std::round ((std::ceil (target / step) - 1.0f) * step));

    // Summed in float step by step: the line strictly left of x, so a
    // position on a line snaps to the line before it.
    float sum = 0.0f;
    while (target > sum)
        sum += step;
    return static_cast<int> (std::round (sum - step));
}

float OutWaveformComponent::samplesPerGridStep() const
{
    if (beats <= 0)
        return 0.0f;
    const float perBeat = static_cast<float> (soundLength()) / static_cast<float> (beats);
    const float sps = quantization != 0.0f ? perBeat * quantization : perBeat;
    return std::isfinite (sps) && sps > 0.0f ? sps : 0.0f;
}

//==============================================================================
void OutWaveformComponent::paint (juce::Graphics& g)
{
    g.fillAll (backgroundColour);

    if (numColumns == 0)
        return;

    const int height = getHeight();
    const int mid = height / 2;

    if (dragging || hasSelection)
    {
        g.setColour (kSelectionColour);
        g.fillRect (std::min (selectionDown, selectionDrag), 0, std::abs (selectionDrag - selectionDown), height);
    }

    const float midF = static_cast<float> (mid);
    const float below = static_cast<float> (height - mid);
    for (const int j : drawOrder)
    {
        const auto& column = peaks[static_cast<size_t> (j)];
        if (column.empty())
            break;
        g.setColour (colours[static_cast<size_t> (j)]);
        const int n = std::min (numColumns, static_cast<int> (column.size()));
        for (int k = 0; k < n; ++k)
        {
            const float v = column[static_cast<size_t> (k)];
            const float top = midF - midF * v;
            const float bottom = midF + below * v;
            if (bottom > top)
                g.fillRect (static_cast<float> (k), top, 1.0f, bottom - top);
        }
    }

    if (snapToGrid)
    {
        g.setColour (kGridColour);
        const float h = static_cast<float> (height);
        float x = 0.0f;
        for (int b = 0; b < beats; ++b)
        {
            if (b > 0)
            {
                const float lineX = std::round (x);
                g.drawLine (lineX, 0.0f, lineX, h, 1.0f);
            }
            for (int s = 1; s < subdivisions; ++s)
            {
                const float dashX = std::round (x + static_cast<float> (s) * gridStepPx);
                g.drawDashedLine (juce::Line<float> (dashX, 0.0f, dashX, h), dashLengths, 2, 1.0f);
            }
            x += beatWidthPx;
        }
    }
}

void OutWaveformComponent::resized()
{
    dropLabel.setBounds (getLocalBounds().withSizeKeepingCentre (100, 17));

    // The beat width is the width over the beats: a grid set before the
    // area had its size follows the size.
    if (beats != 0)
    {
        beatWidthPx = static_cast<float> (getWidth()) / static_cast<float> (beats);
        gridStepPx = quantization != 0.0f ? beatWidthPx * quantization : beatWidthPx;
    }
}

//==============================================================================
int OutWaveformComponent::pointerX (const juce::MouseEvent& e) const
{
    return snapToGrid ? snapX (e.x) : e.x;
}

void OutWaveformComponent::copySelectionToProcessor()
{
    processor.hasSelection.store (hasSelection);
    processor.selectionDown.store (selectionDown);
    processor.selectionDrag.store (selectionDrag);
}

void OutWaveformComponent::mouseEnter (const juce::MouseEvent&)
{
    setMouseCursor (juce::MouseCursor::IBeamCursor);
}

void OutWaveformComponent::mouseDown (const juce::MouseEvent& e)
{
    selectionDown = pointerX (e);
    dragging = false;
    copySelectionToProcessor();
}

void OutWaveformComponent::mouseDrag (const juce::MouseEvent& e)
{
    selectionDrag = pointerX (e);
    dragging = true;
    repaint();
    copySelectionToProcessor();
}

void OutWaveformComponent::mouseUp (const juce::MouseEvent& e)
{
    mouseUpX = pointerX (e);

    const int S = soundLength();
    const int width = getWidth();
    const float sps = samplesPerGridStep();
    const bool isClick = mouseUpX == selectionDown;
    const bool hadSelection = hasSelection;

    // Each request below publishes its destination and range before the
    // flag that triggers it (the processor's jump requests store the flag
    // last); while stopped they move the position at once.
    if (isClick)
    {
        // A click removes a selection: the whole sound plays again, taken
        // up together with the jump.
        if (hadSelection)
            processor.setPlayRange (0, S);

        if (snapToGrid)
            processor.requestJumpOnGrid (sps, gridSample (mouseUpX, gridStepPx, sps, S), hadSelection);
        else
            processor.requestJumpNow (columnSample (mouseUpX, width, S), hadSelection);
    }
    else
    {
        int lo, hi;
        if (snapToGrid)
        {
            const int a = gridSample (selectionDown, gridStepPx, sps, S);
            const int b = gridSample (mouseUpX, gridStepPx, sps, S);
            lo = std::min (a, b);
            hi = std::max (a, b);
        }
        else
        {
            lo = columnSample (std::min (selectionDown, mouseUpX), width, S);
            hi = columnSample (std::max (selectionDown, mouseUpX), width, S);
        }
        processor.setPlayRange (lo, hi);

        if (snapToGrid && hadSelection)
            processor.requestJumpAt (processor.playEnd.load(), lo, true);
        else if (snapToGrid)
            processor.requestJumpOnGrid (sps, lo, true);
        else
            processor.requestJumpNow (lo, true);
    }

    hasSelection = ! isClick;
    copySelectionToProcessor();
    repaint();
    dragging = false;
}

//==============================================================================
bool OutWaveformComponent::isInterestedInFileDrag (const juce::StringArray& files)
{
    if (files.size() != 1)
        return false;
    const juce::WildcardFileFilter filter (processor.formatManager.getWildcardForAllFormats(), {},
                                           "Known Audio Formats");
    return filter.isFileSuitable (fileForDraggedPath (files[0]));
}

void OutWaveformComponent::fileDragEnter (const juce::StringArray&, int, int)
{
    // While a factorization runs a drop is refused: no colour promises it.
    if (processor.workerBusy())
        return;
    backgroundColour = kHoverColour;
    repaint();
}

void OutWaveformComponent::fileDragExit (const juce::StringArray&)
{
    backgroundColour = normalBackground();
    repaint();
}

void OutWaveformComponent::filesDropped (const juce::StringArray& files, int, int)
{
    backgroundColour = normalBackground();
    repaint();

    if (files.isEmpty())
        return;

    // The dropped file is a request until the loader has opened it: the
    // sound still loaded keeps its name (label, export names, saved state).
    // While a factorization runs the processor refuses it, and nothing is
    // started, so the running result is never renamed; the user is told.
    if (processor.requestSoundFile (files[0]))
        sendChangeMessage();
    else if (processor.workerBusy() && onDropRefused)
        onDropRefused();
}
