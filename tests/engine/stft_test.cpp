#include "engine_fixture.h"
#include "matrix_rows.h"
#include "numeric/real_fft.h"
#include "stft.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace
{
struct GeometryRow
{
    int rate;
    int fftSize;
    int hop;
    int bins;
    bool refused;
};

// Analyses the given samples with the default geometry at the given rate and
// resynthesises them unchanged (an all-ones mask). Buffers are exactly S
// floats long so that the sanitizer build sees any access outside them.
std::unique_ptr<float[]> round_trip (const std::vector<float>& samples, int rate, StftParams* geometryOut = nullptr)
{
    const int S = static_cast<int> (samples.size());
    std::unique_ptr<float[]> signal (new float[static_cast<size_t> (S > 0 ? S : 1)]);
    for (int i = 0; i < S; ++i)
        signal[static_cast<size_t> (i)] = samples[static_cast<size_t> (i)];

    StftParams g = stft_setup (0.08f, 0.75f, rate, S, 0, 2);
    RealFft* fft = real_fft_create (g.fftSize);
    const size_t cells = static_cast<size_t> (g.numBins) * static_cast<size_t> (g.numFrames);
    std::unique_ptr<float[]> re (new float[cells]);
    std::unique_ptr<float[]> im (new float[cells]);
    EXPECT_EQ (stft_forward (fft, signal.get(), &g, re.get(), im.get()), 0);

    std::unique_ptr<float[]> out (new float[static_cast<size_t> (S > 0 ? S : 1)]);
    EXPECT_EQ (stft_inverse (fft, re.get(), im.get(), &g, out.get()), 0);

    real_fft_destroy (fft);
    if (geometryOut != nullptr)
        *geometryOut = g;
    else
        stft_params_free (&g);
    return out;
}
} // namespace

// The FFT size, hop and bin count for every processing rate, the padding
// invariants, and which rates the analysis refuses (more than 8200 bins).
TEST (StftGeometry, DefaultWindowAtEveryRate)
{
    const GeometryRow rows[] = {
        { 8000, 1024, 256, 513, false },      { 11025, 1024, 256, 513, false },
        { 16000, 2048, 512, 1025, false },    { 22050, 2048, 512, 1025, false },
        { 32000, 4096, 1024, 2049, false },   { 44100, 4096, 1024, 2049, false },
        { 48000, 4096, 1024, 2049, false },   { 88200, 8192, 2048, 4097, false },
        { 96000, 8192, 2048, 4097, false },   { 176400, 16384, 4096, 8193, false },
        { 192000, 16384, 4096, 8193, false }, { 204806, 16384, 4096, 8193, false },
        { 204807, 32768, 8192, 16385, true }, { 352800, 32768, 8192, 16385, true },
        { 384000, 32768, 8192, 16385, true },
    };
    const int S = 3001;
    for (const GeometryRow& row : rows)
    {
        SCOPED_TRACE (row.rate);
        StftParams g = stft_setup (0.08f, 0.75f, row.rate, S, 0, 2);
        EXPECT_EQ (g.fftSize, row.fftSize);
        EXPECT_EQ (g.hop, row.hop);
        EXPECT_EQ (g.numBins, row.bins);
        EXPECT_EQ (g.halfWindowPad, row.fftSize / 2);
        EXPECT_EQ (g.sampleRate, row.rate);
        EXPECT_EQ (g.numSamples, S);
        EXPECT_EQ (g.paddedLength % g.hop, 0);
        EXPECT_GE (g.tailPad, g.fftSize / 2 - g.hop + 1);
        EXPECT_LE (g.tailPad, g.fftSize / 2);
        EXPECT_EQ (g.paddedLength, g.fftSize / 2 + S + g.tailPad);
        EXPECT_EQ ((g.numFrames - 1) * g.hop + g.fftSize, g.paddedLength); // last frame ends at the end
        stft_params_free (&g);

        auto engine = make_engine();
        load_signal (engine.get(), row.rate, std::vector<float> (static_cast<size_t> (S), 0.1f));
        engine->mainLayer->factorizedChannels = 1;
        const int status = layer_compute_stft (engine.get(), engine->mainLayer);
        EXPECT_EQ (status, row.refused ? -1 : 0);
        EXPECT_EQ (engine->mainLayer->stftReady, row.refused ? 0 : 1);
        if (! row.refused)
        {
            EXPECT_EQ (engine->numBins, row.bins);
            EXPECT_EQ (real_fft_size (engine->dftDescriptor), row.fftSize);
        }
    }
}

TEST (StftGeometry, PaddingAndFrameCountForGivenLengths)
{
    struct Row
    {
        int rate, S, tailPad, paddedLength, frames;
    };
    const Row rows[] = {
        { 44100, 44100, 1980, 48128, 44 }, // one second
        { 44100, 0, 2048, 4096, 1 },       // empty signal: one frame of padding
        { 44100, 1, 2047, 4096, 1 },
        { 48000, 48000, 1152, 51200, 47 },
        { 8000, 100, 412, 1024, 1 },       // shorter than N/2
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE (testing::Message() << row.rate << " Hz, " << row.S << " samples");
        StftParams g = stft_setup (0.08f, 0.75f, row.rate, row.S, 0, 2);
        EXPECT_EQ (g.tailPad, row.tailPad);
        EXPECT_EQ (g.paddedLength, row.paddedLength);
        EXPECT_EQ (g.numFrames, row.frames);
        stft_params_free (&g);
    }
}

TEST (StftGeometry, ImposedFftSizeSetsTheWindowLength)
{
    StftParams g = stft_setup (0.08f, 0.75f, 44100, 1000, 2048, 2);
    EXPECT_EQ (g.fftSize, 2048);
    EXPECT_EQ (g.hop, 512);
    EXPECT_EQ (g.numBins, 1025);
    EXPECT_EQ (g.windowSeconds, 2048.0f / 44100.0f);
    stft_params_free (&g);
}

// The window arrays: the window is the symmetric Blackman window, its square
// root is what analysis and synthesis apply, and the window sum holds, bit
// for bit, what adding the window at every frame position in frame order
// gives: for overlaps that divide the window and that do not, no overlap,
// and sounds shorter and much longer than a window.
TEST (StftGeometry, WindowArrays)
{
    struct Case
    {
        int rate;
        float overlap;
        int S;
    };
    const Case cases[] = { { 8000, 0.75f, 5000 }, { 8000, 0.75f, 3 * 8000 + 11 }, { 44100, 0.75f, 100 },
                           { 8000, 0.6f, 20000 }, { 8000, 0.0f, 3000 } };
    for (const Case& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.rate << " Hz, overlap " << c.overlap << ", " << c.S << " samples");
        StftParams g = stft_setup (0.08f, c.overlap, c.rate, c.S, 0, 2);
        const int N = g.fftSize;
        for (int j = 0; j < N; ++j)
        {
            const double w = 0.42 - 0.5 * std::cos (2.0 * M_PI * j / (N - 1)) + 0.08 * std::cos (4.0 * M_PI * j / (N - 1));
            ASSERT_NEAR (g.window[j], w, 1e-6);
            ASSERT_GE (g.sqrtWindow[j], 0.0f);
            ASSERT_NEAR (g.sqrtWindow[j] * g.sqrtWindow[j], g.window[j], 1e-6);
        }
        std::vector<float> sum (static_cast<size_t> (g.paddedLength), 0.0f);
        for (int t = 0; t < g.numFrames; ++t)
            for (int j = 0; j < N; ++j)
                sum[static_cast<size_t> (t * g.hop + j)] += g.window[j];
        for (int i = 0; i < g.paddedLength; ++i)
            ASSERT_EQ (g.windowSum[i], sum[static_cast<size_t> (i)]) << "position " << i;
        stft_params_free (&g);
    }
}

TEST (StftAnalysis, RateAboveTheLimitLeavesTheLayerUntouched)
{
    auto engine = make_engine();
    NmfLayer* layer = engine->mainLayer;
    load_signal (engine.get(), 204806.0, make_tones_and_bursts (20000, 204806.0));
    layer->factorizedChannels = 1;
    ASSERT_EQ (layer_compute_stft (engine.get(), layer), 0);
    EXPECT_EQ (layer->stft.fftSize, 16384);
    EXPECT_EQ (engine->numBins, 8193);

    const float* re = layer->stftReL;
    const float* im = layer->stftImL;
    const float firstValue = re[0];
    const int frames = layer->numFrames;
    const RealFft* fft = engine->dftDescriptor;
    const float* window = layer->stft.window;

    layer->sampleRate = 204807.0;
    layer->stftReady = 0;
    EXPECT_EQ (layer_compute_stft (engine.get(), layer), -1);
    EXPECT_EQ (layer->stftReady, 0);
    EXPECT_EQ (layer->stftReL, re);
    EXPECT_EQ (layer->stftImL, im);
    EXPECT_EQ (layer->stftReL[0], firstValue);
    EXPECT_EQ (layer->numFrames, frames);
    EXPECT_EQ (layer->stft.fftSize, 16384);
    EXPECT_EQ (layer->stft.sampleRate, 204806);
    EXPECT_EQ (layer->stft.window, window);
    EXPECT_EQ (engine->dftDescriptor, fft);
    EXPECT_EQ (engine->numBins, 8193);
}

TEST (StftAnalysis, RatesThatAreNoRatesAreRefused)
{
    for (double rate : { 0.0, 0.5, -44100.0, std::nan (""), 1e12 })
    {
        SCOPED_TRACE (rate);
        auto engine = make_engine();
        load_signal (engine.get(), rate, std::vector<float> (1000, 0.1f));
        engine->mainLayer->factorizedChannels = 1;
        EXPECT_EQ (layer_compute_stft (engine.get(), engine->mainLayer), -1);
        EXPECT_EQ (engine->mainLayer->stftReady, 0);
        EXPECT_EQ (engine->mainLayer->stftReL, nullptr);
    }
}

TEST (StftAnalysis, StereoOnlyWhenFactorizedAsStereo)
{
    auto engine = make_engine();
    NmfLayer* layer = engine->mainLayer;
    const std::vector<float> left = make_tones_and_bursts (8000, 8000.0, 1);
    std::vector<float> right = left;
    for (float& v : right)
        v *= 0.5f;
    load_signal (engine.get(), 8000.0, left, &right);

    layer->factorizedChannels = 2;
    ASSERT_EQ (layer_compute_stft (engine.get(), layer), 0);
    EXPECT_NE (layer->stftReR, nullptr);
    EXPECT_NE (layer->stftImR, nullptr);
    EXPECT_EQ (layer->numFrames, layer->stft.numFrames);
    // The right channel is the left one halved; halving is exact in binary
    // floating point, so its analysis is exactly the left one halved.
    const int cells = layer->stft.numBins * layer->numFrames;
    for (int i = 0; i < cells; ++i)
    {
        ASSERT_EQ (layer->stftReR[i], 0.5f * layer->stftReL[i]) << "cell " << i;
        ASSERT_EQ (layer->stftImR[i], 0.5f * layer->stftImL[i]) << "cell " << i;
    }

    layer->factorizedChannels = 1;
    ASSERT_EQ (layer_compute_stft (engine.get(), layer), 0);
    EXPECT_EQ (layer->stftReR, nullptr);
    EXPECT_EQ (layer->stftImR, nullptr);
}

// An all-ones mask gives back the signal. The frames overlap four times and
// each sample is a sum of four windowed FFT round trips divided by the window
// sum, so the error is a few single-precision roundings of values near 1
// (float epsilon is 1.2e-7; about 1.8e-7 is observed): 1e-6 holds with room
// while an offset window sum or a misplaced frame is off by far more.
TEST (StftSynthesis, UnmaskedRoundTripReproducesTheSignal)
{
    for (int rate : { 8000, 44100 })
    {
        for (int S : { 44100, 30001 })
        {
            SCOPED_TRACE (testing::Message() << rate << " Hz, " << S << " samples");
            std::vector<float> x = make_tones_and_bursts (S, rate, 3);
            x.front() = 0.9f; // the ends must come back too
            x.back() = -0.8f;
            const std::unique_ptr<float[]> y = round_trip (x, rate);
            float worst = 0.0f;
            for (int i = 0; i < S; ++i)
                worst = std::max (worst, std::fabs (y[static_cast<size_t> (i)] - x[static_cast<size_t> (i)]));
            EXPECT_LT (worst, 1e-6f);
            EXPECT_NEAR (y[0], 0.9f, 1e-6f);
            EXPECT_NEAR (y[static_cast<size_t> (S - 1)], -0.8f, 1e-6f);
        }
    }
}

// Signals shorter than half a window: every frame reaches past both ends.
// Reads and writes stay inside the S samples (the sanitizer build checks the
// exactly-sized buffers), and the round trip still gives the signal back.
TEST (StftSynthesis, SignalShorterThanHalfAWindow)
{
    for (int S : { 1, 2, 100, 511, 2047 })
    {
        SCOPED_TRACE (S);
        std::vector<float> x (static_cast<size_t> (S));
        TestNoise noise (static_cast<uint32_t> (S));
        for (float& v : x)
            v = 0.5f * noise.next();
        const std::unique_ptr<float[]> y = round_trip (x, 44100);
        for (int i = 0; i < S; ++i)
            ASSERT_NEAR (y[static_cast<size_t> (i)], x[static_cast<size_t> (i)], 1e-6f) << "sample " << i;
    }
}

TEST (StftSynthesis, EmptySignalHasOneFrameAndWritesNothing)
{
    StftParams g;
    const std::unique_ptr<float[]> y = round_trip ({}, 44100, &g);
    EXPECT_EQ (g.numFrames, 1);
    stft_params_free (&g);
}

TEST (MatrixRows, CopyRowsAndColumns)
{
    // 3 rows x 4 columns, element (r, c) = 10 r + c.
    float m[12];
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c)
            m[r * 4 + c] = static_cast<float> (10 * r + c);

    float column[3], row[4];
    matrix_get_column (m, 3, 4, 2, column);
    EXPECT_EQ (std::vector<float> (column, column + 3), (std::vector<float> { 2, 12, 22 }));
    matrix_get_row (m, 4, 1, row);
    EXPECT_EQ (std::vector<float> (row, row + 4), (std::vector<float> { 10, 11, 12, 13 }));

    const float newColumn[3] = { -1, -2, -3 };
    matrix_set_column (m, 3, 4, 3, newColumn);
    const float newRow[4] = { 7, 8, 9, 6 };
    matrix_set_row (m, 4, 0, newRow);
    const std::vector<float> expected { 7, 8, 9, 6, 10, 11, 12, -2, 20, 21, 22, -3 };
    EXPECT_EQ (std::vector<float> (m, m + 12), expected);
}
