// The processor driven the way a careless host drives it, with the editor's
// timer standing in for the editor: prepared again and again at every common
// rate with odd block sizes; blocks of no samples and blocks larger than
// prepared; parameters moved from the audio thread; transport, mix and range
// requests, state saves and restores, loads and factorizations from the
// message thread while blocks run; a play head whose tempo and bars jump and
// whose fields go missing or make no sense; and processors destroyed in the
// middle of a factorization. Every output sample must be finite and within
// [-4, 4], and nothing may hang (every wait is bounded by a watchdog).
//
// Random choices are seeded, so each thread's sequence of actions is the
// same on every run; only their interleaving varies.
#include "processor_test_support.h"
#include "watchdog.h"

#include "remix.h"

#include <limits>
#include <random>

using namespace testsupport;

namespace
{
constexpr float kBound = 4.0f;

// A play head the audio thread moves between blocks, as a host does.
class JumpingPlayHead : public juce::AudioPlayHead
{
public:
    juce::Optional<PositionInfo> getPosition() const override
    {
        if (! present)
            return {};
        return info;
    }

    // Moves on by one block, and now and then jumps or loses its way.
    void advance (std::mt19937& random, int blockSize, double rate)
    {
        std::uniform_int_distribution<int> percent (0, 99);
        present = percent (random) >= 3;

        if (percent (random) < 8)
        {
            const double tempi[] = { 120.0, 93.7, 60.0, 174.0, 0.0, -120.0,
                                     std::numeric_limits<double>::quiet_NaN(),
                                     std::numeric_limits<double>::infinity(), 1.0e-3, 1.0e4 };
            tempo = tempi[std::uniform_int_distribution<int> (0, 9) (random)];
        }
        if (percent (random) < 3)
            playing = ! playing;

        const double sane = std::isfinite (tempo) && tempo > 0.0 && tempo < 1000.0 ? tempo : 120.0;
        ppq += blockSize / rate * sane / 60.0;
        if (percent (random) < 5) // the host relocates, anywhere
        {
            const double places[] = { 0.0, 3.999, 4.0, 17.5, -8.0, 1.0e9,
                                      std::numeric_limits<double>::quiet_NaN() };
            ppq = places[std::uniform_int_distribution<int> (0, 6) (random)];
        }

        PositionInfo p;
        p.setIsPlaying (playing);
        if (percent (random) >= 5)
            p.setBpm (tempo);
        const double bar = std::floor (ppq / 4.0) * 4.0;
        if (percent (random) >= 5)
            p.setPpqPositionOfLastBarStart (percent (random) < 2 ? bar + 0.5 : bar);
        if (percent (random) >= 5)
            p.setPpqPosition (ppq);
        info = p;
    }

private:
    PositionInfo info;
    bool present = true;
    bool playing = true;
    double tempo = 120.0;
    double ppq = 0.0;
};

// The host's audio thread: blocks of random sizes (none, smaller, the
// prepared size, larger than prepared) with parameter changes between them.
class TortureAudioThread
{
public:
    TortureAudioThread (SorvaneAudioProcessor& processor, double rate, int preparedSize, int blocks, uint32_t seed)
        : p (processor), sampleRate (rate), prepared (preparedSize), quota (blocks), random (seed)
    {
        p.setPlayHead (&head);
        worker = std::thread ([this] { run(); });
    }

    ~TortureAudioThread()
    {
        stopNow.store (true);
        worker.join();
        p.setPlayHead (nullptr);
    }

    bool finished() const { return done.load(); }

    std::atomic<int> badSamples { 0 };
    std::atomic<int> blocksPlayed { 0 };
    float worst = 0.0f; // read after the thread ended

private:
    void run()
    {
        const auto& params = p.getParameters();
        juce::AudioBuffer<float> buffer (2, prepared * 2 + 1);
        juce::MidiBuffer midi;
        std::uniform_int_distribution<int> percent (0, 99);

        for (int b = 0; b < quota && ! stopNow.load(); ++b)
        {
            int n = prepared;
            const int kind = percent (random);
            if (kind < 5)
                n = 0;
            else if (kind < 9)
                n = prepared + 1 + static_cast<int> (random() % static_cast<uint32_t> (prepared));
            else if (kind < 30)
                n = 1 + static_cast<int> (random() % static_cast<uint32_t> (prepared));

            // A VST3 host hands parameter changes over on this thread.
            if (percent (random) < 20 && ! params.isEmpty())
                params[static_cast<int> (random() % static_cast<uint32_t> (params.size()))]->setValue (
                    std::uniform_real_distribution<float> (0.0f, 1.0f) (random));

            head.advance (random, n, sampleRate);
            juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), 2, n);
            p.processBlock (block, midi);

            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < n; ++i)
                {
                    const float v = block.getSample (ch, i);
                    if (! (std::abs (v) <= kBound))
                        ++badSamples;
                    else
                        worst = std::max (worst, std::abs (v));
                }
            ++blocksPlayed;
            if (b % 8 == 0)
                std::this_thread::yield();
        }
        done.store (true);
    }

    SorvaneAudioProcessor& p;
    const double sampleRate;
    const int prepared;
    const int quota;
    std::mt19937 random;
    JumpingPlayHead head;
    std::atomic<bool> stopNow { false };
    std::atomic<bool> done { false };
    std::thread worker;
};

class HostTorture : public ::testing::Test
{
protected:
    juce::ScopedJuceInitialiser_GUI juceRuntime;
    TempFolder temp;

    // What the editor's 30 ms timer does with the processor's notices.
    static void editorTick (SorvaneAudioProcessor& p)
    {
        if (p.stateRestored.load())
        {
            p.stateRestored.store (false);
            p.loadingState.store (false);
            p.remixIfIdle();
        }
        if (! p.loadingState.load() && ! p.factorizing.load() && p.engine->resultReady.exchange (0) != 0)
        {
            layer_reset_matrix (p.engine->mainLayer);
            p.remixIfIdle();
        }
        p.loadFailed.store (false);
    }

    // One random request of the editor or the host's message thread.
    static void messageThreadAction (SorvaneAudioProcessor& p, std::mt19937& random,
                                     const std::vector<juce::String>& sounds, juce::MemoryBlock& savedState)
    {
        // The editor reads the layer only while the worker is idle, as here;
        // otherwise it goes on with what it last saw.
        static int K = 1, S = 1;
        if (! p.factorizing.load())
        {
            K = std::max (1, static_cast<int> (p.engine->mainLayer->nmf.numComponents));
            S = std::max (1, static_cast<int> (p.engine->mainLayer->numSamples));
        }
        const auto below = [&random] (int n) { return static_cast<int> (random() % static_cast<uint32_t> (std::max (1, n))); };

        // Requests that work on the loaded sound or its components (ranges,
        // jumps, gains, shifts) come only while the worker is idle: the
        // editor offers them only while a result is shown, and the worker
        // owns the layer while it runs. Transport switches, the output
        // smoothers, state calls and loads come at any time.
        int action = below (20);
        if (p.factorizing.load() && ((action >= 5 && action <= 8) || (action >= 11 && action <= 14) || action >= 18))
            action = below (5);

        switch (action)
        {
            case 0: case 1: p.setPlaying (true); break;
            case 2: p.setPlaying (false); break;
            case 3: p.setHostSync (below (2) == 0); break;
            case 4: p.setLooping (below (3) != 0); break;
            case 5: { const int a = below (S + 100) - 50; p.setPlayRange (a, a + below (S)); break; }
            case 6: p.requestJumpNow (below (S + 10) - 5, below (2) == 0); break;
            case 7: p.requestJumpAt (below (S), below (S), below (2) == 0); break;
            case 8: p.requestJumpOnGrid (static_cast<float> (below (S)) * 0.25f, below (S), below (2) == 0); break;
            case 9: p.setVolumeTarget (std::uniform_real_distribution<float> (0.0f, 1.0f) (random)); break;
            case 10: p.setDryWetTarget (std::uniform_real_distribution<float> (0.0f, 1.0f) (random)); break;
            case 11: p.setComponentGain (below (K + 2) - 1, std::uniform_real_distribution<float> (0.0f, 2.0f) (random)); break;
            case 12: p.setSoloMode (below (2) == 0); break;
            case 13: p.shiftComponent (below (K), below (9) - 4); break;
            case 14: p.resetAllTimeShifts(); break;
            case 15: p.getStateInformation (savedState); break;
            case 16:
                if (savedState.getSize() > 0)
                    p.setStateInformation (savedState.getData(), static_cast<int> (savedState.getSize()));
                break;
            case 17:
            {
                // Load and factorize while playing.
                p.mainSoundPath = sounds[static_cast<size_t> (below (static_cast<int> (sounds.size())))];
                p.startFactorization (p.mainSoundPath, 1 + below (4));
                break;
            }
            case 18: p.resetPlayRange (S); break;
            default: p.playPosition.store (below (S)); break;
        }
    }
};
} // namespace

TEST_F (HostTorture, RatesBlockSizesRequestsStateAndLoadsWhileBlocksRun)
{
    Watchdog wholeTest ("host torture", std::chrono::minutes (10));

    const std::vector<juce::String> sounds {
        writeWav (temp.file ("stereo.wav"), makeMusic (2, 13230, 44100.0), 44100.0, 16).getFullPathName(),
        writeWav (temp.file ("mono.wav"), makeMusic (1, 9600, 48000.0), 48000.0, 24).getFullPathName(),
        temp.file ("missing.wav").getFullPathName(),
    };

    SorvaneAudioProcessor p;
    std::mt19937 random (20261217);
    juce::MemoryBlock savedState;

    // A first result, so that there is something to play from the start.
    p.prepareToPlay (44100.0, 512);
    p.mainSoundPath = sounds[0];
    p.startFactorization (sounds[0], 3);
    ASSERT_TRUE (waitForWorker (p, 60000));
    editorTick (p);
    p.getStateInformation (savedState);

    int round = 0;
    for (const double rate : { 22050.0, 44100.0, 48000.0, 96000.0, 192000.0 })
        for (const int blockSize : { 1, 17, 64, 512, 4096 })
        {
            SCOPED_TRACE (juce::String (rate) + " Hz, " + juce::String (blockSize) + " samples");
            Watchdog watchdog ("round at " + std::to_string (rate) + " Hz, block " + std::to_string (blockSize),
                               std::chrono::seconds (180));

            // Hosts prepare while no block runs.
            p.prepareToPlay (rate, blockSize);

            const int blocks = blockSize <= 17 ? 400 : (blockSize >= 4096 ? 40 : 150);
            TortureAudioThread audio (p, rate, blockSize, blocks, static_cast<uint32_t> (1000 + round++));
            while (! audio.finished())
            {
                messageThreadAction (p, random, sounds, savedState);
                juce::MessageManager::getInstance()->runDispatchLoopUntil (1); // the restore timer
                editorTick (p);
            }
            EXPECT_EQ (audio.badSamples.load(), 0);
        }

    // Whatever is still running ends.
    ASSERT_TRUE (waitForWorker (p, 60000));
}

// A long sound written block by block, so that even ten minutes never sit
// in memory: two tones that take turns and a click every 50 ms, with a
// little noise, so that a lossless coder has real work to do.
juce::File writeLongSound (const juce::File& file, juce::AudioFormat& format, double seconds, double rate)
{
    file.deleteFile();
    std::unique_ptr<juce::OutputStream> out = file.createOutputStream();
    if (out == nullptr)
        return {};
    std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (out.get(), rate, 2, 16, {}, 0));
    if (writer == nullptr)
        return {};
    out.release();

    const int block = static_cast<int> (rate);
    juce::AudioBuffer<float> buffer (2, block);
    uint32_t noise = 1;
    const auto total = static_cast<int64_t> (seconds * rate);
    for (int64_t done = 0; done < total; done += block)
    {
        const int n = static_cast<int> (std::min<int64_t> (block, total - done));
        for (int j = 0; j < n; ++j)
        {
            const double t = static_cast<double> (done + j) / rate;
            const bool first = std::fmod (t, 0.2) < 0.1;
            double v = 0.3 * std::sin (2.0 * juce::MathConstants<double>::pi * (first ? 330.0 : 1320.0) * t);
            if (std::fmod (t, 0.05) < 0.002)
                v += 0.4;
            noise = noise * 1664525u + 1013904223u;
            v += 0.01 * (static_cast<double> (noise >> 8) / 16777216.0 - 0.5);
            buffer.setSample (0, j, static_cast<float> (v));
            buffer.setSample (1, j, static_cast<float> (0.8 * v));
        }
        if (! writer->writeFromAudioSampleBuffer (buffer, 0, n))
            return {};
    }
    return file;
}

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr auto kPromptDestruction = std::chrono::seconds (60);
#else
constexpr auto kPromptDestruction = std::chrono::milliseconds (1500);
#endif

// Ten minutes of stereo FLAC at 44.1 kHz, written once per run of the test
// program: decoding it takes seconds, longer than a host waits for a
// plug-in to go away.
const juce::File& tenMinuteFlac()
{
    static TempFolder folder; // removed when the program ends
    static const juce::File file = [] {
        juce::FlacAudioFormat flac;
        return writeLongSound (folder.file ("ten_minutes.flac"), flac, 600.0, 44100.0);
    }();
    return file;
}

// Closing a project or removing the plug-in while a long sound loads: the
// processor is destroyed early in the read, during the resampling (the file
// is at 44.1 kHz, the host at 48 kHz) and during the decomposition of a
// sound long enough for it to be really at work. Each time the destructor
// returns promptly with the worker ended, and the host process lives on.
TEST_F (HostTorture, ProcessorDestroyedAtEveryMomentOfALongLoad)
{
    using Stage = SorvaneAudioProcessor::WorkerStage;
    const juce::File& tenMinutes = tenMinuteFlac();
    ASSERT_TRUE (tenMinutes.existsAsFile());
    juce::WavAudioFormat wav;
    const juce::File ninetySeconds = writeLongSound (temp.file ("ninety_seconds.wav"), wav, 90.0, 48000.0);
    ASSERT_TRUE (ninetySeconds.existsAsFile());

    struct Case
    {
        const char* moment;
        juce::File sound;
        Stage stage;
    };
    const Case cases[] = {
        { "early in the read", tenMinutes, Stage::reading },
        { "during the resampling", tenMinutes, Stage::resampling },
        { "during the decomposition", ninetySeconds, Stage::factorizing },
    };

    for (const Case& c : cases)
    {
        SCOPED_TRACE (c.moment);
        Watchdog watchdog (std::string ("destruction ") + c.moment, std::chrono::seconds (120));
        auto p = std::make_unique<SorvaneAudioProcessor>();
        p->prepareToPlay (48000.0, 512);
        p->startFactorization (c.sound.getFullPathName(), 8);

        const NmfLayer& layer = *p->engine->mainLayer;
        ASSERT_TRUE (pumpUntil ([&] {
            const Stage now = p->workerStage.load();
            // In the decomposition: once its iterations are under way.
            return c.stage == Stage::factorizing ? now == Stage::factorizing && layer.progress.load() > 0.0
                                                 : now >= c.stage;
        }, 90000));
        EXPECT_TRUE (p->factorizationThread.isThreadRunning());

        const auto started = std::chrono::steady_clock::now();
        p.reset();
        const auto took = std::chrono::steady_clock::now() - started;
        // The load polls the exit request every piece of 65536 samples and
        // the decomposition its cancel flag every iteration, so the worker
        // ends within milliseconds; a load that did not poll would decode
        // the rest of ten minutes of FLAC first, seconds even in a Release
        // build. The sanitizer builds run many times slower on a machine
        // that runs other suites too, so there the bound only says that the
        // destruction ends at all.
        EXPECT_LT (took, kPromptDestruction)
            << std::chrono::duration_cast<std::chrono::milliseconds> (took).count() << " ms";
    }
}
