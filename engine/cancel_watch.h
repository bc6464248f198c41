// A cancel request as the tasks of one threaded pass see it: each task asks
// before it starts its work; once one of them has seen the request, the
// others skip theirs without looking again.
//
// Threading: any task of the pass may call stop(); seen() is for the thread
// that ran the pass, after it has joined the tasks.
#pragma once

#include <atomic>
#include <cstdint>

class CancelWatch
{
public:
    explicit CancelWatch (const std::atomic<uint8_t>* watched = nullptr) : request (watched) {}

    // Starts watching another request (or none), forgetting what was seen.
    void reset (const std::atomic<uint8_t>* newRequest)
    {
        request = newRequest;
        wasSeen.store (false);
    }

    bool stop()
    {
        if (wasSeen.load (std::memory_order_relaxed))
            return true;
        if (request != nullptr && request->load (std::memory_order_relaxed) == 1)
        {
            wasSeen.store (true, std::memory_order_relaxed);
            return true;
        }
        return false;
    }

    bool seen() const { return wasSeen.load(); }

private:
    const std::atomic<uint8_t>* request;
    std::atomic<bool> wasSeen { false };
};
