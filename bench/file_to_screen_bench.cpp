// From a chosen file to the result on screen: a 3-minute stereo 16-bit WAV
// at 44.1 kHz loaded into a processor prepared at 48 kHz, decomposed into
// 8 components on the worker thread as the editor's factorize action starts
// it, and taken up by the editor's next timer tick. Prints each step (read,
// resample, store, decomposition, take-up tick) and their sum against the
// goal.
//
// Each run is a fresh process, as a program that has just been started to
// open a song: nothing it allocates has been used before. The steps are
// told apart by the worker's stage, which a watching thread samples every
// 50 microseconds.
//
// Usage: file_to_screen_bench [runs (default 5)]
#include "SorvaneAudioProcessor.h"
#include "SorvaneAudioProcessorEditor.h"

#include "bench_signal.h"
#include "nmf_engine.h"

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace
{
constexpr double kFileRate = 44100.0;
constexpr double kProcessingRate = 48000.0;
constexpr int kSamples = static_cast<int> (180 * kFileRate);
constexpr int kComponents = 8;
constexpr double kGoalSeconds = 1.2;

enum Step
{
    kRead,
    kResample,
    kStore,
    kDecomposition,
    kTakeUp,
    kNumSteps
};
const char* const kStepNames[kNumSteps] = { "read", "resample", "store", "decomposition", "take-up tick" };

// A 16-bit stereo WAV of the bench's mix, written by hand so that the
// parent process starts no library threads before it forks.
bool writeSong (const std::string& path)
{
    float* left = nullptr;
    float* right = nullptr;
    bench::make_stereo_mix (kSamples, kFileRate, left, right);
    std::vector<int16_t> frames (static_cast<size_t> (kSamples) * 2);
    for (int i = 0; i < kSamples; ++i)
    {
        frames[2 * static_cast<size_t> (i)] = static_cast<int16_t> (std::clamp (left[i], -1.0f, 1.0f) * 32767.0f);
        frames[2 * static_cast<size_t> (i) + 1] = static_cast<int16_t> (std::clamp (right[i], -1.0f, 1.0f) * 32767.0f);
    }
    std::free (left);
    std::free (right);

    FILE* f = std::fopen (path.c_str(), "wb");
    if (f == nullptr)
        return false;
    const uint32_t dataBytes = static_cast<uint32_t> (frames.size() * sizeof (int16_t));
    const uint32_t riffBytes = 36 + dataBytes;
    const uint32_t fmtBytes = 16, rate = static_cast<uint32_t> (kFileRate), byteRate = rate * 4;
    const uint16_t pcm = 1, channels = 2, blockAlign = 4, bits = 16;
    bool ok = std::fwrite ("RIFF", 1, 4, f) == 4 && std::fwrite (&riffBytes, 4, 1, f) == 1 && std::fwrite ("WAVEfmt ", 1, 8, f) == 8
              && std::fwrite (&fmtBytes, 4, 1, f) == 1 && std::fwrite (&pcm, 2, 1, f) == 1 && std::fwrite (&channels, 2, 1, f) == 1
              && std::fwrite (&rate, 4, 1, f) == 1 && std::fwrite (&byteRate, 4, 1, f) == 1 && std::fwrite (&blockAlign, 2, 1, f) == 1
              && std::fwrite (&bits, 2, 1, f) == 1 && std::fwrite ("data", 1, 4, f) == 4 && std::fwrite (&dataBytes, 4, 1, f) == 1
              && std::fwrite (frames.data(), sizeof (int16_t), frames.size(), f) == frames.size();
    return std::fclose (f) == 0 && ok;
}

struct Times
{
    double step[kNumSteps] = {};
    int ok = 0;
};

// One run in this (fresh) process: the song's path comes from the parent.
Times oneRun (const std::string& path)
{
    using Clock = std::chrono::steady_clock;
    using Stage = SorvaneAudioProcessor::WorkerStage;
    juce::ScopedJuceInitialiser_GUI juceRuntime;
    SorvaneAudioProcessor processor;
    processor.prepareToPlay (kProcessingRate, 512);
    SorvaneAudioProcessorEditor editor (processor, processor.parameters);
    editor.stopTimer(); // the run ticks it itself
    editor.timerCallback();
    editor.timerCallback();

    // First moment each stage was seen.
    std::atomic<bool> watching { true };
    Clock::time_point seen[8];
    bool wasSeen[8] = {};
    std::thread watcher ([&] {
        while (watching.load())
        {
            const int stage = static_cast<int> (processor.workerStage.load());
            if (stage >= 0 && stage < 8 && ! wasSeen[stage])
            {
                seen[stage] = Clock::now();
                wasSeen[stage] = true;
            }
            std::this_thread::sleep_for (std::chrono::microseconds (50));
        }
    });

    const auto start = Clock::now();
    processor.startFactorization (juce::String (path), kComponents);
    while (processor.factorizing.load())
        std::this_thread::sleep_for (std::chrono::microseconds (50));
    const auto decomposed = Clock::now();
    watching.store (false);
    watcher.join();

    Times times;
    const auto tickStart = Clock::now();
    editor.timerCallback();
    const auto tickEnd = Clock::now();

    const auto seconds = [] (Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double> (b - a).count(); };
    const int reading = static_cast<int> (Stage::reading), resampling = static_cast<int> (Stage::resampling);
    const int storing = static_cast<int> (Stage::storing), factorizing = static_cast<int> (Stage::factorizing);
    times.ok = wasSeen[reading] && wasSeen[resampling] && wasSeen[storing] && wasSeen[factorizing]
               && processor.engine->mainLayer->isFactorized.load() != 0 && processor.engine->resultReady.load() == 0;
    if (times.ok)
    {
        times.step[kRead] = seconds (start, seen[resampling]);
        times.step[kResample] = seconds (seen[resampling], seen[storing]);
        times.step[kStore] = seconds (seen[storing], seen[factorizing]);
        times.step[kDecomposition] = seconds (seen[factorizing], decomposed);
        times.step[kTakeUp] = seconds (tickStart, tickEnd);
    }
    return times;
}

double median (std::vector<double> v)
{
    std::sort (v.begin(), v.end());
    const size_t n = v.size();
    return n == 0 ? 0.0 : (n % 2 == 1 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]));
}

std::string loadAverage()
{
    FILE* f = std::fopen ("/proc/loadavg", "r");
    char text[64] = {};
    if (f == nullptr)
        return "unknown";
    const bool ok = std::fgets (text, sizeof text, f) != nullptr;
    std::fclose (f);
    std::string s (ok ? text : "unknown");
    size_t end = 0;
    for (int field = 0; field < 3 && end != std::string::npos; ++field)
        end = s.find (' ', end + (field > 0 ? 1 : 0));
    return s.substr (0, end);
}
} // namespace

int main (int argc, char** argv)
{
    const int runs = argc > 1 ? std::max (1, std::atoi (argv[1])) : 5;
    char dir[] = "/tmp/sorvane_bench_XXXXXX";
    if (mkdtemp (dir) == nullptr)
        return 1;
    const std::string path = std::string (dir) + "/three_minutes.wav";
    if (! writeSong (path))
    {
        std::printf ("could not write the song\n");
        return 1;
    }
    std::printf ("3-minute stereo 16-bit WAV at 44.1 kHz, processed at 48 kHz, K = %d, %u hardware threads\n", kComponents,
                 std::thread::hardware_concurrency());
    std::printf ("load average before: %s\n", loadAverage().c_str());
    // Before the runs, which leave recently used memory behind for the next.
    std::fflush (stdout);
    const pid_t probe = fork();
    if (probe == 0)
    {
        std::printf ("first write to new memory in a fresh process before the runs: %.2f ms per MB (512 MB on 8"
                     " threads); a run writes about 1.2 GB of new buffers and arrays\n",
                     bench::first_write_ms_per_mb (512, 8));
        std::fflush (stdout);
        std::_Exit (0);
    }
    waitpid (probe, nullptr, 0);
    std::printf ("  run ");
    for (const char* name : kStepNames)
        std::printf ("%14s", name);
    std::printf ("           sum  (seconds, each run a fresh process)\n");

    std::vector<double> steps[kNumSteps], sums;
    for (int run = 0; run < runs; ++run)
    {
        int fds[2];
        if (pipe (fds) != 0)
            return 1;
        std::fflush (stdout);
        const pid_t pid = fork();
        if (pid == 0)
        {
            close (fds[0]);
            const Times t = oneRun (path);
            const bool written = write (fds[1], &t, sizeof t) == static_cast<ssize_t> (sizeof t);
            std::_Exit (written ? 0 : 1);
        }
        close (fds[1]);
        Times t;
        const bool got = read (fds[0], &t, sizeof t) == static_cast<ssize_t> (sizeof t);
        close (fds[0]);
        int status = 0;
        waitpid (pid, &status, 0);
        if (! got || ! t.ok)
        {
            std::printf ("  %3d   failed\n", run + 1);
            continue;
        }
        double sum = 0.0;
        std::printf ("  %3d ", run + 1);
        for (int s = 0; s < kNumSteps; ++s)
        {
            std::printf ("%14.3f", t.step[s]);
            steps[s].push_back (t.step[s]);
            sum += t.step[s];
        }
        sums.push_back (sum);
        std::printf ("%14.3f\n", sum);
    }
    std::printf ("  med ");
    for (const auto& s : steps)
        std::printf ("%14.3f", median (s));
    std::printf ("%14.3f   goal: sum <= %.1f s on an idle 8-core machine\n", median (sums), kGoalSeconds);
    std::printf ("load average after: %s\n", loadAverage().c_str());

    std::remove (path.c_str());
    rmdir (dir);
    return sums.size() == static_cast<size_t> (runs) ? 0 : 1;
}
