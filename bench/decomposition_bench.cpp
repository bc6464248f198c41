// Decomposition of a 3-minute stereo 44.1 kHz synthetic mix at K = 2, 4, 8.
//
// Each K runs in its own child process so that its peak resident memory is
// its own. The phases are timed by running the driver's own steps in the
// driver's order (STFT, magnitude spectrogram, NMF, ordering and
// normalisation, model spectrogram, resynthesis); a second child then runs
// the whole engine_factorize_layer for the end-to-end figure.
// Prints figures only.
#include "bench_signal.h"
#include "decomposition.h"
#include "engine_setup.h"
#include "nmf.h"
#include "nmf_engine.h"
#include "numeric/blas_ops.h"
#include "stft.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <initializer_list>

namespace
{
const double kRate = 44100.0;
// 180 s times 44100 samples per second gives 7,938,000 samples for each channel.
const int kSamples = static_cast<int> (180 * kRate);

bool load (NmfEngine& engine)
{
    return bench::load_stereo_mix (engine, kSamples, kRate);
}

// Runs as the body of a child process, so the return value becomes its exit status: 0 after the
// figures are printed, 1 when loading, the STFT, the NMF or the resynthesis reports failure.
int phases (int K)
{
    NmfEngine engine;
    if (! load (engine))
        return 1;
    NmfLayer* layer = engine.mainLayer;
    // Taken once the signal is in memory and before any phase starts. The peak counter never
    // falls, so the final reading minus this one is what the phases added.
    const double baseline = bench::peak_resident_mib();

    layer->nmf.numComponents = K;
    layer->factorizedChannels = layer->numChannels;

    auto start = bench::Clock::now();
    if (layer_compute_stft (&engine, layer) != 0)
        return 1;
    const double tStft = bench::seconds_since (start);
    // Read only after the STFT has run; together with K they size every array below.
    const int B = layer->stft.numBins, T = layer->numFrames;

    // W is B x K and H is K x T. One factor is widened to size_t first so that the product is not
    // computed in int. These allocations fall between two timers and count towards no phase.
    layer->W = static_cast<float*> (std::calloc (static_cast<size_t> (B) * K, sizeof (float)));
    layer->H = static_cast<float*> (std::calloc (static_cast<size_t> (K) * T, sizeof (float)));
    layer->componentOrder = static_cast<int32_t*> (std::calloc (static_cast<size_t> (K), sizeof (int32_t)));
    layer->componentOrderH = static_cast<int32_t*> (std::calloc (static_cast<size_t> (K), sizeof (int32_t)));

    start = bench::Clock::now();
    float* V = layer_magnitude_spectrogram (layer);
    const double tMagnitude = bench::seconds_since (start);

    start = bench::Clock::now();
    if (nmf_run (V, B, T, &layer->nmf, layer->W, layer->H, &layer->progress, &engine.cancelRequested) != 0)
        return 1;
    const double tNmf = bench::seconds_since (start);
    // Freed before the model spectrogram is allocated: both hold B x T floats, and keeping V would
    // put the two in memory at once and could raise the reported peak.
    std::free (V);

    start = bench::Clock::now();
    layer_order_components (layer);
    const double tOrder = bench::seconds_since (start);

    start = bench::Clock::now();
    // Allocated inside the timed span, so the cost of first writing to its pages is part of the
    // model figure.
    engine.modelSpectrogram = static_cast<float*> (std::malloc (sizeof (float) * static_cast<size_t> (B) * T));
    mat_mul (layer->W, layer->H, engine.modelSpectrogram, B, T, K);
    const double tModel = bench::seconds_since (start);

    start = bench::Clock::now();
    if (layer_synthesize_all (&engine, layer) != 0)
        return 1;
    const double tSynth = bench::seconds_since (start);

    std::printf ("K = %d  (B %d, T %d)\n", K, B, T);
    std::printf ("  STFT (both channels)         %8.3f s\n", tStft);
    std::printf ("  magnitude spectrogram        %8.3f s\n", tMagnitude);
    std::printf ("  NMF (100 iterations)         %8.3f s\n", tNmf);
    std::printf ("  ordering and normalisation   %8.3f s\n", tOrder);
    std::printf ("  model spectrogram W.H        %8.3f s\n", tModel);
    std::printf ("  resynthesis (%d x 2 channels) %8.3f s\n", K, tSynth);
    std::printf ("  sum of phases                %8.3f s\n", tStft + tMagnitude + tNmf + tOrder + tModel + tSynth);
    std::printf ("  peak resident memory         %8.1f MiB (signal alone %.1f MiB)\n", bench::peak_resident_mib(), baseline);
    // The child ends through _Exit, which does not flush stdio; without this, lines still buffered
    // for a pipe or file would be lost.
    std::fflush (stdout);
    engine_release (&engine);
    return 0;
}

int whole (int K)
{
    NmfEngine engine;
    if (! load (engine))
        return 1;
    const auto start = bench::Clock::now();
    engine_factorize_layer (&engine, K);
    const double total = bench::seconds_since (start);
    std::printf ("  engine_factorize_layer       %8.3f s, %s, peak resident memory %.1f MiB\n", total,
                 engine.mainLayer->isFactorized.load() ? "factorized" : "NOT factorized", bench::peak_resident_mib());
    std::fflush (stdout);
    engine_release (&engine);
    return 0;
}

} // namespace

int main()
{
    std::printf ("Decomposition of a 3-minute stereo 44.1 kHz mix of tones and noise bursts (S %d)\n", kSamples);
    int failures = 0;
    for (int K : { 2, 4, 8 })
    {
        // The comparison yields 0 or 1, so each child adds at most one failure whatever its exit
        // status. in_child waits for its child, so runs never overlap and each K's phase table
        // comes before its end-to-end line.
        failures += bench::in_child (phases, K) != 0;
        failures += bench::in_child (whole, K) != 0;
    }
    if (failures != 0)
        std::printf ("%d run(s) failed\n", failures);
    return failures != 0 ? 1 : 0;
}
