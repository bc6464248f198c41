// A watchdog for tests whose failure mode is a hang: a wait that never ends
// in the worker, the loader or a call of the processor. If the guarded
// scope has not ended after the given time, the whole test program is
// ended with a message naming the scope, so CI reports a failure instead of
// stalling until its own time-out.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

namespace testsupport
{
class Watchdog
{
public:
    Watchdog (std::string scopeName, std::chrono::milliseconds limit)
        : name (std::move (scopeName))
    {
        guard = std::thread ([this, limit] {
            std::unique_lock<std::mutex> lock (mutex);
            if (! done.wait_for (lock, limit, [this] { return finished; }))
            {
                std::fprintf (stderr, "\nWATCHDOG: '%s' did not end within %lld ms: hang\n", name.c_str(),
                              static_cast<long long> (limit.count()));
                std::fflush (stderr);
                std::abort();
            }
        });
    }

    ~Watchdog()
    {
        {
            const std::lock_guard<std::mutex> lock (mutex);
            finished = true;
        }
        done.notify_all();
        guard.join();
    }

    Watchdog (const Watchdog&) = delete;
    Watchdog& operator= (const Watchdog&) = delete;

private:
    std::string name;
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
    std::thread guard;
};
} // namespace testsupport
