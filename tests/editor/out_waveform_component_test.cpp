// The waveform area: display data from a real decomposition, the grid, the
// snap rule, the four mouse cases as jump and range requests, and file drops.
#include "OutWaveformComponent.h"

#include "factorized_processor.h"
#include "mouse_events.h"
#include "snapshots.h"

#include "cell_state.h"
#include "remix.h"
#include "time_shifts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <functional>
#include <set>

using editortest::mouseEvent;
using editortest::pixel;

namespace
{
const juce::Colour kBackground = juce::Colour::fromFloatRGBA (0.06f, 0.06f, 0.06f, 1.0f);

// The display value of column c of component j as the remix hears it,
// computed the plain way.
float expectedColumn (SorvaneAudioProcessor& p, int j, int c, int samplesPerColumn)
{
    const NmfLayer& L = *p.engine->mainLayer;
    const float* left = L.componentOutL[j] + c * samplesPerColumn;
    const float g = L.gainMatrix[j][j];
    float v = g * p.engine->panLeft[j] * L.layerGain * *std::max_element (left, left + samplesPerColumn);
    if (L.factorizedChannels > 1)
    {
        const float* right = L.componentOutR[j] + c * samplesPerColumn;
        v = std::max (v, g * p.engine->panRight[j] * L.layerGain * *std::max_element (right, right + samplesPerColumn));
    }
    return v;
}

// Takes up a new result as the editor's timer does: every component on,
// then a remix.
void takeUp (editortest::FactorizedProcessor& p)
{
    p->engine->resultReady = 0;
    layer_reset_matrix (&p.layer());
    p->remixIfIdle();
}

// A waveform of the editor's size on a processor.
struct Area
{
    explicit Area (SorvaneAudioProcessor& p) : wave (p) { wave.setSize (750, 150); }
    OutWaveformComponent wave;
};

// A processor with a hand-made stereo result: 441000 samples, 8 beats.
struct HandMade
{
    HandMade (int S = 441000, int K = 2)
    {
        processor.prepareToPlay (44100.0, 512);
        testsupport::installResult (processor, S, K, 2);
        processor.playStart = 0;
        processor.playEnd = S;
        processor.pendingStart = 0;
        processor.pendingEnd = S;
    }
    SorvaneAudioProcessor processor;
};

int countPixels (const juce::Image& image, const std::function<bool (juce::Colour)>& match)
{
    int n = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            n += match (image.getPixelAt (x, y)) ? 1 : 0;
    return n;
}
} // namespace

//==============================================================================
TEST (OutWaveformComponent, DisplayDataOfARealDecomposition)
{
    const struct
    {
        int K;
        int channels;
        std::vector<juce::uint32> argb;
    } cases[] = {
        { 2, 2, { 0xff9b55e6, 0xff14b2a0 } },
        { 3, 1, { 0xffe0ac23, 0xff9b55e6, 0xff14b2a0 } },
        { 8, 2, { 0xffe0ac23, 0xffc98f63, 0xffb272a4, 0xff9b55e6, 0xff796cd4, 0xff5783c3, 0xff359ab1, 0xff14b2a0 } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "K = " << c.K << ", " << c.channels << " channel(s)");
        editortest::FactorizedProcessor p (c.K, 1.0, c.channels);
        takeUp (p);
        NmfLayer& L = p.layer();
        // One component off, and one louder than full scale, so that the
        // envelopes are normalised.
        L.stateMatrix[1][1] = cellValue (CellState::Off);
        L.gainMatrix[0][0] = 40.0f;

        Area area (*p);
        area.wave.buildDisplayData();
        auto& w = area.wave;

        ASSERT_EQ (w.colourTable.size(), c.argb.size());
        for (size_t i = 0; i < c.argb.size(); ++i)
            EXPECT_EQ (w.colourTable[i].getARGB(), c.argb[i]) << "entry " << i;

        EXPECT_EQ (w.numColumns, 750);
        EXPECT_EQ (w.numShown, c.K);
        const int S = L.numSamples;
        const int samplesPerColumn = static_cast<int> (std::round (static_cast<float> (S) / 750.0f));

        EXPECT_TRUE (w.peaks[1].empty()) << "an inactive component has no envelope";
        EXPECT_EQ (w.levels[1], 0.0f);
        EXPECT_EQ (w.colours[1].getARGB(), 0u);

        float tallest = 0.0f;
        const float overall = w.levels[0];
        ASSERT_GT (overall, 1.0f);
        for (int j = 0; j < c.K; ++j)
        {
            if (j == 1)
                continue;
            ASSERT_EQ (w.peaks[(size_t) j].size(), 750u) << "component " << j;
            EXPECT_EQ (w.colours[(size_t) j], w.colourTable[(size_t) j]);
            EXPECT_EQ (w.peaks[(size_t) j].back(), 0.0f) << "the last column is never filled";
            for (int col = 0; col < 749 && (col + 1) * samplesPerColumn < S; col += 37)
                EXPECT_FLOAT_EQ (w.peaks[(size_t) j][(size_t) col], expectedColumn (*p, j, col, samplesPerColumn) / overall)
                    << "component " << j << ", column " << col;
            for (float v : w.peaks[(size_t) j])
                tallest = std::max (tallest, v);
        }
        EXPECT_EQ (tallest, 1.0f) << "the tallest column reaches exactly the full height";

        // Louder components first; the inactive one after every audible one.
        ASSERT_EQ (w.drawOrder.size(), (size_t) c.K);
        EXPECT_EQ (w.drawOrder.front(), 0);
        for (size_t i = 1; i < w.drawOrder.size(); ++i)
            EXPECT_GE (w.levels[(size_t) w.drawOrder[i - 1]], w.levels[(size_t) w.drawOrder[i]]);

        area.wave.setBeats (8);
        area.wave.setQuantization (0.25f);
        area.wave.snapToGrid = true;
        area.wave.dropLabel.setVisible (false);
        editortest::writeSnapshot (area.wave, "waveform-k" + juce::String (c.K) + "-" + juce::String (c.channels)
                                                  + "ch-component-1-off-component-0-loud");
    }
}

// Between remixes the area keeps what it read of the signals; a time shift
// or a new result must still show the signals as they are now.
TEST (OutWaveformComponent, DisplayFollowsTimeShiftsAndNewResults)
{
    editortest::FactorizedProcessor p (3);
    takeUp (p);
    Area area (*p);
    area.wave.buildDisplayData();

    const auto expectAsFresh = [&] (const char* what) {
        SCOPED_TRACE (what);
        Area fresh (*p);
        fresh.wave.buildDisplayData();
        ASSERT_EQ (area.wave.peaks.size(), fresh.wave.peaks.size());
        for (size_t j = 0; j < fresh.wave.peaks.size(); ++j)
            EXPECT_EQ (area.wave.peaks[j], fresh.wave.peaks[j]) << "component " << j;
        EXPECT_EQ (area.wave.levels, fresh.wave.levels);
        EXPECT_EQ (area.wave.drawOrder, fresh.wave.drawOrder);
    };

    const auto before = area.wave.peaks[1];
    engine_shift_component_signal (&p.engine(), 1, 11025);
    area.wave.buildDisplayData();
    EXPECT_NE (area.wave.peaks[1], before) << "a quarter of the sound later";
    expectAsFresh ("after a time shift");

    p.layer().gainMatrix[2][2] = 0.5f;
    area.wave.buildDisplayData();
    expectAsFresh ("after a gain change");

    engine_reset_shifts (&p.engine());
    area.wave.buildDisplayData();
    EXPECT_EQ (area.wave.peaks[1], before);
    expectAsFresh ("after the shifts are reset");

    p.factorize (2);
    takeUp (p);
    area.wave.buildDisplayData();
    EXPECT_EQ (area.wave.numShown, 2);
    expectAsFresh ("after a new result");
}

// Hand-made signals: component i holds (i + 1) / 16 on the left and minus
// that on the right, so its display value is (i + 1) / 16 times its gain.
TEST (OutWaveformComponent, LevelsDrawOrderAndWhatIsNotScaled)
{
    HandMade h (441000, 4);
    NmfLayer& L = *h.processor.engine->mainLayer;
    L.gainMatrix[0][0] = 3.0f;  // 3/16
    L.gainMatrix[1][1] = 1.5f;  // 3/16: the same level as component 0
    L.gainMatrix[2][2] = 1.0f;  // 3/16 too
    std::fill (L.componentOutL[3], L.componentOutL[3] + 441000, -0.5f); // never above 0
    std::fill (L.componentOutR[3], L.componentOutR[3] + 441000, -0.25f);

    Area area (h.processor);
    area.wave.dropLabel.setVisible (false); // as after the first result
    area.wave.buildDisplayData();
    const auto& w = area.wave;
    EXPECT_FLOAT_EQ (w.levels[0], 3.0f / 16.0f);
    EXPECT_FLOAT_EQ (w.levels[3], 0.0f);
    EXPECT_EQ (w.drawOrder, (std::vector<int> { 0, 1, 2, 3 })) << "equal levels keep the component order";
    EXPECT_FLOAT_EQ (w.peaks[0][10], 3.0f / 16.0f) << "quiet envelopes are not scaled up";
    EXPECT_LT (w.peaks[3][10], 0.0f);

    const auto image = editortest::render (area.wave);
    const auto fourth = w.colours[3];
    EXPECT_EQ (countPixels (image, [&] (juce::Colour c) { return editortest::coloursMatch (c, fourth, 2); }), 0)
        << "a component that never rises above 0 draws no bars";
    // Component 2 is painted last among the equal ones and lies on top.
    EXPECT_TRUE (editortest::coloursMatch (pixel (image, 300, 75), w.colours[2])) << pixel (image, 300, 75).toString();
    // 3/16 of the half height above and below the middle line.
    EXPECT_TRUE (editortest::coloursMatch (pixel (image, 300, 75 - 12), w.colours[2]));
    EXPECT_TRUE (editortest::coloursMatch (pixel (image, 300, 75 - 16), kBackground));
}

TEST (OutWaveformComponent, BuildingWithoutAResultOrWithoutRoomKeepsItSafe)
{
    struct Case
    {
        const char* name;
        int S, width;
        bool factorized;
        int wantColumns;
    };
    for (const Case c : { Case { "no result keeps the previous display", 441000, 750, false, 0 },
                          Case { "no width: no columns", 441000, 0, true, 0 },
                          Case { "shorter than half a column per pixel", 300, 750, true, 750 },
                          Case { "one pixel wide", 441000, 1, true, 1 } })
    {
        SCOPED_TRACE (c.name);
        HandMade h (c.S, 2);
        h.processor.engine->mainLayer->isFactorized = c.factorized ? 1 : 0;
        OutWaveformComponent wave (h.processor);
        wave.setSize (c.width, 150);
        wave.buildDisplayData();
        EXPECT_EQ (wave.numColumns, c.wantColumns);
        for (const auto& column : wave.peaks)
            for (float v : column)
                EXPECT_EQ (v, 0.0f);
        if (c.width > 0)
        {
            const auto image = editortest::render (wave);
            EXPECT_TRUE (editortest::coloursMatch (pixel (image, 0, 75), kBackground));
        }
    }
}

//==============================================================================
TEST (OutWaveformComponent, BeatsAndQuantizationSetTheGrid)
{
    HandMade h;
    Area area (h.processor);
    auto& w = area.wave;
    w.setBeats (8);
    EXPECT_FLOAT_EQ (w.beatWidthPx, 93.75f);

    const struct
    {
        float q;
        int subdivisions;
        float gridStepPx;
    } cases[] = { { 0.25f, 4, 23.4375f }, { 0.5f, 2, 46.875f }, { 4.0f, 0, 375.0f }, { 2.0f, 1, 187.5f },
                  { 1.0f, 1, 93.75f },   { 1.0f / 12.0f, 12, 93.75f / 12.0f }, { 0.0f, 0, 93.75f },
                  { -0.5f, 0, -46.875f } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "q = " << c.q);
        w.setQuantization (c.q);
        EXPECT_EQ (w.subdivisions, c.subdivisions);
        EXPECT_NEAR (w.gridStepPx, c.gridStepPx, 1e-4);
    }

    // Quarter beats: solid lines at the beats, dashed lines (1 drawn, 4
    // skipped from the top) between them; nothing at x = 0.
    w.buildDisplayData();
    w.setQuantization (0.25f);
    w.snapToGrid = true;
    const auto image = editortest::writeSnapshot (w, "waveform-grid-quarter-beats");
    const auto greyAt = [&image] (int x, int y) {
        // A one-pixel line on a whole pixel is spread over two columns.
        const auto a = pixel (image, x - 1, y), b = pixel (image, x, y);
        return std::max (a.getRed(), b.getRed());
    };
    EXPECT_GE (greyAt (94, 140), 0x40) << "beat line at round(93.75)";
    EXPECT_GE (greyAt (375, 140), 0x40) << "beat line at 375";
    EXPECT_GE (greyAt (23, 0), 0x40) << "dash at round(23.4375) starts at the top";
    EXPECT_LT (greyAt (23, 2), 0x20) << "then 4 pixels skipped";
    EXPECT_GE (greyAt (23, 5), 0x40);
    EXPECT_LT (greyAt (1, 140), 0x20) << "no line at x = 0";

    w.snapToGrid = false;
    const auto plain = editortest::render (w);
    EXPECT_LT (std::max (pixel (plain, 93, 140).getRed(), pixel (plain, 94, 140).getRed()), 0x20) << "no grid without snap";
}

namespace
{
// Rhythmic component signals in place of the hand-made flat ones: component
// i hits 8 (i + 1) times over the sound and decays after each hit, from
// 0.8 / (i + 1), a little quieter on the right. The loudest reaches 0.8 of
// the half height, so the top rows hold only the grid.
void giveRhythm (SorvaneAudioProcessor& p)
{
    NmfLayer& L = *p.engine->mainLayer;
    const int S = L.numSamples;
    for (int i = 0; i < L.nmf.numComponents; ++i)
    {
        const int period = std::max (1, S / (8 * (i + 1)));
        const float height = 0.8f / static_cast<float> (i + 1);
        for (int j = 0; j < S; ++j)
        {
            const float v = height * std::exp (-2.0f * static_cast<float> (j % period) / static_cast<float> (period));
            L.componentOutL[i][j] = v;
            L.componentOutR[i][j] = 0.9f * v;
        }
    }
}

// The centres of the grey grid lines met along row y: a line on a whole
// pixel lights the two columns beside it. Wider runs are counted too, so a
// smear shows as one wide run.
struct RowLines
{
    std::vector<float> centres;
    int widestRun = 0;
};

RowLines gridLinesOnRow (const juce::Image& image, int y)
{
    const auto isGrey = [] (juce::Colour c) {
        return std::abs (c.getRed() - c.getGreen()) <= 2 && std::abs (c.getRed() - c.getBlue()) <= 2 && c.getRed() >= 0x30;
    };
    RowLines row;
    int first = -1;
    for (int x = 0; x <= image.getWidth(); ++x)
    {
        const bool grey = x < image.getWidth() && isGrey (pixel (image, x, y));
        if (grey && first < 0)
            first = x;
        if (! grey && first >= 0)
        {
            row.centres.push_back (static_cast<float> (first + x - 1) / 2.0f);
            row.widestRun = std::max (row.widestRun, x - first);
            first = -1;
        }
    }
    return row;
}
} // namespace

// However many beats and however fine the grid, what is drawn are lines a
// few pixels apart at least, spaced evenly, with the waveform under them.
TEST (OutWaveformComponent, GridStaysLinesAtEveryBeatCount)
{
    HandMade h (441000, 3);
    giveRhythm (h.processor);
    Area area (h.processor);
    auto& w = area.wave;
    w.dropLabel.setVisible (false);
    w.buildDisplayData();
    w.snapToGrid = true;

    const struct
    {
        int beats;
        float q;
        const char* name;
        int beatLines;    // solid lines drawn
        int dashedLines;  // lines within the beats drawn
        float spacing;    // between neighbouring drawn lines, in pixels
    } cases[] = {
        { 8, 0.25f, "quarter", 7, 24, 23.4375f },           // every line
        { 8, 1.0f / 12.0f, "twelfth", 7, 88, 7.8125f },     // every line
        { 64, 0.25f, "quarter", 63, 0, 11.71875f },         // quarters 2.9 px apart: beats only
        { 64, 1.0f / 12.0f, "twelfth", 63, 0, 11.71875f },  // beats only
        { 256, 0.25f, "quarter", 63, 0, 11.71875f },        // beats 2.9 px apart: bars of 4 beats
        { 256, 1.0f / 12.0f, "twelfth", 63, 0, 11.71875f }, // bars
        { 16, 0.125f, "eighth", 15, 48, 11.71875f },        // eighths 5.9 px apart: quarters
        { 32, 1.0f / 6.0f, "sixth", 31, 64, 7.8125f },      // sixths 3.9 px apart: thirds
        { 128, 0.5f, "half", 63, 0, 11.71875f },            // every 2nd beat 5.9 px apart: bars
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.beats << " beats on " << c.name << " beats");
        w.setBeats (c.beats);
        w.setQuantization (c.q);
        const auto image = editortest::writeSnapshot (w, "waveform-grid-" + juce::String (c.beats) + "-beats-"
                                                             + c.name);

        // Row 2 crosses the solid lines only; row 0 the first dash of every
        // dashed line too.
        const auto solid = gridLinesOnRow (image, 2);
        const auto all = gridLinesOnRow (image, 0);
        EXPECT_EQ ((int) solid.centres.size(), c.beatLines);
        EXPECT_EQ ((int) all.centres.size(), c.beatLines + c.dashedLines);
        EXPECT_LE (all.widestRun, 2) << "lines, not a smear";
        for (size_t i = 1; i < all.centres.size(); ++i)
        {
            const float gap = all.centres[i] - all.centres[i - 1];
            EXPECT_NEAR (gap, c.spacing, 1.0f) << "between lines at " << all.centres[i - 1] << " and " << all.centres[i];
            EXPECT_GE (gap, OutWaveformComponent::kMinGridGapPx - 1.0f);
        }
        if (! all.centres.empty())
            EXPECT_NEAR (all.centres.front() + 0.5f, c.spacing, 1.0f) << "the first line one spacing in";

        // The envelopes show between the lines: along the middle row most
        // columns keep a component's own colour.
        int envelope = 0;
        for (int x = 0; x < 749; ++x)
            for (const auto& colour : w.colours)
                if (editortest::coloursMatch (pixel (image, x, 75), colour, 2))
                {
                    ++envelope;
                    break;
                }
        EXPECT_GE (envelope, 749 * 2 / 3) << "of 749 columns";
    }
}

// The rule that thins the drawing: beats by powers of two, lines within a
// beat by a divisor of the steps per beat, nothing where nothing fits.
TEST (OutWaveformComponent, DrawnGridThinsByMusicalSteps)
{
    const struct
    {
        float beatWidth, gridStep;
        int stepsPerBeat;
        int beatStride, stepStride;
    } cases[] = {
        { 93.75f, 23.4375f, 4, 1, 1 },      // 8 beats on quarters: all
        { 11.71875f, 2.9296875f, 4, 1, 0 }, // 64 beats on quarters: halves would be 5.9 px: beats only
        { 11.71875f, 0.9765625f, 12, 1, 0 },
        { 23.4375f, 3.90625f, 6, 1, 2 },    // 32 beats on sixths: every third of a beat
        { 46.875f, 3.90625f, 12, 1, 2 },    // 16 beats on twelfths: sixths
        { 23.4375f, 1.953125f, 12, 1, 4 },  // 32 beats on twelfths: thirds, not quarters of a beat
        { 46.875f, 15.625f, 3, 1, 1 },
        { 35.0f, 11.6666667f, 3, 1, 1 },
        { 15.0f, 5.0f, 3, 1, 0 },           // a third has no divisor: beats only
        { 5.859375f, 2.9296875f, 2, 2, 0 }, // 128 beats: every 2nd beat would be 11.7 px
        { 2.9296875f, 0.7324219f, 4, 4, 0 },// 256 beats: bars
        { 0.5f, 0.125f, 4, 16, 0 },         // 1500 beats: 4 bars
        { 93.75f, 93.75f, 0, 1, 0 },        // no grid step: beats
        { 93.75f, 187.5f, 1, 1, 0 },        // steps longer than a beat: beats
        { 0.0f, 0.0f, 4, 0, 0 },            // no room: no line at all
        { std::nanf (""), 1.0f, 4, 0, 0 },
        { INFINITY, 1.0f, 4, 0, 0 },
        { 93.75f, std::nanf (""), 4, 1, 0 },
        { 93.75f, -23.4f, 4, 1, 0 },
    };
    for (const auto& c : cases)
    {
        const auto drawn = OutWaveformComponent::drawnGrid (c.beatWidth, c.gridStep, c.stepsPerBeat);
        EXPECT_EQ (drawn.beatStride, c.beatStride) << c.beatWidth << " px beats, " << c.gridStep << " px steps";
        EXPECT_EQ (drawn.stepStride, c.stepStride) << c.beatWidth << " px beats, " << c.gridStep << " px steps";
    }
}

namespace
{
juce::Image renderAt (juce::Component& c, float scale)
{
    return c.createComponentSnapshot (c.getLocalBounds(), true, scale).convertedToFormat (juce::Image::ARGB);
}
} // namespace

// The envelopes and the grid are drawn once into a picture that every paint
// reuses; each thing the picture shows draws it again when it changes, and
// what is painted is always what a new area with the same display data and
// settings paints.
TEST (OutWaveformComponent, PictureIsDrawnAgainExactlyWhenWhatItShowsChanged)
{
    editortest::FactorizedProcessor p (3);
    takeUp (p);
    Area area (*p);
    auto& w = area.wave;
    w.dropLabel.setVisible (false);
    w.buildDisplayData();
    w.setBeats (8);
    w.setQuantization (0.25f);
    w.snapToGrid = true;
    float scale = 1.0f;

    const auto asNew = [&] {
        OutWaveformComponent fresh (*p);
        fresh.setSize (w.getWidth(), w.getHeight());
        fresh.dropLabel.setVisible (false);
        fresh.numColumns = w.numColumns;
        fresh.peaks = w.peaks;
        fresh.colours = w.colours;
        fresh.drawOrder = w.drawOrder;
        fresh.setBeats (w.beats);
        fresh.setQuantization (w.quantization);
        fresh.snapToGrid = w.snapToGrid;
        fresh.hasSelection = w.hasSelection;
        fresh.selectionDown = w.selectionDown;
        fresh.selectionDrag = w.selectionDrag;
        fresh.backgroundColour = w.backgroundColour;
        return renderAt (fresh, scale);
    };

    const struct
    {
        const char* name;
        std::function<void()> change;
        bool drawsAgain;
    } cases[] = {
        { "nothing changed", [] {}, false },
        { "a repaint", [&] { w.repaint(); }, false },
        { "a selection", [&] { w.hasSelection = true; w.selectionDown = 100; w.selectionDrag = 300; }, false },
        { "a file dragged over", [&] { w.fileDragEnter ({ "/sounds/a.wav" }, 5, 5); }, false },
        { "the file dragged away", [&] { w.fileDragExit ({ "/sounds/a.wav" }); }, false },
        { "a gain", [&] { p.layer().gainMatrix[1][1] = 0.3f; w.buildDisplayData(); }, true },
        { "a component off", [&] { p.layer().stateMatrix[2][2] = cellValue (CellState::Off); w.buildDisplayData(); }, true },
        { "a time shift", [&] { engine_shift_component_signal (&p.engine(), 0, 11025); w.buildDisplayData(); }, true },
        { "a new result", [&] { p.factorize (2); takeUp (p); w.buildDisplayData(); }, true },
        { "the same beats after a remix", [&] { w.setBeats (8); }, false },
        { "beats", [&] { w.setBeats (64); w.setQuantization (0.25f); }, true },
        { "the same grid again", [&] { w.setQuantization (0.25f); }, false },
        { "grid", [&] { w.setQuantization (1.0f / 12.0f); }, true },
        { "snap off", [&] { w.snapToGrid = false; }, true },
        { "snap on", [&] { w.snapToGrid = true; }, true },
        { "a new size", [&] { w.setSize (600, 120); w.setBeats (8); w.setQuantization (1.0f / 12.0f); }, true },
        { "a screen at twice the scale", [&] { scale = 2.0f; }, true },
        { "nothing changed at that scale", [] {}, false },
    };
    renderAt (w, scale);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        c.change();
        const int before = w.pictureRedraws();
        const auto image = renderAt (w, scale);
        renderAt (w, scale); // a second paint, as the next cursor tick
        EXPECT_EQ (w.pictureRedraws() - before, c.drawsAgain ? 1 : 0);
        EXPECT_EQ (editortest::differingPixels (image, asNew()), 0) << "as a new area paints it";
    }

    // At twice the scale the picture has twice the pixels: a beat line at
    // x = 75 covers two whole screen pixels in full grey, not four blurred.
    const auto sharp = renderAt (w, 2.0f);
    editortest::writeSnapshot (sharp, "waveform-twice-the-scale");
    EXPECT_TRUE (editortest::coloursMatch (pixel (sharp, 149, 0), juce::Colour (0xff808080)));
    EXPECT_TRUE (editortest::coloursMatch (pixel (sharp, 150, 0), juce::Colour (0xff808080)));
    EXPECT_TRUE (editortest::coloursMatch (pixel (sharp, 148, 0), kBackground));
}

TEST (OutWaveformComponent, SnapTakesTheGridLineLeftOfThePointer)
{
    HandMade h;
    Area area (h.processor);
    auto& w = area.wave;
    w.setBeats (8);
    w.setQuantization (0.25f); // 23.4375 pixels

    const struct
    {
        int x, want;
    } cases[] = { { 50, 47 }, { 375, 352 }, { 0, -23 }, { -40, -23 }, { 24, 23 }, { 749, 727 } };
    for (const auto& c : cases)
        EXPECT_EQ (w.snapX (c.x), c.want) << "x = " << c.x;

    // No usable grid step: 0, never an endless loop.
    for (const float step : { 0.0f, -23.0f, std::nanf (""), INFINITY })
    {
        w.gridStepPx = step;
        EXPECT_EQ (w.snapX (300), 0) << "step " << step;
    }
}

//==============================================================================
// Press at `down`, optionally drag to `up`, release at `up`.
namespace
{
void gesture (OutWaveformComponent& w, float down, float up, bool drag)
{
    w.mouseDown (mouseEvent (w, down, 75.0f));
    if (drag)
        w.mouseDrag (mouseEvent (w, up, 75.0f, { down, 75.0f }, 1, true));
    w.mouseUp (mouseEvent (w, up, 75.0f, { down, 75.0f }, 1, drag));
}
} // namespace

// S = 441000, 8 beats, width 750: sps = 13781.25 at quarter beats.
TEST (OutWaveformComponent, MouseCasesBecomeJumpAndRangeRequests)
{
    constexpr int S = 441000;
    struct Case
    {
        const char* name;
        bool snap;
        float q;
        bool playing;
        bool hadSelection;
        int playPosition, playEnd; // before the gesture
        float down, up;
        // expected
        int position;         // stopped: the new play position
        int destination;      // playing: the jump's destination
        bool jumpNow;
        int jumpAt;           // -1: none
        int rangeStart, rangeEnd;
        bool pendingRange;
        bool selection;
    };
    const Case cases[] = {
        { "stopped click removes the selection", false, 0.25f, false, true, 1000, S, 375, 375,
          220500, 0, false, -1, 0, S, false, false },
        { "playing click jumps now", false, 0.25f, true, false, 1000, S, 375, 375,
          -1, 220500, true, -1, 0, S, false, false },
        { "playing click with a selection takes the whole sound with the jump", false, 0.25f, true, true, 1000, 50000,
          375, 375, -1, 220500, true, -1, 0, S, true, false },
        { "snapped click anywhere in 235..257 targets line 10", true, 0.25f, true, false, 5000, S, 250, 250,
          -1, 137812, false, 13781, 0, S, false, false },
        { "snapped click at the next grid boundary after the position", true, 0.25f, true, false, 30000, S, 240, 240,
          -1, 137812, false, 41343, 0, S, false, false },
        { "snapped click never waits beyond the loop end", true, 0.25f, true, true, 5000, 10000, 240, 240,
          -1, 137812, false, 10000, 0, S, true, false },
        { "snapped click stopped", true, 0.25f, false, false, 5000, S, 257, 257,
          137812, 0, false, -1, 0, S, false, false },
        { "snapped click on whole beats", true, 0.0f, false, false, 0, S, 200, 200,
          110250, 0, false, -1, 0, S, false, false },
        { "short drag within one grid step is a click", true, 0.25f, false, false, 0, S, 236, 250,
          137812, 0, false, -1, 0, S, false, false },
        { "drag right to left, stopped", false, 0.25f, false, false, 0, S, 300, 100,
          58800, 0, false, -1, 58800, 176400, false, true },
        { "drag while playing jumps now with the range", false, 0.25f, true, false, 0, S, 100, 300,
          -1, 58800, true, -1, 58800, 176400, true, true },
        { "drags past both edges are clamped", false, 0.25f, false, false, 0, S, -50, 900,
          0, 0, false, -1, 0, S, false, true },
        { "snapped drags past both edges", true, 0.25f, false, false, 0, S, 900, -50,
          0, 0, false, -1, 0, S, false, true },
        { "snapped selection while playing: at the next line", true, 0.25f, true, false, 5000, S, 50, 120,
          -1, 27562, false, 13781, 27562, 68906, true, true },
        { "snapped selection over a selection: at the playing range's end", true, 0.25f, true, true, 5000, 200000,
          50, 120, -1, 27562, false, 200000, 27562, 68906, true, true },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE (c.name);
        HandMade h (S, 2);
        SorvaneAudioProcessor& p = h.processor;
        p.playPosition = c.playPosition;
        p.playEnd = c.playEnd;
        p.pendingEnd = c.playEnd;
        p.hasSelection = c.hadSelection;
        Area area (p);
        auto& w = area.wave;
        w.setBeats (8);
        w.setQuantization (c.q);
        w.snapToGrid = c.snap;
        if (c.playing)
            testsupport::markPlaying (p);

        gesture (w, c.down, c.up, c.down != c.up);

        if (c.playing)
        {
            const JumpRequest r = p.lastJumpRequest();
            EXPECT_EQ (r.destination, c.destination);
            EXPECT_EQ (r.when == JumpRequest::When::now, c.jumpNow);
            EXPECT_EQ (r.when == JumpRequest::When::atSample ? r.at : -1, c.jumpAt);
            EXPECT_EQ (r.withRange, c.pendingRange);
            EXPECT_EQ (p.playPosition.load(), c.playPosition) << "the audio thread moves it";
            if (c.pendingRange)
            {
                EXPECT_EQ (p.pendingStart.load(), c.rangeStart);
                EXPECT_EQ (p.pendingEnd.load(), c.rangeEnd);
                EXPECT_EQ (p.playEnd.load(), c.playEnd) << "the new range waits for the jump";
            }
        }
        else
        {
            EXPECT_EQ (p.playPosition.load(), c.position);
            EXPECT_EQ (p.lastJumpRequest().serial, 0u) << "nothing for the audio thread";
            EXPECT_EQ (p.playStart.load(), c.rangeStart);
            EXPECT_EQ (p.playEnd.load(), c.rangeEnd);
        }
        EXPECT_EQ (w.hasSelection, c.selection);
        EXPECT_EQ (p.hasSelection.load(), c.selection);
        EXPECT_EQ (p.selectionDown.load(), w.selectionDown);
        EXPECT_EQ (p.selectionDrag.load(), w.selectionDrag);
        EXPECT_FALSE (w.dragging);
    }
}

// Only the drawing thins: a press between two drawn lines still snaps to
// the grid line left of it, and the selection's samples are on that line.
TEST (OutWaveformComponent, SnappingAndSelectionsKeepTheWholeGrid)
{
    HandMade h;
    SorvaneAudioProcessor& p = h.processor;
    Area area (p);
    auto& w = area.wave;
    w.setBeats (64); // beats 11.72 px apart, quarters 2.93 px: only beats drawn
    w.setQuantization (0.25f);
    w.snapToGrid = true;
    ASSERT_EQ (OutWaveformComponent::drawnGrid (w.beatWidthPx, w.gridStepPx, w.subdivisions).stepStride, 0);

    // Lines at 0, 2.93, 5.86, 8.79, 11.72 ...: 10 snaps to the third quarter
    // (8.79), 40 to the thirteenth (38.09), neither of them drawn.
    EXPECT_EQ (w.snapX (10), 9);
    EXPECT_EQ (w.snapX (40), 38);
    gesture (w, 10.0f, 40.0f, true);
    const float sps = 441000.0f / 64.0f / 4.0f; // 1722.66 samples per quarter beat
    EXPECT_EQ (p.playStart.load(), static_cast<int> (3.0f * sps));
    EXPECT_EQ (p.playEnd.load(), static_cast<int> (13.0f * sps));
    EXPECT_NE (p.playStart.load() % static_cast<int> (4.0f * sps), 0) << "not on a beat";

    // At 256 beats only the 63 bar lines are drawn, but the pointer snaps
    // to the quarter beats, less than a pixel apart: hundreds of places.
    w.setBeats (256);
    w.setQuantization (0.25f);
    std::set<int> snapped;
    for (int x = 1; x < 750; ++x)
        snapped.insert (w.snapX (x));
    EXPECT_GT (snapped.size(), 500u);
}

// No sound (S = 0), no width or no grid step: every target and range is 0,
// never a division by zero or a loop without end.
TEST (OutWaveformComponent, WithoutSoundWidthOrGridEveryTargetIsZero)
{
    struct Case
    {
        const char* name;
        int S, width;
        bool snap;
        float q;
        int beats;
    };
    for (const Case c : { Case { "no sound, snapping", 0, 750, true, 0.25f, 8 },
                          Case { "no sound, free", 0, 750, false, 0.25f, 8 },
                          Case { "no width, free", 441000, 0, false, 0.25f, 8 },
                          Case { "no width, snapping", 441000, 0, true, 0.25f, 8 },
                          Case { "no beats, snapping", 441000, 750, true, 0.25f, 0 },
                          Case { "negative grid, snapping", 441000, 750, true, -0.25f, 8 } })
    {
        SCOPED_TRACE (c.name);
        HandMade h (std::max (c.S, 1), 2);
        SorvaneAudioProcessor& p = h.processor;
        p.engine->mainLayer->numSamples = c.S;
        p.playPosition = 0;
        OutWaveformComponent w (p);
        w.setSize (c.width, 150);
        w.setBeats (c.beats);
        w.setQuantization (c.q);
        w.snapToGrid = c.snap;
        w.buildDisplayData();

        for (const bool playing : { false, true })
        {
            if (playing)
                testsupport::markPlaying (p);
            gesture (w, 300.0f, 300.0f, false);
            gesture (w, 100.0f, 400.0f, true);
            EXPECT_EQ (p.playPosition.load(), 0);
            EXPECT_EQ (p.playStart.load(), 0);
            EXPECT_LE (p.pendingEnd.load(), c.S == 0 ? 0 : c.S);
            if (playing)
                EXPECT_EQ (p.lastJumpRequest().destination, 0);
        }
        p.isPlaying = false;
        p.engine->isPlaying = 0;
    }
}

// While a new result is on its way the area still draws the sound being
// replaced: a gesture on it does nothing, and one begun before leaves the
// selection as it was before its press.
TEST (OutWaveformComponent, GesturesDoNothingWhileANewResultIsOnItsWay)
{
    struct Case
    {
        const char* name;
        std::function<void (SorvaneAudioProcessor&)> begin;
    };
    const Case cases[] = {
        { "a factorization runs", [] (SorvaneAudioProcessor& p) { p.factorizing = true; } },
        { "a result waits to be taken up", [] (SorvaneAudioProcessor& p) { p.engine->resultReady = 1; } },
        { "a restore is under way", [] (SorvaneAudioProcessor& p) { p.loadingState = true; } },
        { "the result is withdrawn", [] (SorvaneAudioProcessor& p) { p.engine->mainLayer->isFactorized = 0; } },
    };
    constexpr int S = 441000;
    for (const Case& c : cases)
        for (const bool playing : { false, true })
        {
            SCOPED_TRACE (testing::Message() << c.name << (playing ? ", playing" : ", stopped"));
            HandMade h (S, 2);
            SorvaneAudioProcessor& p = h.processor;
            p.setPlayRange (58800, 176400);
            p.playPosition = 60000;
            p.hasSelection = true;
            p.selectionDown = 100;
            p.selectionDrag = 300;
            Area area (p);
            auto& w = area.wave;
            w.setBeats (8);
            w.setQuantization (0.25f);
            if (playing)
                testsupport::markPlaying (p);
            c.begin (p);

            gesture (w, 400.0f, 600.0f, true);
            gesture (w, 50.0f, 50.0f, false);
            EXPECT_EQ (p.lastJumpRequest().serial, 0u);
            EXPECT_EQ (p.playPosition.load(), 60000);
            EXPECT_EQ (p.playStart.load(), 58800);
            EXPECT_EQ (p.playEnd.load(), 176400);
            EXPECT_TRUE (w.hasSelection);
            EXPECT_EQ (w.selectionDown, 100);
            EXPECT_EQ (w.selectionDrag, 300);
            EXPECT_FALSE (w.dragging);
            EXPECT_TRUE (p.hasSelection.load());
            EXPECT_EQ (p.selectionDown.load(), 100);
            EXPECT_EQ (p.selectionDrag.load(), 300);
            p.isPlaying = false;
            p.engine->isPlaying = 0;
        }

    // Begun while the result was shown, released once a new one is on its
    // way. During a restore the processor keeps the selection it restored.
    for (const bool restore : { false, true })
    {
        SCOPED_TRACE (restore ? "released during a restore" : "released during a factorization");
        HandMade h (S, 2);
        SorvaneAudioProcessor& p = h.processor;
        p.hasSelection = true;
        p.selectionDown = 100;
        p.selectionDrag = 300;
        Area area (p);
        auto& w = area.wave;
        w.mouseDown (mouseEvent (w, 400.0f, 75.0f));
        w.mouseDrag (mouseEvent (w, 600.0f, 75.0f, { 400.0f, 75.0f }, 1, true));
        ASSERT_TRUE (w.dragging);
        if (restore)
        {
            p.loadingState = true;
            p.selectionDown = 7;
            p.selectionDrag = 77;
        }
        else
        {
            p.factorizing = true;
        }
        w.mouseUp (mouseEvent (w, 600.0f, 75.0f, { 400.0f, 75.0f }, 1, true));
        EXPECT_FALSE (w.dragging);
        EXPECT_TRUE (w.hasSelection);
        EXPECT_EQ (w.selectionDown, 100);
        EXPECT_EQ (w.selectionDrag, 300);
        EXPECT_EQ (p.selectionDown.load(), restore ? 7 : 100);
        EXPECT_EQ (p.selectionDrag.load(), restore ? 77 : 300);
        EXPECT_EQ (p.playEnd.load(), S);
    }
}

TEST (OutWaveformComponent, PressAndDragMirrorTheSelectionAndDrawTheRubberBand)
{
    HandMade h;
    SorvaneAudioProcessor& p = h.processor;
    p.selectionDrag = 444; // an older selection's end
    Area area (p);
    auto& w = area.wave;
    w.buildDisplayData();
    EXPECT_EQ (w.selectionDrag, 444) << "the constructor takes the processor's selection";

    w.mouseDown (mouseEvent (w, 300.0f, 75.0f));
    EXPECT_EQ (p.selectionDown.load(), 300);
    EXPECT_EQ (p.selectionDrag.load(), 444) << "kept until the first drag";
    EXPECT_FALSE (w.dragging);

    w.mouseDrag (mouseEvent (w, 100.0f, 75.0f, { 300.0f, 75.0f }, 1, true));
    EXPECT_TRUE (w.dragging);
    EXPECT_EQ (p.selectionDrag.load(), 100);
    const auto during = editortest::writeSnapshot (w, "waveform-dragging-selection");
    w.mouseUp (mouseEvent (w, 100.0f, 75.0f, { 300.0f, 75.0f }, 1, true));
    const auto after = editortest::writeSnapshot (w, "waveform-selection");

    // The band (amber at alpha 0x33 over the background) spans 100 .. 300
    // above the envelopes' reach.
    const auto band = kBackground.overlaidWith (juce::Colour (0xffe09939).withAlpha ((juce::uint8) 0x33));
    for (const auto* image : { &during, &after })
    {
        EXPECT_TRUE (editortest::coloursMatch (pixel (*image, 100, 2), band));
        EXPECT_TRUE (editortest::coloursMatch (pixel (*image, 299, 2), band));
        EXPECT_TRUE (editortest::coloursMatch (pixel (*image, 99, 2), kBackground));
        EXPECT_TRUE (editortest::coloursMatch (pixel (*image, 300, 2), kBackground));
        // The envelopes lie over the band in their own full colours.
        EXPECT_TRUE (editortest::coloursMatch (pixel (*image, 200, 75), w.colours[(size_t) w.drawOrder.back()]))
            << pixel (*image, 200, 75).toString();
    }

    // Ends from a damaged state, anywhere in the int range: the band
    // covers what of it lies in the area.
    for (const auto& ends : { std::pair<int, int> { INT_MIN, INT_MAX }, { INT_MAX, 200 }, { -5, INT_MIN } })
    {
        w.selectionDown = ends.first;
        w.selectionDrag = ends.second;
        const auto image = editortest::render (w);
        const bool covers0 = std::min (ends.first, ends.second) <= 0 && std::max (ends.first, ends.second) > 0;
        EXPECT_TRUE (editortest::coloursMatch (pixel (image, 0, 2), covers0 ? band : kBackground)) << ends.first;
        const bool covers749 = std::max (ends.first, ends.second) > 749;
        EXPECT_TRUE (editortest::coloursMatch (pixel (image, 749, 2), covers749 ? band : kBackground)) << ends.first;
    }

    // A click drops it.
    w.mouseDown (mouseEvent (w, 500.0f, 75.0f));
    w.mouseUp (mouseEvent (w, 500.0f, 75.0f));
    EXPECT_TRUE (editortest::coloursMatch (pixel (editortest::render (w), 200, 2), kBackground));
}

//==============================================================================
namespace
{
struct ChangeCounter : juce::ChangeListener
{
    int count = 0;
    void changeListenerCallback (juce::ChangeBroadcaster*) override { ++count; }
};
} // namespace

TEST (OutWaveformComponent, OnlyOneSoundFileOfAKnownFormatIsAccepted)
{
    HandMade h;
    Area area (h.processor);
    const struct
    {
        juce::StringArray files;
        bool interested;
    } cases[] = {
        { { "/sounds/loop.wav" }, true },
        { { "/sounds/LOOP.WAV" }, true },
        { { "/sounds/take.Aiff" }, true },
        { { "/sounds/take.aif" }, true },
        { { "/sounds/pad.flac" }, true },
        { { "/sounds/pad.ogg" }, true },
        { { "relative/pad.ogg" }, true },
        { { "/sounds/notes.txt" }, false },
        { { "/sounds/loop.wav.txt" }, false },
        { { "/sounds/wav" }, false },
        { { "/sounds/a.wav", "/sounds/b.wav" }, false },
        { {}, false },
    };
    for (const auto& c : cases)
        EXPECT_EQ (area.wave.isInterestedInFileDrag (c.files), c.interested) << c.files.joinIntoString (", ");
}

TEST (OutWaveformComponent, DragOverColoursTheAreaAndADropRequestsTheSound)
{
    editortest::FactorizedProcessor p (2);
    takeUp (p);
    Area area (*p);
    auto& w = area.wave;
    w.buildDisplayData();
    ChangeCounter counter;
    w.addChangeListener (&counter);
    const juce::String loaded = p->mainSoundPath;
    const juce::File dropped = p.folder.file ("dropped.wav");
    testsupport::writeWav (dropped, testsupport::makeMusic (1, 22050, 44100.0), 44100.0, 16);

    const juce::StringArray files { dropped.getFullPathName() };
    w.fileDragEnter (files, 10, 10);
    EXPECT_EQ (w.backgroundColour, juce::Colour (0xff5d89a7));
    EXPECT_TRUE (editortest::coloursMatch (pixel (editortest::writeSnapshot (w, "waveform-drag-over"), 2, 2),
                                           juce::Colour (0xff5d89a7)));
    w.fileDragExit (files);
    EXPECT_EQ (w.backgroundColour, kBackground);

    w.fileDragEnter (files, 10, 10);
    w.filesDropped (files, 10, 10);
    EXPECT_EQ (w.backgroundColour, kBackground);
    EXPECT_TRUE (editortest::coloursMatch (pixel (editortest::render (w), 2, 2), kBackground));
    EXPECT_TRUE (testsupport::pumpUntil ([&] { return counter.count > 0; }, 5000));
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    EXPECT_EQ (counter.count, 1) << "one change message per dropped file";
    // A request, not yet the sound: the loaded sound keeps its name.
    EXPECT_EQ (p->mainSoundPath, loaded);
    EXPECT_EQ (p->soundPathToFactorize(), dropped.getFullPathName());
    w.removeChangeListener (&counter);
}

// A drop while a factorization runs neither renames the running result nor
// asks the editor for a factorization: no hover colour promises it, and the
// refusal is handed on to be told.
TEST (OutWaveformComponent, ADropWhileFactorizingIsRefused)
{
    editortest::FactorizedProcessor p (2);
    Area area (*p);
    ChangeCounter counter;
    area.wave.addChangeListener (&counter);
    int refusals = 0;
    area.wave.onDropRefused = [&refusals] { ++refusals; };
    const juce::String loaded = p->mainSoundPath;

    p->startFactorization (p->soundPathToFactorize(), 3);
    ASSERT_TRUE (p->factorizing.load());
    const juce::StringArray files { p.folder.file ("other.wav").getFullPathName() };
    area.wave.filesDropped (files, 5, 5);
    EXPECT_EQ (refusals, 1);
    ASSERT_TRUE (testsupport::waitForWorker (*p));
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);

    EXPECT_EQ (counter.count, 0);
    EXPECT_EQ (p->mainSoundPath, loaded);
    EXPECT_EQ (p->soundPathToFactorize(), loaded);
    EXPECT_EQ (p.layer().nmf.numComponents, 3);
    area.wave.removeChangeListener (&counter);

    // A drag over the area while the worker is busy (its flag held up by
    // hand) leaves the background as it is; once idle, it shows the colour.
    p->factorizing.store (true);
    area.wave.fileDragEnter (files, 5, 5);
    EXPECT_EQ (area.wave.backgroundColour, kBackground);
    EXPECT_TRUE (editortest::coloursMatch (pixel (editortest::render (area.wave), 2, 2), kBackground));
    p->factorizing.store (false);
    area.wave.fileDragEnter (files, 5, 5);
    EXPECT_EQ (area.wave.backgroundColour, juce::Colour (0xff5d89a7));
}

TEST (OutWaveformComponent, DropLabelSitsInTheMiddleAndLetsPressesThrough)
{
    HandMade h;
    Area area (h.processor);
    area.wave.setVisible (true);
    EXPECT_EQ (area.wave.dropLabel.getText(), "drop sample here");
    EXPECT_EQ (area.wave.dropLabel.getBounds(), juce::Rectangle<int> (325, 66, 100, 17));
    EXPECT_TRUE (area.wave.dropLabel.isVisible());
    EXPECT_EQ (area.wave.dropLabel.findColour (juce::Label::textColourId), juce::Colour (0xff14b2a0));
    EXPECT_EQ (area.wave.getComponentAt (375, 75), &area.wave);
    editortest::writeSnapshot (area.wave, "waveform-empty-drop-label");
}
