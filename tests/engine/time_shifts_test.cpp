/*
 * Drives the engine's circular time shifts and checks two results together: the rotated left and
 * right signals, and the running total in shiftSamples. The totals stay strictly between -S and S,
 * with the sign of the remainder. A step moves by a grid quantum, by a snap onto a grid point
 * while resnapPending is raised, or, at quantization 0, by hops collected in pendingFrameShift
 * until a call with 0 steps commits them. Randomising draws one number per component from
 * crt_rand, so tests seed it, read the draws ahead and seed it again. Signals are copied before a
 * shift and compared through isRotation afterwards.
 */
#include "factorized_layer_fixture.h"
#include "numeric/crt_random.h"
#include "remix.h"
#include "time_shifts.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <numeric>
#include <vector>

namespace
{
// The grid walk as the shift control describes it: grid points -S, -S + Q, ...
// below S, the first one within Q of s.
int64_t referenceSnap (int64_t s, int64_t S, int64_t Q, int steps)
{
    // With a quantum of 0 the loop below would never advance and never find a point, so it would
    // not end.
    if (Q == 0)
        return 0;
    // Walking upwards with a strict comparison finds the highest grid point at or below s. For S =
    // 1000, Q = 233 and s = 0 the points run -1000, -767, -534, -301, -68: -301 is 301 away and is
    // passed over, -68 is taken. An s exactly on a point picks that point, because the one before
    // is Q away, not less.
    for (int64_t e = -S; e < S; e += Q)
        if (std::llabs (s - e) < Q)
        {
            // The result is the distance to move, not the target: zero or negative here, as the
            // point found is never above s.
            int64_t n = e - s;
            // Upwards goes to the next point above, even from a point. Downwards goes to the point
            // just below, and a full quantum down only when s already lies on one. Just the sign
            // of steps counts, so this models single clicks.
            if (steps > 0)
                n += Q;
            else if (n == 0)
                n = -Q;
            return n;
        }
    // Reached only for an s outside the open range from -S to S.
    return 0;
}

// Remainder with the sign of the dividend, as the totals keep it.
int64_t rem (int64_t a, int64_t S) { return a % S; }

// Raises resnapPending by moving the quantization away and back.
void requestResnap (NmfEngine& e)
{
    // Setting the value it already has would not raise the flag, so the quantization has to pass
    // through a different one. A failed assertion leaves this helper only; the calling test
    // carries on.
    const float q = e.quantization.load();
    engine_set_quantization (&e, q + 1.0f);
    engine_set_quantization (&e, q);
    ASSERT_EQ (e.resnapPending, 1);
}
} // namespace

TEST (TimeShifts, RotationReducesTheShiftModuloTheLength)
{
    constexpr int S = 50;
    // The last two need 64 bits: 2^40 leaves 26 modulo 50, and -2^40 + 7 leaves -19, which is the
    // same rotation as 31 samples later.
    const int64_t cases[] = { 0, 1, -1, 10, S, -S, 3 * S, -7 * S, S + 10, -(S + 10), 4 * S - 3,
                              int64_t { 1 } << 40, -(int64_t { 1 } << 40) + 7 };
    // The values 1 to 50 are all different, so no two rotations of the buffer look alike.
    std::vector<float> original (S);
    std::iota (original.begin(), original.end(), 1.0f);
    for (int64_t k : cases)
    {
        SCOPED_TRACE (k);
        std::vector<float> buffer = original;
        ASSERT_EQ (rotate_samples (buffer.data(), S, k), 0);
        EXPECT_TRUE (isRotation (original, buffer.data(), k));
        if (k % S == 0)
            EXPECT_EQ (buffer, original);
    }

    std::vector<float> byTen = original, bySPlusTen = original;
    rotate_samples (byTen.data(), S, 10);
    rotate_samples (bySPlusTen.data(), S, S + 10);
    EXPECT_EQ (byTen, bySPlusTen);
    EXPECT_EQ (byTen[10], 1.0f); // later in time

    float one = 5.0f;
    // A null buffer, an empty one and a single sample have nothing to rotate, and count as
    // success, not as an error.
    EXPECT_EQ (rotate_samples (nullptr, 10, 3), 0);
    EXPECT_EQ (rotate_samples (&one, 0, 3), 0);
    EXPECT_EQ (rotate_samples (&one, 1, 3), 0);
    EXPECT_EQ (one, 5.0f);
}

TEST (TimeShifts, TotalsFollowTheRotationAndKeepTheSignOfTheRemainder)
{
    constexpr int S = 1000;
    struct Case
    {
        std::vector<int32_t> shifts;
        int32_t total;
    };
    // The total is reduced after each shift, with the dividend's sign: -600 twice gives -1200 and
    // so -200, not 800. INT32_MAX leaves 647, and twice that is 1294, so 294; adding the two raw
    // values would not fit in 32 bits.
    const Case cases[] = {
        { { -100 }, -100 },
        { { S }, 0 },
        { { -S }, 0 },
        { { 3 * S }, 0 },
        { { 50, S }, 50 },
        { { 50, -2 * S }, 50 },
        { { S + 10 }, 10 },
        { { 100, -(S - 50) }, -850 },
        { { -600, -600 }, -200 },
        { { 600, 600 }, 200 },
        { { 600, -600 }, 0 },
        { { INT32_MIN }, -648 },
        { { INT32_MAX, INT32_MAX }, 294 },
    };
    for (const Case& c : cases)
    {
        FactorizedEngine f (S, 2, 2);
        // Component 0 is copied too, as the witness that a shift of component 1 touches nothing
        // else.
        const std::vector<float> left = f.copyLeft (1), right = f.copyRight (1), other = f.copyLeft (0);
        for (int32_t n : c.shifts)
            engine_shift_component_signal (&f.e(), 1, n);

        SCOPED_TRACE (c.shifts.front());
        EXPECT_EQ (f.e().shiftSamples[1], c.total);
        EXPECT_TRUE (isRotation (left, f.left (1), c.total));
        EXPECT_TRUE (isRotation (right, f.right (1), c.total));
        EXPECT_EQ (f.copyLeft (0), other);
        EXPECT_EQ (f.e().shiftSamples[0], 0);
    }
}

TEST (TimeShifts, GridStepsOfTheWorkedExampleAnchoredAtMinusS)
{
    // S = 176400, 8 beats, q = 0.25: Q = trunc(0.25 * 22050) = 5512 and the
    // grid points next to 0 are -16 and 5496.
    constexpr int S = 176400;
    struct Case
    {
        int32_t start;
        bool resnap;
        int steps;
        int32_t total;
    };
    // Unsnapped steps add multiples of 5512 to wherever the shift stands. Snapped ones land on a
    // point: from 5500, down is the 4 samples to 5496, up is 11008. From S - 1 the step up is 5481
    // samples, reaching 181880, which leaves 5480.
    const Case cases[] = {
        { 0, false, +1, 5512 },
        { 0, false, -1, -5512 },
        { 0, false, +3, 16536 },
        { 0, true, +1, 5496 },
        { 0, true, -1, -16 },
        { -16, true, +1, 5496 },
        { -16, true, -1, -5528 },
        { 5496, true, +1, 11008 },
        { 5496, true, -1, -16 },
        { 5500, true, -1, 5496 },
        { 5500, true, +1, 11008 },
        { S - 1, true, +1, 5480 },          // 176368 + 5512 wraps past S
        { -(S - 1), true, -1, 0 },          // snaps down onto -S, which is 0
        { -(S - 1), true, +1, -170888 },    // -S + Q
    };
    for (const Case& c : cases)
    {
        FactorizedEngine f (S, 1, 1);
        NmfEngine& e = f.e();
        engine_shift_component_signal (&e, 0, c.start);
        // Taken after the starting shift, so the rotation expected below is the difference of the
        // totals. That difference may be off by a whole S where the total wrapped, which is no
        // difference to a rotation.
        const std::vector<float> before = f.copyLeft (0);
        if (c.resnap)
            requestResnap (e);

        engine_shift_component (&e, 0, c.steps);

        SCOPED_TRACE (testing::Message() << c.start << (c.resnap ? " snapped " : " ") << c.steps);
        EXPECT_EQ (e.shiftSamples[0], c.total);
        EXPECT_TRUE (isRotation (before, f.left (0), int64_t { c.total } - c.start));
        EXPECT_EQ (e.resnapPending, 0);
    }
}

TEST (TimeShifts, SnapMatchesTheGridWalkForEveryStartingShift)
{
    // Q = trunc(q * (1000 div 3)): 233 (several grid points), 1332 (a quantum
    // longer than the sound: -S and 332 only) and 0 (no grid point at all).
    constexpr int S = 1000;
    struct Grid
    {
        float q;
        int64_t Q;
    };
    for (const Grid g : { Grid { 0.7f, 233 }, Grid { 4.0f, 1332 }, Grid { 0.001f, 0 } })
    {
        FactorizedEngine f (S, 1, 1);
        NmfEngine& e = f.e();
        e.beats.store (3);
        engine_set_quantization (&e, g.q);
        // Covers each value a total can hold. The inner reduction in the expectation matters for
        // the sign: with Q = 1332 and s = -999 a step up is 1331, reduced to 331, giving -668,
        // where adding 1331 directly would give 332.
        for (int32_t s = -(S - 1); s < S; ++s)
            for (int steps : { +1, -1 })
            {
                // One engine serves the whole walk, so the previous total has to be cleared before
                // the next start is set.
                engine_reset_shifts (&e);
                engine_shift_component_signal (&e, 0, s);
                // Raised by hand for each step, since a step uses the flag up.
                e.resnapPending = 1;
                engine_shift_component (&e, 0, steps);
                // The step is reduced modulo S before it joins the total.
                ASSERT_EQ (e.shiftSamples[0], rem (s + rem (referenceSnap (s, S, g.Q, steps), S), S))
                    << "q " << g.q << " s " << s << " steps " << steps;
            }
    }
}

TEST (TimeShifts, RandomisationUsesTheRoundedQuantumAndOneDrawPerComponent)
{
    // Qr = round(0.25 * (176400 / 8)) = round(5512.5) = 5513, one more than
    // the shift control's quantum.
    constexpr int S = 176400;
    constexpr int T = 700;
    FactorizedEngine f (S, 3, 2, 1024, T);
    const std::vector<float> before = f.copyRight (2);

    // The expected shifts are drawn first, in component order, and the same seed then replays the
    // same numbers for the engine. Any extra draw in between would shift the sequence.
    crt_srand (11);
    int64_t expected[3];
    for (int64_t& n : expected)
        n = (static_cast<int64_t> (crt_rand() % T) * 5513) % S;
    crt_srand (11);
    engine_randomize_shifts (&f.e());

    for (int i = 0; i < 3; ++i)
        EXPECT_EQ (f.e().shiftSamples[i], expected[i]) << i;
    EXPECT_TRUE (isRotation (before, f.right (2), expected[2]));
}

TEST (TimeShifts, WithoutAGridEachClickIsOneHop)
{
    constexpr int S = 44100;
    struct Case
    {
        std::vector<int> calls;
        int32_t total;
        int32_t pending;
    };
    // Calls of +1 or -1 only add to the pending count; the 0 turns the count into hops of 1024
    // samples and empties it. Steps that cancel out before the commit move nothing.
    const Case cases[] = {
        { { +1, 0 }, 1024, 0 },           // one click
        { { +1, 0, +1, 0 }, 2048, 0 },    // a short press: press and release
        { { -1, 0 }, -1024, 0 },
        { { -1, 0, -1, 0 }, -2048, 0 },
        { { +1, +1, 0 }, 2048, 0 },       // collected steps commit together
        { { +1, -1, 0 }, 0, 0 },
        { { +1 }, 0, 1 },                 // nothing moves before the commit
        { { 0 }, 0, 0 },
    };
    for (const Case& c : cases)
    {
        FactorizedEngine f (S, 2, 1);
        engine_set_quantization (&f.e(), 0.0f);
        const std::vector<float> before = f.copyLeft (1);
        for (int steps : c.calls)
            engine_shift_component (&f.e(), 1, steps);

        SCOPED_TRACE (c.total);
        EXPECT_EQ (f.e().shiftSamples[1], c.total);
        EXPECT_EQ (f.e().pendingFrameShift, c.pending);
        EXPECT_TRUE (isRotation (before, f.left (1), c.total));
        EXPECT_EQ (f.e().shiftSamples[0], 0);
    }
}

TEST (TimeShifts, AZeroQuantumOrBadBeatCountShiftsNothing)
{
    // 100 div 50 = 2 samples per beat: a quarter beat is 0.5, truncated to 0.
    struct Case
    {
        int32_t beats;
        bool resnap;
    };
    for (const Case c : { Case { 50, false }, Case { 50, true }, Case { 0, false }, Case { 0, true }, Case { -4, true } })
    {
        FactorizedEngine f (100, 1, 1, 4, 10);
        NmfEngine& e = f.e();
        e.beats.store (c.beats);
        const std::vector<float> before = f.copyLeft (0);
        for (int steps : { +1, -1 })
        {
            // Set again for each direction, so that both steps start from the same flag whatever
            // the first one did with it.
            e.resnapPending = c.resnap ? 1 : 0;
            engine_shift_component (&e, 0, steps);
        }
        // Left out for 50 beats, because randomising rounds its quantum instead of truncating it:
        // 0.5 becomes 1 there, and the signal could rightly move.
        if (c.beats <= 0)
            engine_randomize_shifts (&e);

        SCOPED_TRACE (testing::Message() << c.beats << " " << c.resnap);
        EXPECT_EQ (e.shiftSamples[0], 0);
        EXPECT_EQ (f.copyLeft (0), before);
    }
}

TEST (TimeShifts, LockedComponentsKeepTheirSignalsButResetAllClearsTheirTotals)
{
    constexpr int S = 3000;
    constexpr int T = 40;
    FactorizedEngine f (S, 3, 2, 64, T);
    NmfEngine& e = f.e();
    const std::vector<float> original0 = f.copyLeft (0), original2 = f.copyRight (2);

    // The shift has to come before the lock, which would refuse it. The 300 gives the locked
    // component a total that can be seen to survive or to be cleared.
    engine_shift_component_signal (&e, 1, 300);
    layer_toggle_lock (&f.layer(), 1);
    ASSERT_TRUE (layer_component_locked (&f.layer(), 1));
    const std::vector<float> lockedL = f.copyLeft (1), lockedR = f.copyRight (1);
    auto lockedUnchanged = [&] { return f.copyLeft (1) == lockedL && f.copyRight (1) == lockedR; };

    engine_shift_component (&e, 1, +1);
    EXPECT_TRUE (lockedUnchanged());
    EXPECT_EQ (e.shiftSamples[1], 300);

    // Qr = round(0.25 * 375) = 94. The locked component still draws, so
    // component 2 gets the third number of the sequence.
    crt_srand (3);
    const int r0 = crt_rand();
    crt_rand();
    const int r2 = crt_rand();
    crt_srand (3);
    engine_randomize_shifts (&e);
    EXPECT_TRUE (lockedUnchanged());
    EXPECT_EQ (e.shiftSamples[1], 300);
    EXPECT_EQ (e.shiftSamples[0], rem ((r0 % T) * 94, S));
    EXPECT_EQ (e.shiftSamples[2], rem ((r2 % T) * 94, S));

    engine_shift_component_signal (&e, 1, -e.shiftSamples[1]); // its own reset control
    EXPECT_TRUE (lockedUnchanged());
    EXPECT_EQ (e.shiftSamples[1], 300);

    // Afterwards the locked component's total reads 0 while its signal is still 300 samples late,
    // so a total of 0 does not prove an unshifted signal. The unlocked ones are turned back to
    // their originals.
    engine_reset_shifts (&e);
    EXPECT_TRUE (lockedUnchanged());
    for (int i = 0; i < kMaxComponents; ++i)
        EXPECT_EQ (e.shiftSamples[i], 0) << i;
    EXPECT_EQ (f.copyLeft (0), original0);
    EXPECT_EQ (f.copyRight (2), original2);
}

TEST (TimeShifts, RandomisingTwiceAddsUpUnlessTheQuantizationChangedInBetween)
{
    constexpr int S = 20000;
    constexpr int T = 50;
    // Qr for 8 beats: round(0.25 * 2500) = 625, then round(0.5 * 2500) = 1250.
    struct Case
    {
        bool changeBetween;
    };
    for (const Case c : { Case { false }, Case { true } })
    {
        FactorizedEngine f (S, 2, 1, 128, T);
        NmfEngine& e = f.e();
        const std::vector<float> original = f.copyLeft (1);

        // Both passes are read ahead from one sequence: the first two numbers belong to the first
        // pass, the next two to the second.
        crt_srand (99);
        int first[2], second[2];
        for (int& r : first)
            r = crt_rand();
        for (int& r : second)
            r = crt_rand();
        crt_srand (99);

        engine_randomize_shifts (&e);
        if (c.changeBetween)
            engine_set_quantization (&e, 0.5f);
        engine_randomize_shifts (&e);

        SCOPED_TRACE (c.changeBetween);
        for (int i = 0; i < 2; ++i)
        {
            const int64_t a = rem ((first[i] % T) * 625, S);
            const int64_t b = rem ((second[i] % T) * (c.changeBetween ? 1250 : 625), S);
            // A raised flag makes the second pass drop the first pass's shifts, in the signal as
            // well as in the total, so only b remains. Otherwise they add up: a draw of 49 in both
            // passes gives 30625, reduced to 10625, and twice that leaves 1250.
            const int64_t total = c.changeBetween ? b : rem (a + b, S);
            EXPECT_EQ (e.shiftSamples[i], total) << i;
        }
        EXPECT_TRUE (isRotation (original, f.left (1), e.shiftSamples[1]));
        EXPECT_EQ (e.resnapPending, 0);
    }
}

TEST (TimeShifts, RandomisationWithoutAGridStepsInHops)
{
    constexpr int S = 44100;
    constexpr int T = 48;
    FactorizedEngine f (S, 2, 1, 1024, T);
    engine_set_quantization (&f.e(), 0.0f);
    crt_srand (5);
    const int r0 = crt_rand(), r1 = crt_rand();
    crt_srand (5);
    engine_randomize_shifts (&f.e());
    // The product can exceed the length: a frame number of 47 gives 48128 samples, which leaves
    // 4028.
    EXPECT_EQ (f.e().shiftSamples[0], rem ((r0 % T) * 1024, S));
    EXPECT_EQ (f.e().shiftSamples[1], rem ((r1 % T) * 1024, S));
}

TEST (TimeShifts, SavedTotalsAreAppliedOnTopOfTheCurrentOnes)
{
    constexpr int S = 5000;
    FactorizedEngine f (S, 4, 2);
    NmfEngine& e = f.e();
    std::vector<std::vector<float>> original;
    for (int i = 0; i < 4; ++i)
        original.push_back (f.copyRight (i));
    layer_toggle_lock (&f.layer(), 3);

    const int32_t saved[8] = { 100, -200, S + 5, 7, 11, 12, 13, 14 };
    engine_apply_shifts (&e, saved);

    // The locked component takes its saved total too: a restore locks it
    // before the shifts arrive. Beyond K nothing moves.
    const int32_t expected[8] = { 100, -200, 5, 7, 0, 0, 0, 0 };
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ (e.shiftSamples[i], expected[i]) << i;
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE (isRotation (original[static_cast<size_t> (i)], f.right (i), expected[i])) << i;

    // Applying adds to the totals and does not replace them, so a caller who wants exactly the
    // saved values must start from totals of zero.
    engine_apply_shifts (&e, saved);
    EXPECT_EQ (e.shiftSamples[0], 200);
    EXPECT_EQ (e.shiftSamples[1], -400);
    EXPECT_EQ (e.shiftSamples[2], 10);
}

TEST (TimeShifts, UnfactorizedLayerOrUnknownComponentMovesNothing)
{
    constexpr int S = 2000;
    FactorizedEngine f (S, 3, 2);
    NmfEngine& e = f.e();
    engine_shift_component_signal (&e, 0, 40);
    const std::vector<float> shifted = f.copyLeft (0);

    // -1 and 3 lie just outside the valid indices 0 to 2, the others further out.
    for (int i : { -1, 3, 7, 8, 1000 })
    {
        engine_shift_component (&e, i, +1);
        engine_shift_component_signal (&e, i, 10);
    }
    EXPECT_EQ (e.shiftSamples[0], 40);
    for (int i = 1; i < kMaxComponents; ++i)
        EXPECT_EQ (e.shiftSamples[i], 0) << i;

    // Clearing the flag alone leaves the buffers in place, so the signal can still be compared
    // after the calls.
    f.layer().isFactorized.store (0);
    const int32_t saved[8] = { 1, 2, 3, 4, 5, 6, 7, 8 };
    engine_shift_component (&e, 0, +1);
    engine_shift_component_signal (&e, 0, 10);
    engine_randomize_shifts (&e);
    engine_apply_shifts (&e, saved);
    EXPECT_EQ (e.shiftSamples[0], 40);
    EXPECT_EQ (f.copyLeft (0), shifted);

    engine_reset_shifts (&e); // totals still clear, signals stay
    EXPECT_EQ (e.shiftSamples[0], 0);
    EXPECT_EQ (f.copyLeft (0), shifted);
}

TEST (TimeShifts, DegenerateGeometriesAreHarmless)
{
    // No samples and no frames are the two divisors of the shift arithmetic, S and T. An integer
    // remainder by zero usually ends the process, so getting through these calls is the main
    // check.
    FactorizedEngine f (0, 2, 2);
    NmfEngine& e = f.e();
    f.layer().stft.numFrames = 0;
    engine_shift_component_signal (&e, 0, 5);
    engine_shift_component (&e, 0, +1);
    engine_randomize_shifts (&e);
    engine_set_quantization (&e, 0.0f);
    engine_shift_component (&e, 0, +1);
    // Commits the hop collected by the call before it, so the path without a grid also meets a
    // length of 0.
    engine_shift_component (&e, 0, 0);
    engine_reset_shifts (&e);
    EXPECT_EQ (e.shiftSamples[0], 0);

    // Here the sound has samples and only the frame count is 0, which tests the range of the
    // random draw by itself.
    FactorizedEngine g (100, 2, 1, 4, 1);
    g.layer().stft.numFrames = 0;
    engine_randomize_shifts (&g.e());
    EXPECT_EQ (g.e().shiftSamples[0], 0);
}

TEST (TimeShifts, QuantizationChangeArmsOneSnap)
{
    FactorizedEngine f (176400, 2, 1);
    NmfEngine& e = f.e();

    // 0.25 is already the setting, and an unchanged value must not raise the flag.
    engine_set_quantization (&e, 0.25f);
    EXPECT_EQ (e.resnapPending, 0);

    engine_set_quantization (&e, 0.5f);
    EXPECT_EQ (e.quantization.load(), 0.5f);
    EXPECT_EQ (e.resnapPending, 1);

    engine_set_quantization (&e, 0.25f);
    engine_shift_component (&e, 0, 0); // a commit call is no grid step
    EXPECT_EQ (e.resnapPending, 1);

    // The flag belongs to the engine, not to a component: this step uses it up by going from 0 to
    // the grid point 5496, and component 0 then moves by the plain quantum of 5512.
    engine_shift_component (&e, 1, +1); // snaps this one component only
    EXPECT_EQ (e.resnapPending, 0);
    EXPECT_EQ (e.shiftSamples[1], 5496);
    engine_shift_component (&e, 0, +1);
    EXPECT_EQ (e.shiftSamples[0], 5512);
}
