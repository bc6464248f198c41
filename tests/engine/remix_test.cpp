/*
 * Builds small hand-filled factorized layers and checks two things: how component signals become a
 * stereo mix, and how the matrix of cell states that picks the audible components is edited. A mix
 * goes from component signals through diagonal states and gains into whichever of mixA and mixB
 * was not written last, and is then published through currentMix, or through swapPending while
 * playing. Tests prefill the pairs with a marker value so that written and untouched buffers can
 * be told apart. The state tests call the layer functions directly and read the cells back.
 */
#include "factorized_layer_fixture.h"
#include "remix.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
// Normalisation keeps a mix within -1 to 1, so 123 cannot be a mixed sample and marks memory the
// engine has not written.
constexpr float kSentinel = 123.0f;

// The comparison is exact and covers both sides. With S of 0 the result is true, and a NaN sample
// makes it false because NaN differs from every value.
bool pairHolds (const MixPair& pair, int S, float value)
{
    for (int j = 0; j < S; ++j)
        if (pair.left[j] != value || pair.right[j] != value)
            return false;
    return true;
}

// Starts from 0, so an empty buffer gives 0. A NaN sample is passed over, since std::max keeps its
// first argument when the comparison fails.
float maxAbs (const float* x, int n)
{
    float m = 0.0f;
    for (int j = 0; j < n; ++j)
        m = std::max (m, std::fabs (x[j]));
    return m;
}
} // namespace

TEST (Remix, EveryComponentOffWritesSilence)
{
    // The arguments are samples, components and channels.
    FactorizedEngine f (64, 3, 2);
    f.setDiagonal ({ CellState::Off, CellState::LockedOff, CellState::Off });
    // Without the prefill, a remix that returned early could pass on a buffer that was zero to
    // begin with.
    FactorizedEngine::fillPair (f.e().mixB, f.S(), kSentinel);

    engine_remix (&f.e());

    EXPECT_TRUE (pairHolds (f.e().mixB, f.S(), 0.0f));
}

TEST (Remix, MonoSoundFeedsTheLeftSignalToBothSidesAtTheCentrePan)
{
    FactorizedEngine f (32, 1, 1);
    // Samples run from -0.16 to 0.15, so both signs are covered and the peak stays below 1, where
    // no normalisation alters the values.
    f.fillComponents ([] (int, int j, int) { return 0.01f * static_cast<float> (j - 16); });

    engine_remix (&f.e());

    const MixPair& out = f.e().mixB;
    for (int j = 0; j < f.S(); ++j)
    {
        // The factor is the square root of one half in single precision. With one component there
        // is a single product and no sum, which is why exact equality can be asked for.
        const float expected = 0.70710677f * f.left (0)[j];
        ASSERT_EQ (out.left[j], expected) << j;
        ASSERT_EQ (out.right[j], expected) << j;
    }
}

TEST (Remix, StereoSoundTakesEachSideFromItsOwnChannelWithTheComponentGain)
{
    FactorizedEngine f (16, 2, 2);
    // Adding i makes the two components differ at each position, and the factor c makes the
    // channels differ in sign and size, so a swapped component or side shows up. The largest sum
    // is 0.30 + 0.5 * 0.32 = 0.46, below the normalisation threshold.
    f.fillComponents ([] (int i, int j, int c) { return (c == 0 ? 0.01f : -0.02f) * static_cast<float> (j + i); });
    f.layer().gainMatrix[1][1] = 0.5f;
    f.layer().gainMatrix[0][1] = 7.0f; // only the diagonal is a gain

    engine_remix (&f.e());

    const MixPair& out = f.e().mixB;
    for (int j = 0; j < f.S(); ++j)
    {
        EXPECT_FLOAT_EQ (out.left[j], f.left (0)[j] + 0.5f * f.left (1)[j]);
        EXPECT_FLOAT_EQ (out.right[j], f.right (0)[j] + 0.5f * f.right (1)[j]);
    }
}

TEST (Remix, PeakNormalisationScalesDownLoudMixesAndNeverRaisesQuietOnes)
{
    struct Case
    {
        float gain;
        float impulse;       // each of the two components, same position
        float expectedPeak;  // of the written mix
        // True only when the summed peak is above 1; a peak of exactly 1 does not count.
        bool scaled;
    };
    const Case cases[] = {
        { 2.0f, 0.4f, 1.0f, true },   // 1.6 before the normalisation
        { 1.0f, 0.45f, 0.9f, false }, // 0.9 stays
        { 1.0f, 0.5f, 1.0f, false },  // exactly 1.0 stays
    };
    for (const Case& c : cases)
    {
        // Labels a failure with the peak before normalisation, for example 2 * 2 * 0.4 = 1.6.
        SCOPED_TRACE (c.gain * 2.0f * c.impulse);
        FactorizedEngine f (40, 2, 2);
        f.fillComponents ([&] (int, int j, int ch) {
            if (j == 10)
                return ch == 0 ? c.impulse : -c.impulse;
            // A second, quieter sample tells scaling from clipping. In the first case it sums to
            // 0.4 and must come out as 0.4 / 1.6 = 0.25, whereas clipping would leave it at 0.4.
            return j == 20 ? 0.1f : 0.0f;
        });
        for (int i = 0; i < 2; ++i)
            f.layer().gainMatrix[i][i] = c.gain;

        engine_remix (&f.e());

        const MixPair& out = f.e().mixB;
        // Both components carry the impulse at the same position, so their contributions add up.
        const float raw = c.gain * c.impulse + c.gain * c.impulse;
        const float scale = c.scaled ? 1.0f / raw : 1.0f;
        EXPECT_FLOAT_EQ (maxAbs (out.left, f.S()), c.expectedPeak);
        EXPECT_FLOAT_EQ (maxAbs (out.right, f.S()), c.expectedPeak);
        EXPECT_FLOAT_EQ (out.left[10], raw * scale);
        EXPECT_FLOAT_EQ (out.right[10], -raw * scale);
        EXPECT_FLOAT_EQ (out.left[20], (c.gain * 0.1f + c.gain * 0.1f) * scale);
        EXPECT_EQ (out.left[5], 0.0f);
    }
}

TEST (Remix, LongSoundsMixEverySampleInOrderAcrossBlocksAndThreads)
{
    // The mix is made in blocks of samples shared out over threads: lengths
    // just around a block, several blocks with a tail, and one long enough
    // for the threaded path, each loud (scaled down by its peak, which lies
    // in the last block) and quiet, against a plain sample-by-sample sum.
    const int lengths[] = { 1, 8191, 8192, 8193, 3 * 8192 + 5, (1 << 20) + 77 };
    for (const int S : lengths)
        for (const float loudness : { 0.1f, 3.0f })
        {
            SCOPED_TRACE (testing::Message() << "S " << S << " loudness " << loudness);
            FactorizedEngine f (S, 3, 2);
            f.fillComponents ([loudness, S] (int i, int j, int c) {
                const float wave = std::sin (0.001f * static_cast<float> (j) * static_cast<float> (i + 1 + c));
                // The last sample has the full loudness and the others at most half of it, which
                // pins the peak to the end of the sound. A peak taken from the earlier blocks
                // alone would scale the mix wrongly.
                return j == S - 1 ? loudness : loudness * 0.5f * wave;
            });
            f.layer().gainMatrix[2][2] = 0.25f;
            f.setDiagonal ({ CellState::On, CellState::Off, CellState::LockedOn });
            FactorizedEngine::fillPair (f.e().mixB, S, kSentinel);

            engine_remix (&f.e());

            // The reference is summed without blocks or threads. Component 1 is off and so left
            // out, while component 2 is locked on and counts with its gain of 0.25.
            std::vector<float> left (static_cast<size_t> (S)), right (static_cast<size_t> (S));
            for (int j = 0; j < S; ++j)
            {
                left[static_cast<size_t> (j)] = f.left (0)[j] + 0.25f * f.left (2)[j];
                right[static_cast<size_t> (j)] = f.right (0)[j] + 0.25f * f.right (2)[j];
            }
            // One peak is shared by both channels, which keeps the stereo balance. The floor of 1
            // leaves quiet mixes unscaled.
            const float peak = std::max ({ 1.0f, maxAbs (left.data(), S), maxAbs (right.data(), S) });
            const MixPair& out = f.e().mixB;
            // Limits the output when a whole block is wrong: the loop ends after the sample that
            // brings the count to 5 or more. The tolerance grows with the unscaled sum, so a sum
            // of 3.75 allows 7.5e-7.
            int wrong = 0;
            for (int j = 0; j < S && wrong < 5; ++j)
                for (const auto& [got, sum] : { std::pair { out.left[j], left[static_cast<size_t> (j)] },
                                                std::pair { out.right[j], right[static_cast<size_t> (j)] } })
                    if (std::fabs (got - sum / peak) > 2e-7f * std::max (1.0f, std::fabs (sum)))
                    {
                        ADD_FAILURE() << "sample " << j << ": " << got << " instead of " << sum / peak;
                        ++wrong;
                    }
            // Components 0 and 2 give 1 + 0.25 times the loudness here: 3.75 / 3.75 = 1 for the
            // loud sound, and 0.125 unscaled for the quiet one.
            EXPECT_FLOAT_EQ (out.left[S - 1], 1.25f * loudness / peak);
        }
}

TEST (Remix, RefusedWhileASwapIsPendingAndRetriedOnceTaken)
{
    FactorizedEngine f (32, 2, 1);
    FactorizedEngine::fillPair (f.e().mixA, f.S(), kSentinel);
    FactorizedEngine::fillPair (f.e().mixB, f.S(), kSentinel);
    f.e().isPlaying.store (1);
    f.e().swapPending.store (1);

    // A refused call leaves both pairs, the last-written flag and currentMix as they were, and
    // only records in remixRetry that a remix is still owed.
    engine_remix (&f.e());

    EXPECT_EQ (f.e().remixRetry, 1);
    EXPECT_EQ (f.e().lastWrittenPairIsA.load(), 1);
    EXPECT_TRUE (pairHolds (f.e().mixA, f.S(), kSentinel));
    EXPECT_TRUE (pairHolds (f.e().mixB, f.S(), kSentinel));
    EXPECT_TRUE (f.e().currentMix.names (f.e().mixA));

    f.e().swapPending.store (0); // the audio thread took the previous remix
    // Playback is still on, so this call writes B, marks a new swap and clears the retry request.
    engine_remix (&f.e());

    EXPECT_EQ (f.e().remixRetry, 0);
    EXPECT_EQ (f.e().swapPending.load(), 1);
    EXPECT_FALSE (pairHolds (f.e().mixB, f.S(), kSentinel));
    EXPECT_TRUE (pairHolds (f.e().mixA, f.S(), kSentinel));
}

TEST (Remix, UnfactorizedLayerChangesNothing)
{
    // Running with both flag values tells an untouched flag from one that is set to a constant.
    for (uint8_t lastWasA : { 0, 1 })
    {
        FactorizedEngine f (32, 2, 2);
        f.layer().isFactorized.store (0);
        f.e().lastWrittenPairIsA.store (lastWasA);
        // Preset to 1 because the call must not clear an outstanding retry when it has mixed
        // nothing.
        f.e().remixRetry = 1;
        FactorizedEngine::fillPair (f.e().mixA, f.S(), kSentinel);
        FactorizedEngine::fillPair (f.e().mixB, f.S(), kSentinel);

        engine_remix (&f.e());

        EXPECT_EQ (f.e().lastWrittenPairIsA.load(), lastWasA);
        EXPECT_EQ (f.e().remixRetry, 1);
        EXPECT_EQ (f.e().swapPending.load(), 0);
        EXPECT_TRUE (f.e().currentMix.names (f.e().mixA));
        EXPECT_TRUE (pairHolds (f.e().mixA, f.S(), kSentinel));
        EXPECT_TRUE (pairHolds (f.e().mixB, f.S(), kSentinel));
    }
}

TEST (Remix, PairsAlternateStartingWithBAfterAReallocationAndStoppedPublishesAtOnce)
{
    FactorizedEngine f (16, 1, 1);
    NmfEngine& e = f.e();
    ASSERT_TRUE (e.currentMix.names (e.mixA));

    // The flag starts out naming A, so the first mix goes to B and the second back to A. When
    // stopped, currentMix moves within the call and no swap is left pending.
    engine_remix (&e);
    EXPECT_EQ (e.lastWrittenPairIsA.load(), 0);
    EXPECT_TRUE (e.currentMix.names (e.mixB));
    EXPECT_EQ (e.swapPending.load(), 0);

    engine_remix (&e);
    EXPECT_EQ (e.lastWrittenPairIsA.load(), 1);
    EXPECT_TRUE (e.currentMix.names (e.mixA));
    EXPECT_EQ (e.swapPending.load(), 0);
}

TEST (Remix, WhilePlayingOnlyMarksTheSwapAndLeavesThePlayingPairAlone)
{
    FactorizedEngine f (16, 1, 1);
    NmfEngine& e = f.e();
    f.fillComponents (0.25f);
    FactorizedEngine::fillPair (e.mixA, f.S(), kSentinel);
    e.isPlaying.store (1);

    // The new mix goes to B, but currentMix must stay on A, the pair being played, until the swap
    // is taken.
    engine_remix (&e);

    EXPECT_EQ (e.swapPending.load(), 1);
    EXPECT_EQ (e.lastWrittenPairIsA.load(), 0);
    EXPECT_TRUE (e.currentMix.names (e.mixA));
    EXPECT_TRUE (pairHolds (e.mixA, f.S(), kSentinel));
    EXPECT_EQ (e.mixB.left[3], 0.70710677f * f.left (0)[3]);
}

TEST (Remix, MalformedRecordsAreSkippedRatherThanRead)
{
    {
        // More components announced than signals held; a stereo sound
        // without right-channel signals.
        FactorizedEngine f (16, 2, 2);
        // The layer now claims 8 components but holds signals for 2, so the mix has to be bounded
        // by the signals held, not by the announced count.
        f.layer().numComponentsOut = 8;
        f.layer().nmf.numComponents = 8;
        for (int i = 0; i < 8; ++i)
            f.layer().stateMatrix[i][i] = cellValue (CellState::On);
        for (int i = 0; i < f.layer().numOutR; ++i)
            std::free (f.layer().componentOutR[i]);
        std::free (f.layer().componentOutR);
        // Clearing the pointer and the count together keeps later code from reading or freeing the
        // released arrays again.
        f.layer().componentOutR = nullptr;
        f.layer().numOutR = 0;
        f.fillComponents (0.25f);

        engine_remix (&f.e());

        // Two components of 0.25 give 0.5 on the left. The right stays silent: the sound is still
        // stereo, so the left signal is not panned to both sides as for mono, which would give
        // about 0.35 on each.
        EXPECT_EQ (f.e().mixB.left[0], 0.5f);
        EXPECT_EQ (f.e().mixB.right[0], 0.0f);
    }
    {
        // No mix buffers: nothing is written or published.
        FactorizedEngine f (16, 2, 1);
        std::free (f.e().mixB.left);
        std::free (f.e().mixB.right);
        // B is the pair due to be written, as the flag still names A. With its pointers null the
        // call must give up before changing the flag or currentMix.
        f.e().mixB = {};

        engine_remix (&f.e());

        EXPECT_EQ (f.e().lastWrittenPairIsA.load(), 1);
        EXPECT_TRUE (f.e().currentMix.names (f.e().mixA));
    }
}

TEST (ComponentStates, ResetMatrixTurnsDiagonalOffOnAndNoOffDiagonalCellStaysOn)
{
    FactorizedEngine f (8, 4, 1);
    int32_t** m = f.layer().stateMatrix;
    const int32_t on = cellValue (CellState::On), off = cellValue (CellState::Off);
    const int32_t lOn = cellValue (CellState::LockedOn), lOff = cellValue (CellState::LockedOff);
    // On the diagonal, off becomes on; elsewhere, on becomes off. Locked cells keep their value in
    // both places.
    const int32_t before[4][4] = {
        { off, on, lOn, off },
        { on, lOn, off, lOff },
        { lOff, on, lOff, on },
        { off, off, on, on },
    };
    const int32_t after[4][4] = {
        { on, off, lOn, off },
        { off, lOn, off, lOff },
        { lOff, off, lOff, off },
        { off, off, off, on },
    };
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            m[r][c] = before[r][c];
    m[5][5] = off; // outside K: not in use, left alone
    m[0][6] = on;

    layer_reset_matrix (&f.layer());

    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_EQ (m[r][c], after[r][c]) << r << "," << c;
    EXPECT_EQ (m[5][5], off);
    EXPECT_EQ (m[0][6], on);
}

TEST (ComponentStates, SoloKeepsLockedOnAudibleAndSoloOffRestoresTheSavedDiagonal)
{
    FactorizedEngine f (16, 4, 2);
    // The components hold 1, 2, 4 and 8 thirty-seconds, so one mixed sample tells exactly which of
    // them are audible, with no rounding.
    f.fillComponents ([] (int i, int, int) { return static_cast<float> (1 << i) / 32.0f; });
    f.setDiagonal ({ CellState::LockedOn, CellState::On, CellState::Off, CellState::LockedOff });
    int32_t** m = f.layer().stateMatrix;

    // The backup has to be taken before the first solo, because soloing overwrites the diagonal.
    layer_set_solo_backup (&f.layer(), true);
    layer_solo_component (&f.layer(), 2);
    EXPECT_EQ (m[0][0], cellValue (CellState::LockedOn));
    EXPECT_EQ (m[1][1], cellValue (CellState::Off));
    EXPECT_EQ (m[2][2], cellValue (CellState::On));
    EXPECT_EQ (m[3][3], cellValue (CellState::LockedOff));

    engine_remix (&f.e());
    EXPECT_EQ (f.e().mixB.left[0], (1.0f + 4.0f) / 32.0f); // components 0 and 2

    // Soloing another component while solo is on keeps the first backup.
    layer_solo_component (&f.layer(), 1);
    EXPECT_EQ (m[2][2], cellValue (CellState::Off));
    EXPECT_EQ (m[1][1], cellValue (CellState::On));

    layer_set_solo_backup (&f.layer(), false);
    EXPECT_EQ (m[0][0], cellValue (CellState::LockedOn));
    EXPECT_EQ (m[1][1], cellValue (CellState::On));
    EXPECT_EQ (m[2][2], cellValue (CellState::Off));
    EXPECT_EQ (m[3][3], cellValue (CellState::LockedOff));
}

TEST (ComponentStates, LockTogglesOnTheDiagonalAndAnyLockedCellOfTheRowLocks)
{
    FactorizedEngine f (8, 3, 1);
    int32_t** m = f.layer().stateMatrix;
    struct Case
    {
        CellState from, to;
    };
    // A toggle changes only the lock and keeps the on or off half of the state, so toggling twice
    // returns to the start.
    for (const Case c : { Case { CellState::On, CellState::LockedOn }, Case { CellState::LockedOn, CellState::On },
                          Case { CellState::Off, CellState::LockedOff }, Case { CellState::LockedOff, CellState::Off } })
    {
        m[1][1] = cellValue (c.from);
        layer_toggle_lock (&f.layer(), 1);
        EXPECT_EQ (m[1][1], cellValue (c.to));
        EXPECT_EQ (layer_component_locked (&f.layer(), 1), c.to == CellState::LockedOn || c.to == CellState::LockedOff);
    }

    m[1][1] = cellValue (CellState::On);
    m[1][2] = cellValue (CellState::LockedOff); // a restored row may carry it off the diagonal
    EXPECT_TRUE (layer_component_locked (&f.layer(), 1));
    // Locks are looked up along the row. The locked cell at row 1, column 2 therefore locks
    // component 1 and not component 2.
    EXPECT_FALSE (layer_component_locked (&f.layer(), 2));
    // Index 9 is beyond the 3 components and is answered with false.
    EXPECT_FALSE (layer_component_locked (&f.layer(), 9));

    m[0][0] = cellValue (CellState::LockedOn);
    m[0][1] = cellValue (CellState::On);
    // Turns on cells off both on and off the diagonal but leaves locked ones alone, so a component
    // that is locked on stays on.
    layer_clear_active (&f.layer());
    EXPECT_EQ (m[0][0], cellValue (CellState::LockedOn));
    EXPECT_EQ (m[0][1], cellValue (CellState::Off));
    EXPECT_EQ (m[1][1], cellValue (CellState::Off));
    EXPECT_EQ (m[1][2], cellValue (CellState::LockedOff));
}
