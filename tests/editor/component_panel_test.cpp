// The column of strips: geometry and colours for every K, what a rebuild
// replays into the model, and the return to the state after a new
// factorization.
#include "strips_fixture.h"

#include "ComponentColours.h"
#include "support/snapshots.h"

using namespace stripstest;

namespace
{
struct FactorizedColumn
{
    explicit FactorizedColumn (int K) : f (K), column (*f) {}
    editortest::FactorizedProcessor f;
    Column column;
};
} // namespace

TEST (ComponentPanel, StripsAndTheirColoursFollowKFromTwoToEight)
{
    // One decomposition serves every K: the strips only need the tables.
    editortest::FactorizedProcessor f (8);
    Column column (*f);
    const auto gradient = ComponentColours::makeGradient();

    struct Case
    {
        int K, stripHeight, onOffHeight;
    };
    for (const Case c : { Case { 2, 102, 99 }, Case { 3, 67, 64 }, Case { 4, 49, 47 }, Case { 5, 39, 36 },
                          Case { 6, 32, 29 }, Case { 7, 27, 24 }, Case { 8, 23, 21 } })
    {
        SCOPED_TRACE (c.K);
        column.panel.setNumComponents (c.K, true);
        ASSERT_EQ (column.panel.numStrips, c.K);
        ASSERT_EQ ((int) column.panel.strips.size(), c.K);
        EXPECT_EQ (column.panel.getNumChildComponents(), c.K); // the old strips are gone

        const auto colours = ComponentColours::table (gradient, c.K);
        const int h = 210 / c.K;
        const auto image = editortest::render (column.panel);
        for (int i = 0; i < c.K; ++i)
        {
            auto& strip = column.strip (i);
            EXPECT_EQ (strip.getBounds(), juce::Rectangle<int> (5, 5 + i * h, 175, c.stripHeight));
            EXPECT_EQ (strip.colour, colours[(size_t) i]);
            EXPECT_EQ (column.panel.stripColours[(size_t) i], colours[(size_t) i]);
            EXPECT_EQ (strip.onOffButton.getBounds(), juce::Rectangle<int> (1, 1, 20, c.onOffHeight));
            EXPECT_EQ (strip.gainBox.getBounds(), juce::Rectangle<int> (120, 1, 50, 15));

            // What the strip shows: the on/off button filled with the strip
            // colour, the solo button black, the gain bar in the strip
            // colour up to half the box (gain 100 of 200), black beyond.
            const int x = strip.getX(), y = strip.getY();
            struct Probe
            {
                const char* what;
                int px, py;
                juce::Colour colour;
            };
            for (const Probe p : { Probe { "on/off", x + 11, y + 2, strip.colour }, Probe { "solo", x + 26, y + 2, juce::Colour (0xff000000) },
                                   Probe { "gain bar", x + 122, y + 3, strip.colour },
                                   Probe { "gain box beyond the bar", x + 167, y + 3, juce::Colour (0xff000000) } })
                EXPECT_TRUE (editortest::coloursMatch (editortest::pixel (image, p.px, p.py), p.colour))
                    << p.what << " of strip " << i << ": " << editortest::pixel (image, p.px, p.py).toDisplayString (true);
        }
    }

    // The two ends of the gradient table: K = 2 has no orange entry, K = 8
    // starts orange, has purple fourth and ends teal.
    column.panel.setNumComponents (2, true);
    EXPECT_EQ (column.strip (0).colour, juce::Colour (0xff9b55e6));
    EXPECT_EQ (column.strip (1).colour, juce::Colour (0xff14b2a0));
    column.panel.setNumComponents (8, true);
    EXPECT_EQ (column.strip (0).colour, juce::Colour (0xffe0ac23));
    EXPECT_EQ (column.strip (3).colour, juce::Colour (0xff9b55e6));
    EXPECT_EQ (column.strip (7).colour, juce::Colour (0xff14b2a0));

    // A count beyond the parameters' eight is held at eight; none builds
    // nothing.
    column.panel.setNumComponents (12, true);
    EXPECT_EQ (column.panel.numStrips, 8);
    column.panel.setNumComponents (0, true);
    EXPECT_TRUE (column.panel.strips.empty());
}

// A rebuild from a result that exists replays the parameters into the
// model; the rebuild after a new factorization (updating) only moves the
// buttons. The gain reaches the model either way.
TEST (ComponentPanel, RebuildReplaysParametersOnlyWhenNotUpdating)
{
    for (const bool updating : { false, true })
    {
        SCOPED_TRACE (updating ? "updating" : "replaying");
        FactorizedColumn fc (4);
        auto& p = *fc.f;
        NmfLayer& layer = fc.f.layer();
        takeUpNewResult (fc.column.panel, p);
        // The parameters change while no strips listen (a closed window).
        fc.column.panel.setNumComponents (0, true);

        setParameter (p, "onOff4", 0.0f);
        setParameter (p, "lock2", 1.0f);
        setParameter (p, "gain3", 150.0f);
        layer.stateMatrix[3][3] = cellValue (CellState::On);
        layer.stateMatrix[1][1] = cellValue (CellState::On);
        p.mixChanged.store (false);

        fc.column.panel.setNumComponents (4, updating);

        EXPECT_FALSE (fc.column.strip (3).onOffButton.getToggleState());
        EXPECT_TRUE (fc.column.strip (1).lockButton.getToggleState());
        EXPECT_EQ (fc.column.strip (2).gainBox.getText(), "150");
        EXPECT_EQ (layer.componentGains[2], 1.5f);
        if (updating)
        {
            EXPECT_EQ (layer.stateMatrix[3][3], cellValue (CellState::On));
            EXPECT_EQ (layer.stateMatrix[1][1], cellValue (CellState::On));
            EXPECT_FALSE (fc.column.strip (1).locked);
        }
        else
        {
            EXPECT_EQ (layer.stateMatrix[3][3], cellValue (CellState::Off));
            EXPECT_EQ (layer.stateMatrix[1][1], cellValue (CellState::LockedOn));
            EXPECT_TRUE (fc.column.strip (1).locked);
            EXPECT_FALSE (fc.column.strip (1).gainBox.isEnabled());
        }
        // The gain of 1.5 is remixed either way.
        EXPECT_TRUE (p.mixChanged.load());
        EXPECT_LT (mixErrorFor (*p.engine, updating ? std::set<int> { 0, 1, 2, 3 } : std::set<int> { 0, 1, 2 }), 1.0e-6f);
    }
}

// The reset button toggles with every click, so "resetN" is often left on.
// Rebuilding the strips (a reopened window, the end of a restore) must not
// replay it: that would throw the component back to 0 and wipe its shifts.
TEST (ComponentPanel, RebuildKeepsTheShiftsWhateverTheResetParameterHolds)
{
    FactorizedColumn fc (3);
    auto& p = *fc.f;
    takeUpNewResult (fc.column.panel, p);
    p.engine->quantization.store (0.0f);

    click (fc.column.strip (1).resetButton); // "reset2" is now on
    ASSERT_EQ (parameterValue (p, "reset2"), 1.0f);
    p.shiftComponent (1, 3);
    p.shiftComponent (1, 0);
    const int32_t shifted = p.engine->shiftSamples[1];
    ASSERT_NE (shifted, 0);

    for (const bool updating : { false, true })
    {
        fc.column.panel.setNumComponents (3, updating);
        EXPECT_EQ (p.engine->shiftSamples[1], shifted) << (updating ? "updating" : "replaying");
        EXPECT_TRUE (fc.column.strip (1).resetButton.getToggleState());
    }

    // The rebuilt button still resets when it is clicked.
    click (fc.column.strip (1).resetButton);
    EXPECT_EQ (p.engine->shiftSamples[1], 0);
}

// After a new factorization: solo off and the diagonal back from the
// backup, every lock off, no shift, gain 100 everywhere (also where the
// gain parameter said 150 before), every control enabled.
TEST (ComponentPanel, ResetStripsReturnsToTheStateAfterAFactorization)
{
    FactorizedColumn fc (4);
    auto& p = *fc.f;
    NmfLayer& layer = fc.f.layer();
    auto& column = fc.column;
    takeUpNewResult (column.panel, p);
    p.engine->quantization.store (0.0f);

    click (column.strip (0).lockButton);
    click (column.strip (2).soloButton);
    soloStep (column.panel, p);
    column.strip (1).gainBox.value = 40;
    column.strip (1).gainBox.refresh (juce::sendNotificationSync);
    setParameter (p, "gain3", 150.0f);
    p.shiftComponent (3, 2);
    p.shiftComponent (3, 0);
    ASSERT_TRUE (p.soloMode.load());
    ASSERT_NE (p.engine->shiftSamples[3], 0);

    // The strips are rebuilt for the new result, then reset, then the
    // editor turns every diagonal Off on.
    column.panel.setNumComponents (4, true);
    EXPECT_EQ (layer.componentGains[2], 1.5f); // the rebuild applies the parameter first
    column.panel.resetStrips();
    layer_reset_matrix (&layer);
    p.remixIfIdle();

    EXPECT_FALSE (p.soloMode.load());
    EXPECT_EQ (diagonal (layer), (std::vector<int32_t> { 1, 1, 1, 1 }));
    for (int i = 0; i < 4; ++i)
    {
        SCOPED_TRACE (i);
        auto& s = column.strip (i);
        EXPECT_EQ (p.engine->shiftSamples[i], 0);
        EXPECT_EQ (layer.componentGains[i], 1.0f);
        EXPECT_EQ (parameterValue (p, "gain" + juce::String (i + 1)), 100.0f);
        EXPECT_EQ (s.gainBox.getText(), "100");
        EXPECT_FALSE (s.locked);
        EXPECT_FALSE (s.justSoloed);
        EXPECT_TRUE (s.onOffButton.getToggleState());
        EXPECT_FALSE (s.soloButton.getToggleState());
        EXPECT_FALSE (s.lockButton.getToggleState());
        EXPECT_EQ (parameterValue (p, "solo" + juce::String (i + 1)), 0.0f);
        EXPECT_EQ (parameterValue (p, "lock" + juce::String (i + 1)), 0.0f);
        for (juce::Component* c : std::initializer_list<juce::Component*> { &s.onOffButton, &s.soloButton, &s.lockButton,
                                                                           &s.shiftLeftButton, &s.shiftRightButton,
                                                                           &s.resetButton, &s.gainBox })
            EXPECT_TRUE (c->isEnabled());
    }
    EXPECT_LT (mixErrorFor (*p.engine, { 0, 1, 2, 3 }), 1.0e-6f);

    // Nothing to reset without strips.
    column.panel.setNumComponents (0, true);
    p.soloMode.store (true);
    column.panel.resetStrips();
    EXPECT_TRUE (p.soloMode.load());
}

// Snapshots for a person: K = 2 and K = 8, each with one strip locked and
// another soloed, after the editor's solo step.
TEST (ComponentPanel, SnapshotsWithALockedAndASoloedStrip)
{
    for (const int K : { 2, 8 })
    {
        FactorizedColumn fc (K);
        auto& column = fc.column;
        takeUpNewResult (column.panel, *fc.f);
        click (column.strip (0).lockButton);
        click (column.strip (K - 1).soloButton);
        soloStep (column.panel, *fc.f);
        column.strip (K - 1).gainBox.value = 150;
        column.strip (K - 1).gainBox.refresh (juce::sendNotificationSync);
        column.strip (0).lockButton.timerCallback(); // the click's flash is over

        // A grey backdrop as the editor paints it behind the column.
        juce::Component backdrop;
        backdrop.setSize (175, 210);
        column.panel.setTopLeftPosition (0, 0);
        juce::Image image (juce::Image::ARGB, 175, 210, true);
        {
            juce::Graphics g (image);
            g.fillAll (juce::Colour::fromFloatRGBA (0.14f, 0.14f, 0.14f, 1.0f));
            g.drawImageAt (editortest::render (column.panel), 0, 0);
        }
        editortest::writeSnapshot (image, "component-strips-k" + juce::String (K) + "-locked-soloed");

        // The locked strip's lock button shows the locked padlock (a black
        // padlock on the strip colour), the soloed strip's "S" is filled.
        const auto& locked = column.strip (0);
        EXPECT_TRUE (locked.lockButton.getNormalImage() == locked.lockIcons.lockedImage);
        EXPECT_TRUE (editortest::coloursMatch (editortest::pixel (image, locked.getX() + 46, locked.getY() + 2),
                                               locked.colour.withMultipliedAlpha (1.0f)));
        const auto& soloed = column.strip (K - 1);
        EXPECT_TRUE (editortest::coloursMatch (editortest::pixel (image, soloed.getX() + 26, soloed.getY() + 2), soloed.colour));
    }
}

// A project saved with a component soloed comes back with its mix: the
// rebuild at the end of the restore replays "solo1" without copying the
// soloed diagonal over the restored backup, and the on/off values replayed
// after it do not break the solo; taking the solo off then brings back the
// mix from before the solo.
TEST (ComponentPanel, RestoredSoloedProjectComesBackWithItsMix)
{
    FactorizedColumn saved (3);
    auto& a = *saved.f;
    takeUpNewResult (saved.column.panel, a);
    click (saved.column.strip (1).onOffButton); // component 2 off
    click (saved.column.strip (0).soloButton);  // component 1 soloed
    soloStep (saved.column.panel, a);
    const auto soloedDiagonal = diagonal (saved.f.layer());
    ASSERT_EQ (soloedDiagonal, (std::vector<int32_t> { 1, -1, -1 }));
    juce::MemoryBlock block;
    a.getStateInformation (block);

    SorvaneAudioProcessor b;
    b.prepareToPlay (44100.0, 512);
    b.setStateInformation (block.getData(), (int) block.getSize());
    ASSERT_TRUE (testsupport::pumpUntil ([&] { return b.stateRestored.load(); }));
    EXPECT_TRUE (b.soloMode.load());

    // The editor finishes the restore by rebuilding the strips, replaying.
    Column column (b);
    column.panel.setNumComponents (3, false);
    soloStep (column.panel, b);
    NmfLayer& layer = *b.engine->mainLayer;
    EXPECT_EQ (diagonal (layer), soloedDiagonal);
    EXPECT_TRUE (column.strip (0).soloButton.getToggleState());
    EXPECT_LT (mixErrorFor (*b.engine, { 0 }), 1.0e-6f);

    click (column.strip (0).soloButton);
    EXPECT_FALSE (b.soloMode.load());
    EXPECT_EQ (diagonal (layer), (std::vector<int32_t> { 1, -1, 1 }));
    EXPECT_LT (mixErrorFor (*b.engine, { 0, 2 }), 1.0e-6f);
    b.releaseResources();
}
