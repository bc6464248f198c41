#include "time_shifts.h"

#include "nmf_engine.h"
#include "numeric/crt_random.h"
#include "remix.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace
{
int component_count (const NmfLayer* layer)
{
    return std::clamp (static_cast<int> (layer->nmf.numComponents), 0, kMaxComponents);
}

// Rotation through a caller-given temporary of at least length floats.
void rotate_with (float* buffer, int length, int64_t k, float* scratch)
{
    if (buffer == nullptr || length <= 0)
        return;
    k %= length;
    if (k < 0)
        k += length;
    if (k == 0)
        return;
    const size_t n = static_cast<size_t> (length);
    const size_t shift = static_cast<size_t> (k);
    std::memcpy (scratch, buffer, n * sizeof (float));
    std::memcpy (buffer + shift, scratch, (n - shift) * sizeof (float));
    std::memcpy (buffer, scratch + (n - shift), shift * sizeof (float));
}

// The signal of component i in one channel, or null when the record holds none.
float* channel_signal (float** signals, int count, int i)
{
    if (signals == nullptr || i < 0 || i >= count)
        return nullptr;
    return signals[i];
}

// A grid quantum as a sample count: 0 for a product that is not a positive
// finite number, bounded so that later 64-bit products cannot overflow.
int64_t quantum_from (float product, bool roundHalfAway)
{
    if (! (product > 0.0f))
        return 0;
    constexpr float kLimit = 2147483520.0f; // largest float below 2^31
    if (product >= kLimit)
        return static_cast<int64_t> (kLimit);
    return roundHalfAway ? static_cast<int64_t> (std::lround (product))
                         : static_cast<int64_t> (std::trunc (product));
}

// Shift-request quantum: the product of q and the integer quotient S div
// beats, truncated.
int64_t step_quantum (const NmfEngine* engine, float q, int32_t S)
{
    const int32_t beats = engine->beats.load();
    if (beats <= 0 || S <= 0)
        return 0;
    return quantum_from (q * static_cast<float> (S / beats), false);
}

// Randomiser quantum: q times the single-precision quotient S / beats,
// rounded half away from zero. It can differ from step_quantum by one.
int64_t random_quantum (const NmfEngine* engine, float q, int32_t S)
{
    const int32_t beats = engine->beats.load();
    if (beats <= 0 || S <= 0)
        return 0;
    return quantum_from (q * (static_cast<float> (S) / static_cast<float> (beats)), true);
}

// Reduces a 64-bit shift to the int32 range with the remainder of a
// truncating division; a shift is only ever taken modulo S anyway.
int32_t reduce (int64_t n, int32_t S)
{
    return S > 0 ? static_cast<int32_t> (n % S) : 0;
}
} // namespace

int rotate_samples (float* buffer, int length, int64_t k)
{
    if (buffer == nullptr || length <= 0 || k % length == 0)
        return 0;
    auto* scratch = static_cast<float*> (std::malloc (static_cast<size_t> (length) * sizeof (float)));
    if (scratch == nullptr)
        return -2;
    rotate_with (buffer, length, k, scratch);
    std::free (scratch);
    return 0;
}

namespace
{
// Rotates component i by n rem S and adds that to its total. A lock keeps
// the user's shift controls off a component; a restore passes honourLock
// false, since it brings back totals the component had when it was locked.
void shift_signal (NmfEngine* engine, int i, int32_t n, bool honourLock)
{
    if (engine == nullptr || engine->mainLayer == nullptr)
        return;
    NmfLayer* layer = engine->mainLayer;
    const int32_t S = layer->numSamples;
    if (i < 0 || i >= component_count (layer) || (honourLock && layer_component_locked (layer, i))
        || layer->isFactorized.load() == 0 || n == 0 || S <= 0)
        return;

    n %= S;

    float* left = channel_signal (layer->componentOutL, layer->numOutL, i);
    float* right = layer->factorizedChannels > 1 ? channel_signal (layer->componentOutR, layer->numOutR, i) : nullptr;
    if (left == nullptr)
        return;

    if (n != 0)
    {
        // One temporary serves both channels, so they move together or not at all.
        auto* scratch = static_cast<float*> (std::malloc (static_cast<size_t> (S) * sizeof (float)));
        if (scratch == nullptr)
            return;
        rotate_with (left, S, n, scratch);
        if (right != nullptr)
            rotate_with (right, S, n, scratch);
        std::free (scratch);
        ++engine->signalVersion[i];
    }

    engine->shiftSamples[i] = reduce (static_cast<int64_t> (engine->shiftSamples[i]) + n, S);
}
} // namespace

void engine_shift_component_signal (NmfEngine* engine, int i, int32_t n)
{
    shift_signal (engine, i, n, true);
}

void engine_shift_component (NmfEngine* engine, int i, int steps)
{
    if (engine == nullptr || engine->mainLayer == nullptr)
        return;
    NmfLayer* layer = engine->mainLayer;
    if (layer->isFactorized.load() == 0 || i < 0 || i >= component_count (layer))
        return;
    const int32_t S = layer->numSamples;
    const float q = engine->quantization.load();

    if (q == 0.0f)
    {
        // Without a grid a press collects frame steps, and the call with 0
        // that follows each click turns them into one rotation.
        if (steps != 0)
        {
            const int64_t pending = static_cast<int64_t> (engine->pendingFrameShift) + steps;
            engine->pendingFrameShift = static_cast<int32_t> (std::clamp<int64_t> (
                pending, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
            return;
        }
        const int64_t n = static_cast<int64_t> (layer->stft.hop) * engine->pendingFrameShift;
        engine->pendingFrameShift = 0;
        engine_shift_component_signal (engine, i, reduce (n, S));
        return;
    }

    if (steps == 0)
        return;

    const int64_t Q = step_quantum (engine, q, S);
    int64_t n = 0;
    if (engine->resnapPending != 0)
    {
        engine->resnapPending = 0;
        // Snap to the grid anchored at -S: the first of -S, -S + Q, ... below S
        // lying within Q of s is the largest grid point not above s.
        if (Q > 0)
        {
            const int64_t s = engine->shiftSamples[i];
            const int64_t offset = s + S;
            const int64_t e = -static_cast<int64_t> (S) + (offset > 0 ? offset / Q : 0) * Q;
            if (e < S && std::llabs (s - e) < Q)
            {
                n = e - s;
                if (steps > 0)
                    n += Q;
                else if (n == 0)
                    n = -Q;
            }
        }
    }
    else
    {
        n = Q * steps;
    }
    engine_shift_component_signal (engine, i, reduce (n, S));
}

void engine_randomize_shifts (NmfEngine* engine)
{
    if (engine == nullptr || engine->mainLayer == nullptr)
        return;
    NmfLayer* layer = engine->mainLayer;
    if (layer->isFactorized.load() == 0)
        return;

    if (engine->resnapPending != 0)
    {
        engine->resnapPending = 0;
        engine_reset_shifts (engine);
    }

    const int32_t S = layer->numSamples;
    const int32_t T = layer->stft.numFrames;
    const float q = engine->quantization.load();
    const int64_t step = q == 0.0f ? static_cast<int64_t> (layer->stft.hop) : random_quantum (engine, q, S);

    const int K = component_count (layer);
    for (int i = 0; i < K; ++i)
    {
        // Every component draws, locked ones included, so the sequence of the
        // others does not depend on which components are locked.
        const int r = crt_rand();
        if (T <= 0 || S <= 0)
            continue;
        const int64_t n = (static_cast<int64_t> (r % T) * step) % S;
        engine_shift_component_signal (engine, i, static_cast<int32_t> (n));
    }
}

void engine_reset_shifts (NmfEngine* engine)
{
    if (engine == nullptr)
        return;
    NmfLayer* layer = engine->mainLayer;
    if (layer != nullptr)
    {
        const int32_t S = layer->numSamples;
        const int K = component_count (layer);
        for (int i = 0; i < K; ++i)
            engine_shift_component_signal (engine, i, reduce (-static_cast<int64_t> (engine->shiftSamples[i]), S));
    }
    // Locked components keep their shifted signals but lose their totals.
    for (int32_t& total : engine->shiftSamples)
        total = 0;
}

void engine_apply_shifts (NmfEngine* engine, const int32_t saved[8])
{
    if (engine == nullptr || engine->mainLayer == nullptr || saved == nullptr)
        return;
    // The component states are restored before the shifts, so a component
    // that was shifted and then locked is locked by now; skipping it would
    // lose its saved shift (and the next save would write 0).
    const int K = component_count (engine->mainLayer);
    for (int i = 0; i < K; ++i)
        shift_signal (engine, i, saved[i], false);
}

void engine_set_quantization (NmfEngine* engine, float quantization)
{
    if (engine == nullptr)
        return;
    if (quantization != engine->quantization.load())
    {
        engine->quantization.store (quantization);
        engine->resnapPending = 1;
    }
}
