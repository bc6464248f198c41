// The stereo mix buffers that the remix writes and playback reads.
#pragma once

#include <atomic>

// Two owned channel arrays of S floats each (mixA, mixB of the engine).
struct MixPair
{
    float* left = nullptr;
    float* right = nullptr;
};

// A pair that names one of the owned pairs without owning anything
// (currentMix, previousMix). The message thread publishes a stopped remix
// into it while the audio thread may be starting playback at a host bar, so
// each pointer is an atomic: a reader always sees a valid buffer or null.
struct MixView
{
    std::atomic<float*> left { nullptr };
    std::atomic<float*> right { nullptr };

    void set (const MixPair& p) noexcept
    {
        left.store (p.left, std::memory_order_release);
        right.store (p.right, std::memory_order_release);
    }

    MixPair get() const noexcept
    {
        return { left.load (std::memory_order_acquire), right.load (std::memory_order_acquire) };
    }

    bool names (const MixPair& p) const noexcept
    {
        return left.load (std::memory_order_acquire) == p.left && right.load (std::memory_order_acquire) == p.right;
    }
};
