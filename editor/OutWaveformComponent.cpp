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
    ++displayVersion;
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
    ++displayVersion; // the picture of the old envelopes is not shown again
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

    if (dragging || hasSelection)
    {
        // Positions restored from a damaged state can lie anywhere in the
        // int range: the band is taken within a pixel of the area, where its
        // width cannot overflow.
        const auto inReach = [this] (int x) { return std::clamp (x, -1, getWidth() + 1); };
        const int left = inReach (std::min (selectionDown, selectionDrag));
        const int right = inReach (std::max (selectionDown, selectionDrag));
        g.setColour (kSelectionColour);
        g.fillRect (left, 0, right - left, getHeight());
    }

    // The envelopes and the grid over the selection, from the picture; drawn
    // at the screen's own pixel scale, so a scaled window stays sharp.
    const float scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    const PictureKey key { getWidth(), getHeight(), scale, displayVersion, snapToGrid, beats, beatWidthPx,
                           gridStepPx, subdivisions, dashLengths[0], dashLengths[1] };
    const int pictureWidth = juce::roundToInt (static_cast<float> (getWidth()) * scale);
    const int pictureHeight = juce::roundToInt (static_cast<float> (getHeight()) * scale);
    if (pictureWidth <= 0 || pictureHeight <= 0)
        return;
    if (! (key == pictureKey) || picture.isNull())
    {
        if (picture.getWidth() == pictureWidth && picture.getHeight() == pictureHeight)
            picture.clear (picture.getBounds());
        else
            picture = juce::Image (juce::Image::ARGB, pictureWidth, pictureHeight, true);
        juce::Graphics pg (picture);
        pg.addTransform (juce::AffineTransform::scale (scale));
        drawPicture (pg);
        pictureKey = key;
        ++redraws;
    }

    g.setOpacity (1.0f);
    if (scale == 1.0f)
        g.drawImageAt (picture, 0, 0);
    else
        g.drawImageTransformed (picture, juce::AffineTransform::scale (1.0f / scale));
}

bool OutWaveformComponent::PictureKey::operator== (const PictureKey& o) const
{
    // NaN equals NaN here, so that a NaN step does not draw the picture at
    // every paint.
    const auto same = [] (float a, float b) { return a == b || (std::isnan (a) && std::isnan (b)); };
    return width == o.width && height == o.height && same (scale, o.scale) && displayVersion == o.displayVersion
           && grid == o.grid && beats == o.beats && same (beatWidthPx, o.beatWidthPx) && same (gridStepPx, o.gridStepPx)
           && subdivisions == o.subdivisions && same (dash, o.dash) && same (gap, o.gap);
}

void OutWaveformComponent::drawPicture (juce::Graphics& g) const
{
    drawEnvelopes (g);
    if (snapToGrid)
        drawGrid (g);
}

void OutWaveformComponent::drawEnvelopes (juce::Graphics& g) const
{
    const int height = getHeight();
    const int mid = height / 2;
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
}

OutWaveformComponent::DrawnGrid OutWaveformComponent::drawnGrid (float beatWidth, float gridStep, int stepsPerBeat)
{
    DrawnGrid drawn;
    if (! (beatWidth > 0.0f) || ! std::isfinite (beatWidth))
        return { 0, 0 };

    // Beat lines by powers of two: 2 beats, a bar of 4, 2 bars ...
    int64_t beatStride = 1;
    while (static_cast<float> (beatStride) * beatWidth < kMinGridGapPx && beatStride < (int64_t { 1 } << 30))
        beatStride *= 2;
    drawn.beatStride = static_cast<int> (beatStride);

    // Lines within a beat only while every beat line is drawn, by the
    // smallest divisor of the steps per beat that leaves the room, so each
    // beat shows the same pattern.
    drawn.stepStride = 0;
    if (beatStride == 1)
        for (int n = 1; n < stepsPerBeat; ++n)
            if (stepsPerBeat % n == 0 && static_cast<float> (n) * gridStep >= kMinGridGapPx)
            {
                drawn.stepStride = n;
                break;
            }
    return drawn;
}

void OutWaveformComponent::drawGrid (juce::Graphics& g) const
{
    // Every line is a one-pixel strip centred on its whole-pixel x, as a
    // line of thickness 1 draws it, and the dashes are the drawn parts of
    // the dash pattern from the top; all of them are filled as one path.
    const float h = static_cast<float> (getHeight());
    const float right = static_cast<float> (getWidth()) + 1.0f;
    const DrawnGrid drawn = drawnGrid (beatWidthPx, gridStepPx, subdivisions);
    if (drawn.beatStride == 0)
        return;

    const float dash = dashLengths[0];
    const float gap = dashLengths[1];
    // A pattern shorter than a pixel draws as a solid line, and is drawn so.
    const bool dashed = dash > 0.0f && gap >= 0.0f && dash + gap >= 1.0f && std::isfinite (dash + gap);
    juce::Path lines;
    const auto addLine = [&lines] (float lineX, float from, float to) {
        lines.addRectangle (lineX - 0.5f, from, 1.0f, to - from);
    };
    const auto addDashedLine = [&] (float lineX) {
        if (! dashed)
            return addLine (lineX, 0.0f, h);
        for (float y = 0.0f; y < h; y += dash + gap)
            addLine (lineX, y, std::min (y + dash, h));
    };

    // Positions as the whole grid has them: beat b at the sum of b beat
    // widths, line s of a beat at s grid steps after it.
    float x = 0.0f;
    for (int b = 0; b < beats && x < right; ++b)
    {
        if (b % drawn.beatStride == 0)
        {
            if (b > 0)
                addLine (std::round (x), 0.0f, h);
            if (drawn.stepStride > 0)
                for (int s = drawn.stepStride; s < subdivisions; s += drawn.stepStride)
                    addDashedLine (std::round (x + static_cast<float> (s) * gridStepPx));
        }
        x += beatWidthPx;
    }

    g.setColour (kGridColour);
    g.fillPath (lines);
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

bool OutWaveformComponent::showsTheSoundThatPlays() const
{
    const NmfEngine& engine = *processor.engine;
    const NmfLayer* layer = engine.mainLayer;
    return layer != nullptr && layer->isFactorized.load() != 0 && ! processor.factorizing.load()
           && engine.resultReady.load() == 0 && ! processor.loadingState.load();
}

void OutWaveformComponent::mouseDown (const juce::MouseEvent& e)
{
    // While a new result is on its way (a load, a factorization, a restore,
    // or a result the editor has not taken up yet) the area still draws the
    // sound that is being replaced: a range or position picked on it would
    // land on the new sound unseen, since the new result clears what is
    // drawn. Such a gesture does nothing.
    gestureRefused = ! showsTheSoundThatPlays();
    if (gestureRefused)
        return;
    selectionBeforeGesture = { selectionDown, selectionDrag };
    selectionDown = pointerX (e);
    dragging = false;
    copySelectionToProcessor();
}

void OutWaveformComponent::mouseDrag (const juce::MouseEvent& e)
{
    if (gestureRefused)
        return;
    selectionDrag = pointerX (e);
    dragging = true;
    repaint();
    copySelectionToProcessor();
}

void OutWaveformComponent::mouseUp (const juce::MouseEvent& e)
{
    if (gestureRefused || ! showsTheSoundThatPlays())
    {
        // A gesture begun before the new result was on its way leaves the
        // selection as it was before the press. During a restore the
        // processor holds the restored selection, which stays.
        if (! gestureRefused)
        {
            selectionDown = selectionBeforeGesture.x;
            selectionDrag = selectionBeforeGesture.y;
            if (! processor.loadingState.load())
                copySelectionToProcessor();
        }
        gestureRefused = false;
        dragging = false;
        repaint();
        return;
    }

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
