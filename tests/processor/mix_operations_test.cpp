// The mix operations of the component controls: gains, solo, shifts, and
// the guard that keeps remixes away while the worker rebuilds the result.
#include "processor_test_support.h"

#include <limits>

using namespace testsupport;

namespace
{
class MixOperations : public ::testing::Test
{
protected:
    juce::ScopedJuceInitialiser_GUI juceRuntime;
    SorvaneAudioProcessor p;

    void SetUp() override { installResult (p, 2000, 3, 1); }

    NmfLayer& layer() { return *p.engine->mainLayer; }

    // Left channel of the pair the last remix wrote.
    float lastMixLeft (int j) { return (p.engine->lastWrittenPairIsA.load() != 0 ? p.engine->mixA : p.engine->mixB).left[j]; }
};

const float kCentre = static_cast<float> (std::cos (juce::MathConstants<double>::pi / 4.0));
} // namespace

TEST_F (MixOperations, GainChangeRemixesWithTheNewGain)
{
    p.mixChanged.store (false);
    p.setComponentGain (1, 0.5f);

    EXPECT_EQ (layer().componentGains[1], 0.5f);
    EXPECT_EQ (layer().gainMatrix[1][1], 0.5f);
    EXPECT_EQ (layer().gainMatrix[1][0], 1.0f); // only the diagonal
    EXPECT_TRUE (p.mixChanged.load());
    // Components hold 1/16, 2/16, 3/16: the mix is (1 + 0.5 * 2 + 3) / 16 at the centre pan.
    EXPECT_FLOAT_EQ (lastMixLeft (10), (1.0f + 1.0f + 3.0f) / 16.0f * kCentre);

    // The same value again: no remix, no notice.
    p.mixChanged.store (false);
    const auto pair = p.engine->lastWrittenPairIsA.load();
    p.setComponentGain (1, 0.5f);
    EXPECT_FALSE (p.mixChanged.load());
    EXPECT_EQ (p.engine->lastWrittenPairIsA.load(), pair);
}

TEST_F (MixOperations, WhileFactorizingValuesChangeButNothingIsRemixed)
{
    p.factorizing.store (true);
    p.mixChanged.store (true);
    const auto pair = p.engine->lastWrittenPairIsA.load();
    const float before = lastMixLeft (10);

    p.setComponentGain (0, 2.0f);
    EXPECT_EQ (layer().componentGains[0], 2.0f);
    EXPECT_EQ (layer().gainMatrix[0][0], 2.0f);
    EXPECT_FALSE (p.mixChanged.load());
    EXPECT_EQ (p.engine->lastWrittenPairIsA.load(), pair);
    EXPECT_EQ (lastMixLeft (10), before);

    p.mixChanged.store (true);
    p.setSoloMode (true);
    layer().stateMatrix[2][2] = -1;
    p.remixIfIdle();
    EXPECT_FALSE (p.mixChanged.load());

    p.mixChanged.store (true);
    p.resetAllTimeShifts();
    EXPECT_FALSE (p.mixChanged.load());
    EXPECT_EQ (p.engine->lastWrittenPairIsA.load(), pair);

    // The next remix after the factorization uses the new values.
    p.factorizing.store (false);
    p.remixIfIdle();
    EXPECT_TRUE (p.mixChanged.load());
    EXPECT_FLOAT_EQ (lastMixLeft (10), (2.0f * 1.0f + 2.0f) / 16.0f * kCentre);
}

TEST_F (MixOperations, SoloOffBringsBackTheDiagonalAsItWas)
{
    const int32_t diagonal[3] = { 2, -1, -2 };
    for (int i = 0; i < 3; ++i)
        layer().stateMatrix[i][i] = diagonal[i];
    layer().stateMatrix[0][1] = 1;

    p.setSoloMode (true);
    EXPECT_TRUE (p.soloMode.load());
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ (layer().stateBackup[i][i], diagonal[i]);

    // Whatever the solo controls do meanwhile (lock changes aside, below)...
    layer().stateMatrix[0][0] = 2;
    layer().stateMatrix[1][1] = 1;
    layer().stateMatrix[2][2] = -2;
    layer().stateMatrix[0][1] = -2;
    layer().stateBackup[0][1] = 2;

    p.setSoloMode (false);
    EXPECT_FALSE (p.soloMode.load());
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ (layer().stateMatrix[i][i], diagonal[i]);
    // ...off-diagonal cells are neither saved nor brought back.
    EXPECT_EQ (layer().stateMatrix[0][1], -2);
    EXPECT_EQ (layer().stateBackup[0][1], 2);
    // Beyond K nothing is touched.
    EXPECT_EQ (layer().stateBackup[3][3], -1);
}

// The backup remembers on or off; the lock is what the strip's lock control
// says now. A component locked or unlocked while another one is soloed must
// come back with that lock, or the engine and the strip disagree (a locked
// strip whose component shifts, or an unlocked one that never does).
TEST_F (MixOperations, SoloOffTakesOnlyOnOrOffFromTheBackupAndKeepsTheCurrentLock)
{
    struct Case
    {
        int32_t saved, atSoloOff, expected;
    };
    const Case cases[] = {
        { 1, 2, 2 },    // on, locked while soloing: locked on
        { 1, -2, 2 },   // on, cleared by the solo and then locked: locked on
        { -1, 2, -2 },  // off, locked while soloing: locked off
        { 2, 1, 1 },    // locked on, unlocked while soloing: on
        { -2, -1, -1 }, // locked off, unlocked: off
        { -2, 1, -1 },  // locked off, unlocked and soloed: off
        { 1, -1, 1 },   // no lock change: exactly as saved
        { 2, -2, 2 },
        { 7, 1, 7 },    // a value no control writes comes back untouched
    };
    for (const Case& c : cases)
    {
        layer().stateMatrix[1][1] = c.saved;
        p.setSoloMode (true);
        layer().stateMatrix[1][1] = c.atSoloOff;
        p.setSoloMode (false);
        EXPECT_EQ (layer().stateMatrix[1][1], c.expected) << "saved " << c.saved << ", at solo off " << c.atSoloOff;
    }
}

TEST_F (MixOperations, ShiftsMoveComponentsWithoutRemixing)
{
    p.engine->beats.store (4);
    p.engine->quantization.store (0.25f); // Q = 0.25 * (2000 / 4) = 125 samples
    p.mixChanged.store (false);
    const auto pair = p.engine->lastWrittenPairIsA.load();

    p.shiftComponent (1, 1);
    EXPECT_EQ (p.engine->shiftSamples[1], 125);
    p.shiftComponent (1, -3);
    EXPECT_EQ (p.engine->shiftSamples[1], -250);
    EXPECT_FALSE (p.mixChanged.load());
    EXPECT_EQ (p.engine->lastWrittenPairIsA.load(), pair);

    p.resetAllTimeShifts();
    EXPECT_EQ (p.engine->shiftSamples[1], 0);
    EXPECT_TRUE (p.mixChanged.load());
}

TEST_F (MixOperations, IndicesOutsideTheTablesChangeNothing)
{
    p.mixChanged.store (false);
    for (const int i : { -1, 8, 9, 1000, std::numeric_limits<int>::min() })
    {
        p.setComponentGain (i, 0.3f);
        p.shiftComponent (i, 1);
    }
    p.setComponentGain (0, std::numeric_limits<float>::quiet_NaN());
    for (int i = 0; i < 8; ++i)
    {
        EXPECT_EQ (layer().componentGains[i], 1.0f);
        EXPECT_EQ (p.engine->shiftSamples[i], 0);
    }
    EXPECT_FALSE (p.mixChanged.load());

    // A component count beyond the tables does not widen the solo copy.
    layer().nmf.numComponents = 50;
    p.setSoloMode (true);
    p.setSoloMode (false);
    SUCCEED();
}

// A run started from the message thread raises the busy flag before the
// worker clears the layer's own flag; shifts asked for in between must not
// rotate signals the worker is about to release, and a reset of all shifts
// leaves the totals to the run (which zeroes them itself).
TEST_F (MixOperations, ShiftsWaitForTheWorkerEvenBeforeTheLayerIsWithdrawn)
{
    p.engine->quantization.store (0.0f);
    p.shiftComponent (0, 1);
    p.shiftComponent (0, 0);
    const int32_t shifted = p.engine->shiftSamples[0];
    ASSERT_NE (shifted, 0);
    const float first = layer().componentOutL[0][0];

    p.factorizing.store (true); // isFactorized still set, as right after the start
    p.shiftComponent (0, 1);
    p.shiftComponent (0, 0);
    p.resetAllTimeShifts();
    EXPECT_EQ (p.engine->shiftSamples[0], shifted);
    EXPECT_EQ (layer().componentOutL[0][0], first);
    EXPECT_FALSE (p.mixChanged.load());
    p.factorizing.store (false);

    p.resetAllTimeShifts();
    EXPECT_EQ (p.engine->shiftSamples[0], 0);
}
