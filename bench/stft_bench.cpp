// Forward and inverse STFT of a 3-minute stereo 44.1 kHz signal with the
// engine's default geometry (N 4096, hop 1024). Prints figures only.
#include "bench_signal.h"
#include "engine_setup.h"
#include "nmf_engine.h"
#include "stft.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

int main()
{
    const double rate = 44100.0;
    const int S = static_cast<int> (180 * rate);

    NmfEngine engine;
    // Has to succeed before mainLayer is touched, since the layer and the transform's descriptor
    // come from the engine.
    if (engine_init (&engine) != 0)
        return 1;
    NmfLayer* layer = engine.mainLayer;
    // The signal goes straight into the layer, and the fields set after it describe its length,
    // channels and rate to the forward transform.
    bench::make_stereo_mix (S, rate, layer->signalL, layer->signalR);
    layer->numSamples = S;
    layer->numChannels = 2;
    layer->factorizedChannels = 2;
    layer->sampleRate = rate;
    layer->signalLoaded = 1;

    // One channel long and shared by both inverse calls: the second overwrites the first, as only
    // the time counts here.
    float* out = static_cast<float*> (std::malloc (sizeof (float) * static_cast<size_t> (S)));
    const int runs = 3;
    // The best times start far above any real one, so the first run replaces them.
    double bestForward = 1e30, bestInverse = 1e30, sumForward = 0.0, sumInverse = 0.0;
    for (int run = 0; run < runs; ++run)
    {
        auto start = bench::Clock::now();
        // Must run before the inverse, which reads the spectra it leaves in the layer. Both
        // directions are timed in the same run but with separate starts.
        if (layer_compute_stft (&engine, layer) != 0)
            return 1;
        const double forward = bench::seconds_since (start);

        start = bench::Clock::now();
        stft_inverse (engine.dftDescriptor, layer->stftReL, layer->stftImL, &layer->stft, out);
        stft_inverse (engine.dftDescriptor, layer->stftReR, layer->stftImR, &layer->stft, out);
        const double inverse = bench::seconds_since (start);

        bestForward = std::min (bestForward, forward);
        bestInverse = std::min (bestInverse, inverse);
        sumForward += forward;
        sumInverse += inverse;
    }

    std::printf ("STFT of 3 min stereo 44.1 kHz (S %d, N %d, hop %d, B %d, T %d), %d runs\n", S, layer->stft.fftSize,
                 layer->stft.hop, layer->stft.numBins, layer->numFrames, runs);
    // The best time is the one least disturbed by other load; a mean well above it shows that the
    // runs were uneven.
    std::printf ("  forward (analysis set-up and both channels): best %.3f s, mean %.3f s\n", bestForward, sumForward / runs);
    std::printf ("  inverse (both channels):                     best %.3f s, mean %.3f s\n", bestInverse, sumInverse / runs);
    // A high-water mark for the whole process, so it includes the input signal and the output
    // buffer as well as the spectra.
    std::printf ("  peak resident memory: %.1f MiB\n", bench::peak_resident_mib());

    std::free (out);
    engine_release (&engine);
    return 0;
}
