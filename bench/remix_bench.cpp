// Time of one remix of 8 stereo components of a 3-minute 44.1 kHz sound, and
// of one rotation (time shift) of one component. Prints figures only.
#include "cell_state.h"
#include "engine_setup.h"
#include "nmf_engine.h"
#include "numeric/crt_random.h"
#include "remix.h"
#include "time_shifts.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

namespace
{
constexpr int kSampleRate = 44100;
constexpr int kSamples = 3 * 60 * kSampleRate;
constexpr int kComponents = 8;
constexpr int kRuns = 15;

// Ends the program when memory runs out, so callers use the pointer unchecked. The samples are not
// initialised; main() fills the component signals itself.
float* alloc_signal (int S)
{
    auto* p = static_cast<float*> (std::malloc (static_cast<size_t> (S) * sizeof (float)));
    if (p == nullptr)
    {
        std::fprintf (stderr, "out of memory\n");
        std::exit (1);
    }
    return p;
}

// Passes the run's index to the callable so that it can vary its work from run to run. With 15
// runs the sorted entry 7 is the exact middle, and one slow run cannot pull the figure as it would
// a mean.
template <typename F>
double median_ms (F&& run)
{
    std::vector<double> times;
    for (int r = 0; r < kRuns; ++r)
    {
        const auto start = std::chrono::steady_clock::now();
        run (r);
        const auto end = std::chrono::steady_clock::now();
        times.push_back (std::chrono::duration<double, std::milli> (end - start).count());
    }
    std::sort (times.begin(), times.end());
    return times[times.size() / 2];
}
} // namespace

int main()
{
    // The engine lives on the heap and must be set up by engine_init before mainLayer is used
    // below.
    auto engine = std::make_unique<NmfEngine>();
    if (engine_init (engine.get()) != 0)
        return 1;
    NmfLayer& L = *engine->mainLayer;
    L.numSamples = kSamples;
    L.numChannels = 2;
    L.factorizedChannels = 2;
    L.nmf.numComponents = kComponents;
    L.stft.hop = 1024;
    // The integer division drops the remainder: 7938000 / 1024 gives 7751, plus 5 makes 7756
    // frames.
    L.stft.numFrames = kSamples / 1024 + 5;
    L.componentOutL = static_cast<float**> (std::calloc (kComponents, sizeof (float*)));
    L.componentOutR = static_cast<float**> (std::calloc (kComponents, sizeof (float*)));
    L.numOutL = L.numOutR = L.numComponentsOut = kComponents;
    // A fixed seed gives the same noise on every start of the bench, so figures from two builds
    // compare the same input.
    crt_srand (1);
    for (int i = 0; i < kComponents; ++i)
    {
        L.componentOutL[i] = alloc_signal (kSamples);
        L.componentOutR[i] = alloc_signal (kSamples);
        for (int j = 0; j < kSamples; ++j)
        {
            // Subtracting half the range centres the noise on zero, at roughly -0.5 to 0.5. The
            // right channel below is the same signal inverted.
            L.componentOutL[i][j] = static_cast<float> (crt_rand() - CRT_RAND_MAX / 2) / CRT_RAND_MAX;
            L.componentOutR[i][j] = -L.componentOutL[i][j];
        }
        // A component's own state and gain sit on the diagonal. With a gain of 1.5 the remix has a
        // scaling to apply and not just a plain sum.
        L.stateMatrix[i][i] = cellValue (CellState::On);
        L.gainMatrix[i][i] = 1.5f;
    }
    engine->mixA = { alloc_signal (kSamples), alloc_signal (kSamples) };
    engine->mixB = { alloc_signal (kSamples), alloc_signal (kSamples) };
    // The current mix and the flag on the next line must name the same pair, here A.
    engine->currentMix.set (engine->mixA);
    engine->lastWrittenPairIsA.store (1);
    L.isFactorized.store (1);

    engine_remix (engine.get()); // touch every page once
    const double remixMs = median_ms ([&] (int) { engine_remix (engine.get()); });

    // The distance changes with the run, from 12345 to 12359 samples, so the result does not rest
    // on one particular distance. This comes after the remix timing and works on component 0,
    // while the shift below takes component 1.
    const double rotateMs = median_ms ([&] (int r) { rotate_samples (L.componentOutL[0], kSamples, 12345 + r); });
    const double shiftMs = median_ms ([&] (int r) { engine_shift_component_signal (engine.get(), 1, 5513 + r); });

    std::printf ("sound: %d samples (3 min at 44.1 kHz), %d stereo components\n", kSamples, kComponents);
    std::printf ("remix of 8 stereo components:      %8.2f ms (median of %d)\n", remixMs, kRuns);
    std::printf ("rotation of one channel:           %8.2f ms (median of %d)\n", rotateMs, kRuns);
    std::printf ("shift of one stereo component:     %8.2f ms (median of %d)\n", shiftMs, kRuns);

    // Must come before the unique_ptr destroys the engine at the end of main(), as it still needs
    // the struct.
    engine_release (engine.get());
    return 0;
}
