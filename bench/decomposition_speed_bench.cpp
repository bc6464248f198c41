// Speed and memory of the whole decomposition of a 3-minute stereo 44.1 kHz
// mix at K = 8, phase by phase, and the factorization side by side with
// scikit-learn's multiplicative-update KL NMF on the same V (float32, random
// init, tol 0, 100 iterations), run by the system's Python in the same run.
// The comparison is made pair by pair (one run of each, the order
// alternating from pair to pair, so both see the same load) and the median
// of the pairs' ratios is the figure.
//
// Usage: decomposition_speed_bench [pairs (default 3)]
//
// Prints figures next to their goals only. Without Python or scikit-learn it
// prints its own figures and says that the comparison was skipped.
#include "bench_signal.h"
#include "compute_options.h"
#include "decomposition.h"
#include "engine_setup.h"
#include "nmf.h"
#include "nmf_engine.h"
#include "stft.h"
#include "worker_pool.h"

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{
const double kRate = 44100.0;
const int kSamples = static_cast<int> (180 * kRate);
const int kComponents = 8;
const double kGoalSeconds = 0.6;
const double kGoalRatio = 35.0;
const int kWholeRuns = 5;

const char* const kPhaseNames[kNumDecompositionPhases] = { "STFT", "magnitude", "NMF", "ordering", "model W.H",
                                                           "resynthesis" };

double median (std::vector<double> v)
{
    std::sort (v.begin(), v.end());
    const size_t n = v.size();
    return n == 0 ? 0.0 : (n % 2 == 1 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]));
}

bool load (NmfEngine& engine)
{
    return bench::load_stereo_mix (engine, kSamples, kRate);
}

// A field of /proc/self/status in KiB (VmRSS, VmHWM), -1 if unreadable.
long status_kib (const char* field)
{
    FILE* f = std::fopen ("/proc/self/status", "r");
    if (f == nullptr)
        return -1;
    char line[256];
    long value = -1;
    const size_t n = std::strlen (field);
    while (std::fgets (line, sizeof line, f) != nullptr)
        if (std::strncmp (line, field, n) == 0 && line[n] == ':')
            value = std::strtol (line + n + 1, nullptr, 10);
    std::fclose (f);
    return value;
}

// Restarts the kernel's peak-resident counter (VmHWM) at the current size.
bool reset_peak()
{
    FILE* f = std::fopen ("/proc/self/clear_refs", "w");
    if (f == nullptr)
        return false;
    const bool ok = std::fputs ("5", f) >= 0;
    return std::fclose (f) == 0 && ok;
}

std::string load_average()
{
    FILE* f = std::fopen ("/proc/loadavg", "r");
    if (f == nullptr)
        return "unknown";
    char text[128] = {};
    const bool ok = std::fgets (text, sizeof text, f) != nullptr;
    std::fclose (f);
    if (! ok)
        return "unknown";
    std::string s (text);
    // The first three fields: 1, 5 and 15 minutes.
    size_t end = 0;
    for (int field = 0; field < 3 && end != std::string::npos; ++field)
        end = s.find (' ', end + (field > 0 ? 1 : 0));
    return s.substr (0, end);
}

// The whole decomposition in a fresh child process (so that its memory is
// measured alone and its arrays are fresh, as after loading a sound): time
// and phases on one line, and peak resident memory above what the loaded
// signal already took. The child writes its total time to the pipe.
int whole_decomposition (int pipe)
{
    NmfEngine engine;
    if (! load (engine))
        return 1;
    const long before = status_kib ("VmRSS");
    const bool peakReset = reset_peak();

    DecompositionPhases phases;
    ComputeOptions options;
    options.phases = &phases;
    const auto start = bench::Clock::now();
    engine_factorize_layer_with (&engine, kComponents, &options);
    const double seconds = bench::seconds_since (start);

    const long peak = peakReset ? status_kib ("VmHWM") : static_cast<long> (bench::peak_resident_mib() * 1024.0);
    const NmfLayer* layer = engine.mainLayer;
    const double array = static_cast<double> (layer->stft.numBins) * layer->numFrames * sizeof (float);
    const double peakBytes = static_cast<double> (peak - before) * 1024.0;
    const double outputs = 2.0 * kComponents * kSamples * sizeof (float);

    std::printf ("  %8.3f s %s", seconds, layer->isFactorized.load() ? "" : "(NOT factorized) ");
    for (double t : phases.seconds)
        std::printf (" %10.3f", t);
    std::printf ("   %7.1f MiB (%.2f arrays of B x T; the %d signals %.1f MiB)%s\n", peakBytes / 1048576.0,
                 (peakBytes - outputs) / array, 2 * kComponents, outputs / 1048576.0, peakReset ? "" : " (whole process)");
    // The processor time of every thread in each phase: on a busy machine
    // the wall times above stretch with the load, the work much less.
    double processor = 0.0;
    for (double t : phases.processorSeconds)
        processor += t > 0.0 ? t : 0.0;
    std::printf ("   %8.3f s cpu", processor);
    for (double t : phases.processorSeconds)
        std::printf (" %10.3f", t);
    std::printf ("   (processor seconds, all threads)\n");
    std::fflush (stdout);
    engine_release (&engine);
    return write (pipe, &seconds, sizeof seconds) == static_cast<ssize_t> (sizeof seconds) ? 0 : 1;
}

int first_write (int)
{
    std::printf ("first write to new memory in a fresh process before the runs: %.2f ms per MB (512 MB on 8"
                 " threads); a decomposition writes about 870 MB of new arrays\n",
                 bench::first_write_ms_per_mb (512, 8));
    std::fflush (stdout);
    return 0;
}

// Runs whole_decomposition in a child and returns its time (negative when
// it failed).
double whole_in_child()
{
    int fds[2];
    if (pipe (fds) != 0)
        return -1.0;
    const int status = bench::in_child (whole_decomposition, fds[1]);
    close (fds[1]);
    double seconds = -1.0;
    if (status != 0 || read (fds[0], &seconds, sizeof seconds) != static_cast<ssize_t> (sizeof seconds))
        seconds = -1.0;
    close (fds[0]);
    return seconds;
}

struct Spectrogram
{
    int B = 0;
    int T = 0;
    float* V = nullptr;
};

Spectrogram magnitude_of_the_mix()
{
    NmfEngine engine;
    Spectrogram s;
    if (! load (engine))
        return s;
    NmfLayer* layer = engine.mainLayer;
    layer->factorizedChannels = 2;
    if (layer_compute_stft (&engine, layer) == 0)
    {
        s.B = layer->stft.numBins;
        s.T = layer->numFrames;
        s.V = layer_magnitude_spectrogram (layer);
    }
    engine_release (&engine);
    return s;
}

double time_nmf (const Spectrogram& s, int threads, ParallelUse* use = nullptr)
{
    NmfParams params;
    params.numComponents = kComponents;
    std::vector<float> W (static_cast<size_t> (s.B) * kComponents), H (static_cast<size_t> (kComponents) * s.T);
    std::atomic<double> progress { 0.0 };
    std::atomic<uint8_t> cancel { 0 };
    ComputeOptions options;
    options.numThreads = threads;
    options.use = use;
    const auto start = bench::Clock::now();
    nmf_run_with (s.V, s.B, s.T, &params, W.data(), H.data(), &progress, &cancel, &options);
    return bench::seconds_since (start);
}

bool write_npy (const std::string& path, const Spectrogram& s)
{
    FILE* f = std::fopen (path.c_str(), "wb");
    if (f == nullptr)
        return false;
    std::string header = "{'descr': '<f4', 'fortran_order': False, 'shape': (" + std::to_string (s.B) + ", "
                         + std::to_string (s.T) + "), }";
    while ((10 + header.size() + 1) % 64 != 0)
        header += ' ';
    header += '\n';
    const unsigned char magic[8] = { 0x93, 'N', 'U', 'M', 'P', 'Y', 1, 0 };
    const unsigned short length = static_cast<unsigned short> (header.size());
    bool ok = std::fwrite (magic, 1, 8, f) == 8;
    ok = ok && std::fwrite (&length, 2, 1, f) == 1; // little-endian host
    ok = ok && std::fwrite (header.data(), 1, header.size(), f) == header.size();
    const size_t count = static_cast<size_t> (s.B) * static_cast<size_t> (s.T);
    ok = ok && std::fwrite (s.V, sizeof (float), count, f) == count;
    return std::fclose (f) == 0 && ok;
}

const char* kSklearnScript = R"(import sys, time, warnings
import numpy as np
from sklearn.decomposition import NMF
V = np.load(sys.argv[1])
assert V.dtype == np.float32
model = NMF(n_components=int(sys.argv[2]), solver='mu', beta_loss='kullback-leibler', init='random',
            tol=0, max_iter=100, random_state=0)
warnings.simplefilter('ignore')
start = time.perf_counter()
W = model.fit_transform(V)
elapsed = time.perf_counter() - start
print('%.6f %d %s' % (elapsed, model.n_iter_, W.dtype))
)";

// Seconds scikit-learn took, or a negative value when it could not run.
double time_sklearn (const Spectrogram& s, std::string& note)
{
    char dir[] = "/tmp/sorvane_bench_XXXXXX";
    if (mkdtemp (dir) == nullptr)
    {
        note = "no temporary folder";
        return -1.0;
    }
    const std::string npy = std::string (dir) + "/V.npy";
    const std::string script = std::string (dir) + "/nmf.py";
    double seconds = -1.0;
    FILE* py = std::fopen (script.c_str(), "w");
    const bool written = py != nullptr && std::fputs (kSklearnScript, py) >= 0;
    if (py != nullptr)
        std::fclose (py);
    if (! written || ! write_npy (npy, s))
        note = "could not write the input files";
    else
    {
        // Debian's interpreter first: that is where python3-sklearn lives.
        for (const char* python : { "/usr/bin/python3", "python3" })
        {
            const std::string probe = std::string (python) + " -c 'import sklearn' >/dev/null 2>&1";
            if (std::system (probe.c_str()) != 0)
                continue;
            const std::string command = std::string (python) + " " + script + " " + npy + " "
                                        + std::to_string (kComponents) + " 2>&1";
            FILE* out = popen (command.c_str(), "r");
            if (out == nullptr)
                break;
            char line[512] = {};
            std::string all;
            while (std::fgets (line, sizeof line, out) != nullptr)
                all += line;
            pclose (out);
            int iterations = 0;
            char dtype[32] = {};
            if (std::sscanf (all.c_str(), "%lf %d %31s", &seconds, &iterations, dtype) == 3)
                note = std::string (python) + ", " + std::to_string (iterations) + " iterations, W " + dtype;
            else
            {
                seconds = -1.0;
                note = "scikit-learn failed: " + all.substr (0, 300);
            }
            break;
        }
        if (seconds < 0.0 && note.empty())
            note = "python3 with scikit-learn not found";
    }
    std::remove (npy.c_str());
    std::remove (script.c_str());
    rmdir (dir);
    return seconds;
}
} // namespace

int main (int argc, char** argv)
{
    const int pairs = argc > 1 ? std::max (1, std::atoi (argv[1])) : 3;
    const char* openblasThreads = std::getenv ("OPENBLAS_NUM_THREADS");
    std::printf ("3-minute stereo 44.1 kHz mix of tones and noise bursts (S %d), K = %d, %d hardware threads,"
                 " OPENBLAS_NUM_THREADS %s\n",
                 kSamples, kComponents, worker_pool_default_threads(), openblasThreads != nullptr ? openblasThreads : "unset");
    std::printf ("load average before: %s\n", load_average().c_str());

    // Before the runs, which leave recently used memory behind for the next.
    bench::in_child (first_write, 0);
    std::printf ("Whole decomposition, each run in a fresh process (seconds)\n");
    std::printf ("     total  ");
    for (const char* name : kPhaseNames)
        std::printf (" %10s", name);
    std::printf ("   peak resident memory above the input\n");
    std::vector<double> totals;
    int failures = 0;
    for (int run = 0; run < kWholeRuns; ++run)
    {
        const double seconds = whole_in_child();
        if (seconds < 0.0)
            ++failures;
        else
            totals.push_back (seconds);
    }
    std::printf ("  median of %zu runs %8.3f s   goal <= %.3f s on an idle 8-core machine\n", totals.size(),
                 median (totals), kGoalSeconds);

    const Spectrogram s = magnitude_of_the_mix();
    if (s.V == nullptr)
    {
        std::printf ("could not analyse the mix\n");
        return 1;
    }
    std::printf ("NMF of V (%d x %d), 100 iterations\n", s.B, s.T);
    std::printf ("  this engine, 1 thread                   %8.3f s\n", time_nmf (s, 1));
    ParallelUse use;
    time_nmf (s, 0, &use); // first run: the work arrays' pages are new
    std::printf ("  this engine, all threads                %8.3f s   (%d workers)\n", time_nmf (s, 0), use.workers);

    std::vector<double> ratios;
    std::string note;
    for (int pair = 0; pair < pairs; ++pair)
    {
        // Odd pairs run scikit-learn first, so neither side always goes
        // first into whatever the machine is doing.
        double ours = 0.0, theirs = 0.0;
        if (pair % 2 == 0)
        {
            ours = time_nmf (s, 0);
            theirs = time_sklearn (s, note);
        }
        else
        {
            theirs = time_sklearn (s, note);
            ours = time_nmf (s, 0);
        }
        if (theirs <= 0.0)
            break;
        ratios.push_back (theirs / ours);
        std::printf ("  pair %d (%s first): this engine %6.3f s, scikit-learn %6.3f s, ratio %5.1f x\n", pair + 1,
                     pair % 2 == 0 ? "engine" : "scikit-learn", ours, theirs, theirs / ours);
    }
    if (! ratios.empty())
        std::printf ("  scikit-learn / this engine, median of %zu pairs  %5.1f x   goal >= %.0f x   (%s)\n",
                     ratios.size(), median (ratios), kGoalRatio, note.c_str());
    else
        std::printf ("  scikit-learn comparison skipped: %s\n", note.c_str());
    std::printf ("load average after: %s\n", load_average().c_str());
    std::free (s.V);
    return failures != 0 ? 1 : 0;
}
