// Speed and memory of the whole decomposition of a 3-minute stereo 44.1 kHz
// mix at K = 8, and the factorization side by side with scikit-learn's
// multiplicative-update KL NMF on the same V (float32, random init, tol 0,
// 100 iterations), run by the system's Python in the same run.
//
// Prints figures only. Without Python or scikit-learn it prints its own
// figures and says that the comparison was skipped.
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
// measured alone): time, and peak resident memory above what the loaded
// signal already took.
int whole_decomposition (int)
{
    NmfEngine engine;
    if (! load (engine))
        return 1;
    const long before = status_kib ("VmRSS");
    const bool peakReset = reset_peak();

    const auto start = bench::Clock::now();
    engine_factorize_layer (&engine, kComponents);
    const double seconds = bench::seconds_since (start);

    const long peak = peakReset ? status_kib ("VmHWM") : static_cast<long> (bench::peak_resident_mib() * 1024.0);
    const NmfLayer* layer = engine.mainLayer;
    const double B = layer->stft.numBins, T = layer->numFrames;
    const double array = B * T * sizeof (float);
    const double peakBytes = static_cast<double> (peak - before) * 1024.0;
    const double outputs = 2.0 * kComponents * kSamples * sizeof (float);
    std::printf ("  whole decomposition (STFT, NMF, ordering, model, resynthesis of %d x 2 signals)\n", kComponents);
    std::printf ("    time                                  %8.3f s   (%s)\n", seconds,
                 layer->isFactorized.load() ? "factorized" : "NOT factorized");
    std::printf ("    peak resident memory above the input  %8.1f MiB = %.0f bytes = %.2f arrays of B x T floats%s\n",
                 peakBytes / 1048576.0, peakBytes, peakBytes / array, peakReset ? "" : " (whole process)");
    std::printf ("      of which the %d component signals    %8.1f MiB (the result)\n", 2 * kComponents,
                 outputs / 1048576.0);
    std::printf ("      working memory besides the result   %8.1f MiB = %.0f bytes = %.2f arrays of B x T floats"
                 " (one is %.1f MiB)\n",
                 (peakBytes - outputs) / 1048576.0, peakBytes - outputs, (peakBytes - outputs) / array,
                 array / 1048576.0);
    std::fflush (stdout);
    engine_release (&engine);
    return 0;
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

double time_nmf (const Spectrogram& s, int threads, int repeats)
{
    NmfParams params;
    params.numComponents = kComponents;
    std::vector<float> W (static_cast<size_t> (s.B) * kComponents), H (static_cast<size_t> (kComponents) * s.T);
    std::atomic<double> progress { 0.0 };
    std::atomic<uint8_t> cancel { 0 };
    ComputeOptions options;
    options.numThreads = threads;
    double best = 1e30;
    for (int r = 0; r < repeats; ++r)
    {
        const auto start = bench::Clock::now();
        nmf_run_with (s.V, s.B, s.T, &params, W.data(), H.data(), &progress, &cancel, &options);
        best = std::min (best, bench::seconds_since (start));
    }
    return best;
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

int main()
{
    std::printf ("3-minute stereo 44.1 kHz mix of tones and noise bursts (S %d), K = %d, %d hardware threads\n",
                 kSamples, kComponents, worker_pool_default_threads());
    std::printf ("load average before: %s\n", load_average().c_str());

    int failures = 0;
    for (int run = 0; run < 3; ++run)
        failures += bench::in_child (whole_decomposition, 0) != 0;

    const Spectrogram s = magnitude_of_the_mix();
    if (s.V == nullptr)
    {
        std::printf ("could not analyse the mix\n");
        return 1;
    }
    std::printf ("NMF of V (%d x %d), 100 iterations\n", s.B, s.T);
    const double oneThread = time_nmf (s, 1, 1);
    const double allThreads = time_nmf (s, 0, 3);
    std::printf ("  this engine, 1 thread                   %8.3f s\n", oneThread);
    std::printf ("  this engine, all threads (best of 3)    %8.3f s\n", allThreads);

    std::string note;
    const double sklearn = time_sklearn (s, note);
    if (sklearn > 0.0)
    {
        std::printf ("  scikit-learn NMF (mu, KL, float32)      %8.3f s   (%s)\n", sklearn, note.c_str());
        std::printf ("  ratio scikit-learn / this engine        %8.1f x\n", sklearn / allThreads);
    }
    else
        std::printf ("  scikit-learn comparison skipped: %s\n", note.c_str());
    std::printf ("load average after: %s\n", load_average().c_str());
    std::free (s.V);
    return failures != 0 ? 1 : 0;
}
