// Stands in for a host's audio thread: blocks of the size the processor was
// prepared with, on a thread of their own, at the pace of the sample rate
// (or some times faster, or as fast as the processor takes them). Where each block
// started and ended reading is noted, so a test can tell where playback
// jumped while the message thread and the worker did their part.
#pragma once

#include "processor/processor_test_support.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>
#include <vector>

namespace editortest
{
class RealTimeAudio
{
public:
    struct Block
    {
        int32_t before = 0;      // read position when the block began
        int32_t after = 0;       // ... and when it ended
        bool wasPlaying = false; // playing when it began
        bool playing = false;    // ... and when it ended
        int32_t start = 0;       // the loop range when it ended
        int32_t end = 0;
    };

    // pace: how many times faster than real time the blocks come (0: as
    // fast as the processor plays them).
    explicit RealTimeAudio (SorvaneAudioProcessor& processor, double timesRealTime = 1.0)
        : p (processor),
          blockSize (std::max (1, processor.lastBlockSize.load())),
          rate (processor.sampleRate.load()),
          pace (timesRealTime),
          noted (kCapacity)
    {
        worker = std::thread ([this] { run(); });
    }

    ~RealTimeAudio() { stop(); }

    void stop()
    {
        running.store (false);
        if (worker.joinable())
            worker.join();
    }

    int size() const { return blockSize; }

    // Blocks played so far (all of them, noted or not).
    int blocks() const { return played.load (std::memory_order_acquire); }

    // Block i, i < min(blocks(), capacity).
    Block block (int i) const { return noted[(size_t) i]; }

    // Runs the message loop until n more blocks have been played.
    bool waitBlocks (int n, int timeoutMs = 20000) const
    {
        const int target = blocks() + n;
        return testsupport::pumpUntil ([&] { return blocks() >= target; }, timeoutMs);
    }

    // The blocks from index `from` on that began playing but did not end
    // where reading on from their start leads, nor where a wrap at the end
    // of the loop range leads: jumps. A block that stops on request still
    // reads on to its end.
    std::vector<Block> jumpsSince (int from) const
    {
        std::vector<Block> jumps;
        const int last = std::min (blocks(), (int) kCapacity);
        for (int i = from; i < last; ++i)
        {
            const Block b = block (i);
            const int32_t ahead = b.before + blockSize;
            const bool wrapped = ahead > b.end && b.end > b.start && b.after == b.start + (ahead - b.end);
            if (b.wasPlaying && b.after != ahead && ! wrapped)
                jumps.push_back (b);
        }
        return jumps;
    }

private:
    static constexpr size_t kCapacity = 1 << 16;

    void run()
    {
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;
        const auto period = std::chrono::duration<double> (pace > 0.0 ? (double) blockSize / rate / pace : 0.0);
        auto next = std::chrono::steady_clock::now();
        while (running.load())
        {
            Block b;
            b.before = p.playPosition.load();
            b.wasPlaying = p.isPlaying.load();
            p.processBlock (buffer, midi);
            b.after = p.playPosition.load();
            b.playing = p.isPlaying.load();
            b.start = p.playStart.load();
            b.end = p.playEnd.load();

            const int i = played.load (std::memory_order_relaxed);
            if ((size_t) i < kCapacity)
                noted[(size_t) i] = b;
            played.store (i + 1, std::memory_order_release);

            if (pace > 0.0)
            {
                next += std::chrono::duration_cast<std::chrono::steady_clock::duration> (period);
                const auto now = std::chrono::steady_clock::now();
                // A thread held up far behind its time (a loaded machine)
                // goes on from now instead of catching up in a burst.
                if (now - next > std::chrono::milliseconds (100))
                    next = now;
                std::this_thread::sleep_until (next);
            }
            else
            {
                std::this_thread::yield();
            }
        }
    }

    SorvaneAudioProcessor& p;
    const int blockSize;
    const double rate;
    const double pace;
    std::vector<Block> noted;
    std::atomic<int> played { 0 };
    std::atomic<bool> running { true };
    std::thread worker;
};
} // namespace editortest
