#include "compute_options.h"
#include "engine_fixture.h"
#include "numeric/real_fft.h"
#include "numeric/vector_ops.h"
#include "parallel_spectra.h"
#include "stft.h"

#include <gtest/gtest.h>

#include <vector>

// The threaded analysis writes exactly what stft_forward writes, for a frame
// count that is no multiple of the frame groups and for several thread
// counts; so does the threaded magnitude spectrogram, mono and stereo. The
// sound is long enough (120 s at 8 kHz: 3751 frames of 513 bins, 1.9
// million cells) that each pass really runs on every thread count compared,
// with work for every thread.
TEST (ParallelSpectra, SameValuesAsTheSingleThreadedForms)
{
    const int S = 120 * 8000 + 123;
    const std::vector<float> left = make_tones_and_bursts (S, 8000.0, 1);
    const std::vector<float> right = make_tones_and_bursts (S, 8000.0, 2);
    StftParams g = stft_setup (0.08f, 0.75f, 8000, S, 0, 2);
    ASSERT_GT (g.numFrames % 16, 0);
    RealFft* fft = real_fft_create (g.fftSize);
    const size_t cells = static_cast<size_t> (g.numBins) * static_cast<size_t> (g.numFrames);

    std::vector<float> reL (cells), imL (cells), reR (cells), imR (cells);
    ASSERT_EQ (stft_forward (fft, left.data(), &g, reL.data(), imL.data()), 0);
    ASSERT_EQ (stft_forward (fft, right.data(), &g, reR.data(), imR.data()), 0);

    std::vector<float> sumRe (cells), sumIm (cells), mono (cells), stereo (cells);
    vec_magnitude (reL.data(), imL.data(), mono.data(), static_cast<int> (cells));
    vec_add (reL.data(), reR.data(), sumRe.data(), static_cast<int> (cells));
    vec_add (imL.data(), imR.data(), sumIm.data(), static_cast<int> (cells));
    vec_magnitude (sumRe.data(), sumIm.data(), stereo.data(), static_cast<int> (cells));

    for (int threads : { 1, 3, 8 })
    {
        SCOPED_TRACE (testing::Message() << threads << " threads");
        ParallelUse use;
        ComputeOptions options;
        options.numThreads = threads;
        options.use = &use;
        auto expectEveryThreadUsed = [&] (const char* pass) {
            EXPECT_EQ (use.workers, threads) << pass;
            EXPECT_GE (use.tasksPerRound, threads) << pass;
            use = ParallelUse();
        };

        std::vector<float> re (cells, -1.0f), im (cells, -1.0f);
        ASSERT_EQ (stft_forward_threaded (fft, left.data(), &g, re.data(), im.data(), &options), 0);
        expectEveryThreadUsed ("analysis");
        EXPECT_EQ (re, reL);
        EXPECT_EQ (im, imL);

        std::vector<float> V (cells, -1.0f);
        magnitude_threaded (reL.data(), imL.data(), nullptr, nullptr, V.data(), cells, &options);
        expectEveryThreadUsed ("mono magnitudes");
        EXPECT_EQ (V, mono);
        magnitude_threaded (reL.data(), imL.data(), reR.data(), imR.data(), V.data(), cells, &options);
        expectEveryThreadUsed ("stereo magnitudes");
        EXPECT_EQ (V, stereo);
    }
    real_fft_destroy (fft);
    stft_params_free (&g);
}
