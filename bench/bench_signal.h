// The test signal the bench programs share: a synthetic stereo mix of a few
// tones and noise bursts, and small timing and memory helpers.
#pragma once

#include "engine_setup.h"
#include "nmf_engine.h"

#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

namespace bench
{
// Fills left and right (numSamples each, malloc'ed) with three tones that
// come and go, a bass line and short noise bursts, slightly different on
// the two sides.
inline void make_stereo_mix (int numSamples, double sampleRate, float*& left, float*& right)
{
    left = static_cast<float*> (std::malloc (sizeof (float) * static_cast<size_t> (numSamples)));
    right = static_cast<float*> (std::malloc (sizeof (float) * static_cast<size_t> (numSamples)));
    const double twoPi = 2.0 * 3.14159265358979323846;
    uint32_t noise = 12345u;
    const int burst = static_cast<int> (sampleRate * 0.5);
    for (int i = 0; i < numSamples; ++i)
    {
        const double t = i / sampleRate;
        const int bar = static_cast<int> (t / 2.0);
        double l = 0.0, r = 0.0;
        l += 0.25 * std::sin (twoPi * 110.0 * t);                                   // bass, always
        if (bar % 2 == 0)
            l += 0.2 * std::sin (twoPi * 440.0 * t), r += 0.15 * std::sin (twoPi * 440.0 * t);
        if (bar % 3 != 1)
            r += 0.2 * std::sin (twoPi * 1318.5 * t), l += 0.05 * std::sin (twoPi * 1318.5 * t);
        r += 0.2 * std::sin (twoPi * 110.0 * t + 0.3);
        if (i % burst < burst / 10)
        {
            noise = noise * 1664525u + 1013904223u;
            const double n = static_cast<double> ((noise >> 8) & 0xffffu) / 32768.0 - 1.0;
            l += 0.15 * n;
            r += 0.12 * n;
        }
        left[i] = static_cast<float> (l);
        right[i] = static_cast<float> (r);
    }
}

using Clock = std::chrono::steady_clock;

inline double seconds_since (Clock::time_point start)
{
    return std::chrono::duration<double> (Clock::now() - start).count();
}

// Peak resident set of this process so far, in MiB.
inline double peak_resident_mib()
{
    rusage usage {};
    getrusage (RUSAGE_SELF, &usage);
    return static_cast<double> (usage.ru_maxrss) / 1024.0; // ru_maxrss is in KiB on Linux
}
// An engine whose main layer holds the stereo mix as a freshly loaded sound
// (mix pairs to be allocated by the factorization, as after a load).
inline bool load_stereo_mix (NmfEngine& engine, int numSamples, double sampleRate)
{
    if (engine_init (&engine) != 0)
        return false;
    NmfLayer* layer = engine.mainLayer;
    make_stereo_mix (numSamples, sampleRate, layer->signalL, layer->signalR);
    layer->numSamples = numSamples;
    layer->sourceNumSamples = numSamples;
    layer->numChannels = 2;
    layer->sampleRate = sampleRate;
    layer->signalLoaded = 1;
    engine.reallocMixBuffers = 1;
    return true;
}

// What the first write to new memory costs on this machine, in milliseconds
// per MB: mb MB with huge pages asked for, written by `threads` threads
// page by page. On a virtual machine whose host backs guest memory only
// when it is first written, this is most of what a decomposition's new
// arrays cost, and it changes with what the machine did before.
inline double first_write_ms_per_mb (size_t mb, int threads)
{
    const size_t bytes = mb << 20;
    auto* p = static_cast<char*> (std::aligned_alloc (size_t (2) << 20, bytes));
    if (p == nullptr)
        return -1.0;
    madvise (p, bytes, MADV_HUGEPAGE);
    const auto start = Clock::now();
    std::vector<std::thread> team;
    for (int i = 0; i < threads; ++i)
        team.emplace_back ([=] {
            for (size_t j = bytes / threads * i; j < bytes / threads * (i + 1); j += 4096)
                p[j] = 1;
        });
    for (auto& t : team)
        t.join();
    const double ms = seconds_since (start) * 1000.0;
    std::free (p);
    return ms / static_cast<double> (mb);
}

// Runs body(argument) in a child process, so that its peak memory is its own;
// returns the child's exit status (1 when it did not exit normally).
inline int in_child (int (*body) (int), int argument)
{
    std::fflush (stdout);
    const pid_t pid = fork();
    if (pid == 0)
        std::_Exit (body (argument));
    int status = 0;
    waitpid (pid, &status, 0);
    return WIFEXITED (status) ? WEXITSTATUS (status) : 1;
}
} // namespace bench
