// Shared helpers of the loading, state, export and mix tests: sound files
// written at test time through JUCE's writers, a result installed by hand,
// a message loop pump, and a stand-in audio callback that follows the
// processor's hand-over protocol.
#pragma once

#include "SorvaneAudioProcessor.h"

#include "cell_state.h"
#include "nmf_engine.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <thread>
#include <vector>

namespace testsupport
{
// A folder of its own under the temporary directory, removed with its content.
class TempFolder
{
public:
    TempFolder()
        : folder (juce::File::getSpecialLocation (juce::File::tempDirectory)
                      .getChildFile ("sorvane_test_" + juce::Uuid().toString()))
    {
        folder.createDirectory();
    }

    ~TempFolder() { folder.deleteRecursively(); }

    juce::File file (const juce::String& name) const { return folder.getChildFile (name); }

private:
    juce::File folder;
};

// A test with JUCE's run-time and a temporary folder for the files it writes.
class FileTest : public ::testing::Test
{
protected:
    juce::ScopedJuceInitialiser_GUI juceRuntime;
    TempFolder temp;

    juce::File write (const juce::String& name, const juce::MemoryBlock& bytes)
    {
        const juce::File f = temp.file (name);
        EXPECT_TRUE (f.replaceWithData (bytes.getData(), bytes.getSize()));
        return f;
    }
};

// channels x numSamples samples, sample j of channel c = f(c, j).
inline juce::AudioBuffer<float> makeSignal (int channels, int numSamples, const std::function<float (int, int)>& f)
{
    juce::AudioBuffer<float> b (channels, numSamples);
    for (int c = 0; c < channels; ++c)
        for (int j = 0; j < numSamples; ++j)
            b.setSample (c, j, f (c, j));
    return b;
}

// A test tone: a different sine per channel, amplitude 0.5.
inline juce::AudioBuffer<float> makeTone (int channels, int numSamples, double rate)
{
    return makeSignal (channels, numSamples, [rate] (int c, int j) {
        const double freq = c == 0 ? 441.0 : 661.5;
        return static_cast<float> (0.5 * std::sin (2.0 * juce::MathConstants<double>::pi * freq * j / rate));
    });
}

// A sound with some structure for the factorization: two tones that take
// turns plus a click every 50 ms.
inline juce::AudioBuffer<float> makeMusic (int channels, int numSamples, double rate)
{
    return makeSignal (channels, numSamples, [rate] (int c, int j) {
        const double t = j / rate;
        const bool first = std::fmod (t, 0.2) < 0.1;
        double v = 0.3 * std::sin (2.0 * juce::MathConstants<double>::pi * (first ? 330.0 : 1320.0) * t);
        if (std::fmod (t, 0.05) < 0.002)
            v += 0.4 * (1.0 - std::fmod (t, 0.05) / 0.002);
        return static_cast<float> (c == 0 ? v : 0.8 * v);
    });
}

// Writes data through the given format's writer; false when the format
// refuses the settings.
inline bool writeSound (const juce::File& file, juce::AudioFormat& format, const juce::AudioBuffer<float>& data,
                        double rate, int bits, int quality = 0)
{
    file.deleteFile();
    std::unique_ptr<juce::OutputStream> out = file.createOutputStream();
    if (out == nullptr)
        return false;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        format.createWriterFor (out.get(), rate, static_cast<unsigned int> (data.getNumChannels()), bits, {}, quality));
    if (writer == nullptr)
        return false;
    out.release();
    return writer->writeFromAudioSampleBuffer (data, 0, data.getNumSamples());
}

inline juce::File writeWav (const juce::File& file, const juce::AudioBuffer<float>& data, double rate, int bits = 32)
{
    juce::WavAudioFormat wav;
    EXPECT_TRUE (writeSound (file, wav, data, rate, bits));
    return file;
}

// Reads a whole file back; an empty buffer when it does not open.
inline juce::AudioBuffer<float> readSound (const juce::File& file, double* rate = nullptr, int* bits = nullptr)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
    if (reader == nullptr)
        return {};
    juce::AudioBuffer<float> b (static_cast<int> (reader->numChannels), static_cast<int> (reader->lengthInSamples));
    reader->read (&b, 0, b.getNumSamples(), 0, true, true);
    if (rate != nullptr)
        *rate = reader->sampleRate;
    if (bits != nullptr)
        *bits = static_cast<int> (reader->bitsPerSample);
    return b;
}

// After a load that failed: the sound loaded before it (length samples,
// left channel at `before`) is still in place, and the failure is reported.
inline void expectPreviousSoundKept (const SorvaneAudioProcessor& p, const float* before, int length)
{
    EXPECT_TRUE (p.loadFailed.load());
    EXPECT_EQ (p.engine->mainLayer->signalL, before);
    EXPECT_EQ (p.engine->mainLayer->numSamples, length);
    EXPECT_EQ (p.mainSound.getNumSamples(), length);
}

// Runs the message loop until cond holds or the time is up.
inline bool pumpUntil (const std::function<bool()>& cond, int timeoutMs = 60000)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds (timeoutMs);
    while (! cond())
    {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    }
    return true;
}

inline bool waitForWorker (SorvaneAudioProcessor& p, int timeoutMs = 60000)
{
    return pumpUntil ([&p] { return ! p.factorizationThread.isThreadRunning() && ! p.factorizing.load(); }, timeoutMs);
}

inline float* allocSignal (int S)
{
    return static_cast<float*> (std::calloc (static_cast<size_t> (S > 0 ? S : 1), sizeof (float)));
}

// Puts a result into the processor's main layer by hand, as a factorization
// of a mono (1) or stereo (2) sound of S samples with K components would
// leave it: component i holds the constant value (i + 1) / 16 on the left
// and minus that on the right; the mix pairs hold S samples each, and pair B
// holds a ramp so that the export has something to write.
inline void installResult (SorvaneAudioProcessor& p, int S, int K, int channels, double rate = 44100.0)
{
    NmfEngine& e = *p.engine;
    NmfLayer& L = *e.mainLayer;
    L.numSamples = S;
    L.sourceNumSamples = S;
    L.numChannels = channels;
    L.factorizedChannels = channels;
    L.sampleRate = rate;
    L.signalLoaded = 1;
    L.nmf.numComponents = K;
    L.stft.hop = 256;
    L.stft.numSamples = S;
    L.stft.numFrames = S / 256 + 5;

    L.componentOutL = static_cast<float**> (std::calloc (static_cast<size_t> (K), sizeof (float*)));
    L.numOutL = K;
    if (channels > 1)
    {
        L.componentOutR = static_cast<float**> (std::calloc (static_cast<size_t> (K), sizeof (float*)));
        L.numOutR = K;
    }
    for (int i = 0; i < K; ++i)
    {
        L.componentOutL[i] = allocSignal (S);
        for (int j = 0; j < S; ++j)
            L.componentOutL[i][j] = static_cast<float> (i + 1) / 16.0f;
        if (channels > 1)
        {
            L.componentOutR[i] = allocSignal (S);
            for (int j = 0; j < S; ++j)
                L.componentOutR[i][j] = -static_cast<float> (i + 1) / 16.0f;
        }
        L.stateMatrix[i][i] = cellValue (CellState::On);
    }
    L.numComponentsOut = K;

    const float centreL = static_cast<float> (std::cos (juce::MathConstants<double>::pi / 4.0));
    const float centreR = static_cast<float> (std::sin (juce::MathConstants<double>::pi / 4.0));
    for (int i = 0; i < kMaxComponents; ++i)
    {
        e.panLeft[i] = channels == 1 ? centreL : 1.0f;
        e.panRight[i] = channels == 1 ? centreR : 1.0f;
    }

    e.mixA = { allocSignal (S), allocSignal (S) };
    e.mixB = { allocSignal (S), allocSignal (S) };
    for (int j = 0; j < S; ++j)
    {
        e.mixB.left[j] = static_cast<float> (j % 1000) / 1000.0f - 0.5f;
        e.mixB.right[j] = -e.mixB.left[j] * 0.5f;
    }
    e.currentMix.set (e.mixB);
    e.lastWrittenPairIsA.store (0);

    L.isFactorized.store (1);
    L.hasResult = 1;
}

// Stands in for the host's audio thread: one "callback" about every
// millisecond, following the processor's protocol (count the callback,
// honour the hold, consume stop requests). In host mode a bar starts every
// barEvery callbacks (0: never). While playing it notes the sound length it
// sees, which the loader must not change under it.
//
// It presents itself as a host with blocks of kBlockSize samples: the loader
// then waits several such periods (about 1.5 s) for a callback before it
// takes it that no audio runs. On a loaded machine this thread may stall for
// far longer than its millisecond, and with the loader's shortest limit such
// a stall was taken for a stopped device (the stop then completed without
// the callback, and the tests that count the callback's stops failed).
class FakeAudioThread
{
public:
    static constexpr int kBlockSize = 16384;

    explicit FakeAudioThread (SorvaneAudioProcessor& processor, int barEveryCallbacks = 0)
        : p (processor), barEvery (barEveryCallbacks)
    {
        if (p.lastBlockSize.load() < kBlockSize)
            p.lastBlockSize.store (kBlockSize);
        worker = std::thread ([this] { loop(); });
    }

    ~FakeAudioThread() { stop(); }

    void stop()
    {
        running.store (false);
        if (worker.joinable())
            worker.join();
    }

    std::atomic<int> stops { 0 };           // stops consumed from a request
    std::atomic<int> heldStops { 0 };       // stops made because of the hold
    std::atomic<int> barStops { 0 };        // bar starts that turned stopOnNextBar into a stop
    std::atomic<int> blocks { 0 };
    std::atomic<int> lengthWhilePlaying { -1 }; // last numSamples seen while playing
    std::atomic<bool> lengthChangedWhilePlaying { false };

private:
    void loop()
    {
        while (running.load())
        {
            p.callbacksInFlight.fetch_add (1, std::memory_order_seq_cst);
            p.callbackCount.fetch_add (1);
            if (p.soundSwapHold.load (std::memory_order_seq_cst))
            {
                if (p.isPlaying.load())
                {
                    p.isPlaying.store (false);
                    p.engine->isPlaying.store (0);
                    p.transportChanged.store (true);
                    ++heldStops;
                }
            }
            else
            {
                const int block = ++blocks;
                if (p.isPlaying.load())
                {
                    const int seen = p.engine->mainLayer->numSamples;
                    const int before = lengthWhilePlaying.exchange (seen);
                    if (before >= 0 && before != seen)
                        lengthChangedWhilePlaying.store (true);

                    if (barEvery > 0 && block % barEvery == 0 && p.hostSync.load() && p.stopOnNextBar.exchange (false))
                    {
                        p.stopRequested.store (true);
                        ++barStops;
                    }
                    if (p.stopRequested.exchange (false))
                    {
                        p.isPlaying.store (false);
                        p.engine->isPlaying.store (0);
                        p.transportChanged.store (true);
                        ++stops;
                    }
                }
            }
            p.callbacksInFlight.fetch_sub (1, std::memory_order_seq_cst);
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }
    }

    SorvaneAudioProcessor& p;
    const int barEvery;
    std::atomic<bool> running { true };
    std::thread worker;
};

// Marks the processor as playing, as a start request outside host mode does.
inline void markPlaying (SorvaneAudioProcessor& p)
{
    p.isPlaying.store (true);
    p.engine->isPlaying.store (1);
}
} // namespace testsupport
