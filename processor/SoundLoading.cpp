// Loading of the main sound on the factorization thread, and the start of
// that thread from the message thread.
//
// The load reads and resamples the file into buffers of its own first; the
// sound that the audio thread plays (mainSound, the loop range, the layer's
// format) is only replaced after playback has stopped and while the audio
// callback is held off (soundSwapHold with no callback in flight), so the
// audio thread never sees a half-replaced sound. Everything a load needs is
// allocated before the previous sound is touched: a file too large for
// memory fails like a file that does not open and leaves the previous sound,
// its result and playback as they were.
#include "SorvaneAudioProcessor.h"
#include "SoundFileGuard.h"

#include "fresh_pages.h"
#include "nmf_engine.h"
#include "numeric/large_blocks.h"
#include "worker_pool.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <new>
#include <thread>
#include <vector>

#include <cxxabi.h>

#include <sys/stat.h>

namespace
{
constexpr int kWaitStepMs = 10;

// No callback for this many of the host's callback periods (the prepared
// block length at the prepared rate) means nobody is there to consume a stop
// request: no device running, host suspended. A host with large blocks calls
// back seldom (8192 samples at 44.1 kHz: every 186 ms), and a fixed limit
// below that period took a running host for a stopped one: the loader then
// ended the stop itself, without the fade-out and ignoring the bar.
constexpr double kNoCallbackPeriods = 4.0;
// Never less than this (tiny blocks), never more than this (a host that
// prepared an absurd block size must not hold a load for minutes).
constexpr double kNoCallbackFloorMs = 100.0;
constexpr double kNoCallbackCeilingMs = 10000.0;

// The load reads, resamples and copies in pieces of this many samples and
// looks at the thread's exit request between pieces, so a processor
// destroyed in the middle of a long load gets its worker back at once.
constexpr int kLoadChunk = 1 << 16;

// A stop armed for the next bar that has not come after this long is turned
// into an immediate stop, so a host that stops delivering bar positions
// cannot keep the load waiting for ever.
constexpr double kBarStopLimitMs = 30000.0;

// A callback in flight returns within one block; one that has not returned
// after this long is treated as hung and the load is given up.
constexpr double kCallbackReturnLimitMs = 2000.0;

double nowMs()
{
    return juce::Time::getMillisecondCounterHiRes();
}

// At its peak a load holds the file as read, the resampled copy and the
// layer's sanitised copy. It may take at most half of the machine's memory:
// a length claimed by a damaged header must not drive the machine into
// swapping or the out-of-memory killer before the allocation can fail.
bool loadFitsInMemory (uint64_t bytes)
{
    const int megabytes = juce::SystemStats::getMemorySizeInMegabytes();
    if (megabytes <= 0)
        return true; // unknown: the allocations themselves still fail cleanly
    return bytes <= static_cast<uint64_t> (megabytes) * 1024u * 1024u / 2u;
}

// JUCE's WAV and AIFF readers read through a buffer of 5760 bytes and never
// end on a frame larger than that: a header claiming thousands of channels
// or a huge sample size would hang the worker (and the host waiting for it)
// for ever. No sound this program can use comes near these bounds.
constexpr int kMaxChannels = 256;
constexpr uint64_t kMaxFrameBits = 4096u * 8u;

bool frameIsReadable (const juce::AudioFormatReader& reader)
{
    return reader.numChannels <= static_cast<unsigned int> (kMaxChannels)
           && static_cast<uint64_t> (reader.numChannels) * reader.bitsPerSample <= kMaxFrameBits;
}

juce::File fileForPath (const juce::String& path)
{
    if (path.isEmpty())
        return {};
    if (juce::File::isAbsolutePath (path))
        return juce::File (path);
    return juce::File::getCurrentWorkingDirectory().getChildFile (path);
}

// Only a regular file (or a link to one) is opened. A path from a state
// block or a dialog may name a FIFO, whose open blocks until some other
// process writes to it, or a device such as /dev/stdin or /dev/zero, which
// may block or never end; the worker thread would hang in the open or the
// read, and the host with it at its next state call or on closing.
bool isRegularFile (const juce::File& file)
{
    struct stat info {};
    return file != juce::File() && ::stat (file.getFullPathName().toRawUTF8(), &info) == 0 && S_ISREG (info.st_mode);
}

// A zero-filled float array owned by the layer once handed over (the engine
// releases its arrays with std::free).
struct SignalArray
{
    float* data = nullptr;

    bool allocate (int numSamples)
    {
        data = large_calloc_floats (static_cast<size_t> (std::max (numSamples, 1)));
        return data != nullptr;
    }

    float* release() noexcept
    {
        float* p = data;
        data = nullptr;
        return p;
    }

    ~SignalArray() { std::free (data); }
};

// The layer's copy of a channel: NaN and anything above 1000 (positive
// infinity included) become 0, while ordinary negative samples, even far
// below -1000, pass as they are. Only negative values so large that the
// spectrum's squared magnitude would overflow single precision (minus
// infinity included) are zeroed too: one such sample would otherwise turn
// the whole spectrogram, every component and the export into NaN.
constexpr float kLowestUsableSample = -1.0e14f;

void copySanitised (const float* source, float* destination, int numSamples) noexcept
{
    // Comparisons that are false for NaN, so the loop vectorises.
    for (int n = 0; n < numSamples; ++n)
    {
        const float v = source[n];
        destination[n] = (v <= 1000.0f && v >= kLowestUsableSample) ? v : 0.0f;
    }
}

// The channels of a buffer as blocks of new pages, asking for huge pages
// under them first: a 3-minute stereo sound is tens of megabytes per buffer,
// and page by page the first write to it costs more than reading the file.
std::vector<FreshBlock> newPages (juce::AudioBuffer<float>& buffer)
{
    std::vector<FreshBlock> blocks;
    const int n = buffer.getNumSamples();
    if (n <= 0)
        return blocks;
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
    {
        float* data = buffer.getWritePointer (ch);
        large_block_advise (data, sizeof (float) * static_cast<size_t> (n));
        blocks.push_back ({ data, static_cast<size_t> (n) });
    }
    return blocks;
}

// Faults in the pages of blocks on other threads while this one goes on
// (reads the file). finish() waits for all of them; the blocks must not be
// written before it returns, as the faulting writes zeros. Destroyed
// earlier, it stops at once and is joined, before the blocks may go away.
class BackgroundFaulting
{
public:
    explicit BackgroundFaulting (std::vector<FreshBlock> blocksToFault) : blocks (std::move (blocksToFault))
    {
        try
        {
            worker = std::thread ([this] {
                fault_in_blocks (blocks.data(), static_cast<int> (blocks.size()), nullptr, &stop);
            });
        }
        catch (const std::system_error&)
        {
            // No thread: the pages are faulted in when they are written.
        }
    }

    ~BackgroundFaulting()
    {
        stop.store (1);
        finish();
    }

    void finish()
    {
        if (worker.joinable())
            worker.join();
    }

private:
    std::vector<FreshBlock> blocks;
    std::atomic<uint8_t> stop { 0 };
    std::thread worker;

    JUCE_DECLARE_NON_COPYABLE (BackgroundFaulting)
};

// Brings every channel of in to out's length with a 5-point Lagrange
// interpolator at speedRatio (input samples per output sample). The channels
// are independent work and run side by side, each on a thread of its own
// with an interpolator of its own, freshly reset, so every channel comes out
// exactly as one pass over it on one thread gives, and the channels stay
// aligned. Each works in pieces and looks at shouldStop between them;
// false when one stopped.
template <typename ShouldStop>
bool resampleChannels (const juce::AudioBuffer<float>& in, juce::AudioBuffer<float>& out, double speedRatio,
                       const ShouldStop& shouldStop)
{
    const int channels = in.getNumChannels();
    const int length = in.getNumSamples();
    const int S = out.getNumSamples();
    const float* const* source = in.getArrayOfReadPointers();
    float* const* destination = out.getArrayOfWritePointers();
    // Past the file's end the interpolator reads silence from here, never
    // beyond the buffer.
    static const float silence[1] = { 0.0f };
    std::atomic<bool> stopped { false };

    auto channel = [&] (int ch, int) {
        const float* input = source[ch];
        float* output = destination[ch];
        // The interpolator keeps its state from piece to piece, so the
        // pieces join as one call over the whole channel would.
        juce::LagrangeInterpolator interpolator;
        interpolator.reset();
        int consumed = 0;
        for (int64_t piece = 0; piece < S; piece += kLoadChunk)
        {
            if (stopped.load() || shouldStop())
            {
                stopped.store (true);
                return;
            }
            const int produced = static_cast<int> (piece);
            const int count = std::min (kLoadChunk, S - produced);
            if (consumed < length)
                consumed += interpolator.process (speedRatio, input + consumed, output + produced, count, length - consumed, 0);
            else
                interpolator.process (speedRatio, silence, output + produced, count, 1, 0);
        }
    };
    const int threads = std::min (channels, worker_pool_default_threads());
    WorkerPool* pool = threads > 1 ? worker_pool_create (threads) : nullptr;
    worker_pool_for (pool, channels, channel);
    worker_pool_destroy (pool);
    return ! stopped.load();
}

// Default beats of a sound lasting the given seconds: twice the seconds
// rounded, made even above one bar, four beats each; at least one beat,
// since the beat grid divides by it.
int32_t defaultBeats (float seconds)
{
    const double half = std::round (static_cast<double> (seconds * 0.5f));
    int64_t u = static_cast<int64_t> (std::clamp (half, 0.0, 5.0e8)); // 4u stays a 32-bit count
    if (u > 1 && (u % 2) == 1)
        ++u;
    const int64_t beats = 4 * u;
    return beats == 0 ? 1 : static_cast<int32_t> (beats);
}
} // namespace

//==============================================================================
void SorvaneAudioProcessor::startFactorization (const juce::String& path, int numComponents)
{
    if (factorizationThread.isThreadRunning())
        return;

    // The engine's tables hold one to eight components; anything else is
    // never started.
    if (numComponents < 1 || numComponents > kMaxComponents)
        return;

    factorizationThread.setSoundPath (path);
    factorizationThread.numComponents.store (numComponents);
    // The run's load may name the main sound only if no restore comes first.
    runSoundSerial.store (soundRequestSerial.load());

    // Busy from the moment of the start, so no timer mistakes the gap
    // before the thread's first instruction for an idle worker.
    factorizing.store (true);
    if (! factorizationThread.startThread())
    {
        factorizing.store (false);
        return;
    }
    // The request is on its way: whether it loads decides the sound's name.
    requestedSoundPath = {};
}

//==============================================================================
double SorvaneAudioProcessor::noCallbackLimitMs() const
{
    const double rate = sampleRate.load();
    const int block = lastBlockSize.load();
    if (! (std::isfinite (rate) && rate > 0.0) || block <= 0)
        return kNoCallbackFloorMs;
    const double periodMs = 1000.0 * static_cast<double> (block) / rate;
    return std::clamp (kNoCallbackPeriods * periodMs, kNoCallbackFloorMs, kNoCallbackCeilingMs);
}

bool SorvaneAudioProcessor::waitForPlaybackToStop()
{
    uint32_t lastCount = callbackCount.load();
    const double started = nowMs();
    double lastAdvance = started;
    int pollsWithoutRequest = 0;
    const double noCallbackMs = noCallbackLimitMs();

    while (engine->isPlaying.load() != 0)
    {
        if (factorizationThread.threadShouldExit())
            return false;

        const double now = nowMs();
        const uint32_t count = callbackCount.load();
        if (count != lastCount)
        {
            lastCount = count;
            lastAdvance = now;
        }
        else if (now - lastAdvance >= noCallbackMs)
        {
            break; // no callback runs; the hold below completes the stop
        }

        // A stop at the next bar only comes while the host delivers bars in
        // host mode; without them, or after too long, it becomes a stop at
        // the end of the next block.
        const bool waitForBar = hostSync.load() && now - started < kBarStopLimitMs;
        if (stopOnNextBar.load() && ! stopRequested.load() && ! waitForBar)
        {
            stopRequested.store (true);
            stopOnNextBar.store (false);
        }

        // A request taken back while still playing (a second stop press in
        // host mode toggles the bar stop off) is made again. Two polls in a
        // row rule out the instant between the callback consuming a request
        // and clearing the playing flag.
        if (! stopOnNextBar.load() && ! stopRequested.load())
        {
            if (++pollsWithoutRequest >= 2)
            {
                if (waitForBar)
                    stopOnNextBar.store (true);
                else
                    stopRequested.store (true);
                pollsWithoutRequest = 0;
            }
        }
        else
        {
            pollsWithoutRequest = 0;
        }

        juce::Thread::sleep (kWaitStepMs);
    }

    return true;
}

bool SorvaneAudioProcessor::holdAudioThread()
{
    // Sequentially consistent on both sides: a callback that enters after
    // the in-flight count read 0 here is sure to see the hold.
    soundSwapHold.store (true, std::memory_order_seq_cst);

    const double started = nowMs();
    while (callbacksInFlight.load (std::memory_order_seq_cst) != 0)
    {
        if (factorizationThread.threadShouldExit() || nowMs() - started >= kCallbackReturnLimitMs)
        {
            soundSwapHold.store (false, std::memory_order_seq_cst);
            return false;
        }
        juce::Thread::sleep (kWaitStepMs);
    }
    return true;
}

void SorvaneAudioProcessor::stopPlaybackWhileHeld()
{
    // The audio thread is held off, so this thread may complete the stop the
    // callback would have made; otherwise playback would restart on the new
    // sound with stale requests the moment callbacks resume. The stretcher
    // is the audio thread's (and prepareToPlay's): it is reset by the next
    // callback, before it plays anything.
    stretcherResetPending.store (true);
    // Requests made for the sound that goes do not act on the new one.
    jumpRequests.voidAll();
    engine->swapPending.store (0);
    stopRequested.store (false);
    stopOnNextBar.store (false);
    fadeInRequested.store (false);
    isPlaying.store (false);
    engine->isPlaying.store (0);
    transportChanged.store (true);

    if (pendingHostSyncChange.exchange (false))
    {
        const bool on = pendingHostSyncValue.load();
        hostSync.store (on);
        bypassStretch.store (! on);
    }
}

//==============================================================================
int SorvaneAudioProcessor::loadSoundFile (const juce::String& path)
{
    NmfEngine& eng = *engine;
    NmfLayer& layer = *eng.mainLayer;

    const auto fail = [this]
    {
        loadFailed.store (true);
        return 1;
    };

    // The destructor asks the worker to exit and then waits for it without
    // a time limit (a thread killed by force cannot unwind through this
    // code), so every long step below looks at the request often.
    const auto exitRequested = [this] { return factorizationThread.threadShouldExit(); };

    struct StageOnExit
    {
        std::atomic<WorkerStage>& stage;
        ~StageOnExit() { stage.store (WorkerStage::idle); }
    } stageOnExit { workerStage };
    workerStage.store (WorkerStage::opening);

    // A file whose chunk table claims more than it holds never reaches a
    // format reader (they would allocate what it claims).
    const juce::File file = fileForPath (path);
    if (! isRegularFile (file) || ! SoundFileGuard::isSafeToOpen (file))
        return fail();

    std::unique_ptr<juce::AudioFormatReader> reader;
    try
    {
        reader.reset (formatManager.createReaderFor (file));
    }
    catch (abi::__forced_unwind&)
    {
        throw; // a cancelled thread must unwind, or the process aborts
    }
    catch (...)
    {
        reader.reset();
    }
    if (reader == nullptr || ! frameIsReadable (*reader))
        return fail();

    // Format of the file and of the result, in 32-bit sample indices.
    const double rate = sampleRate;
    const double fileRate = reader->sampleRate;
    const int64_t fileLength = reader->lengthInSamples;
    const int channels = static_cast<int> (reader->numChannels);
    constexpr auto maxIndex = static_cast<double> (std::numeric_limits<int32_t>::max());

    if (! (std::isfinite (rate) && rate > 0.0) || ! (std::isfinite (fileRate) && fileRate > 0.0)
        || channels < 1 || fileLength < 0 || static_cast<double> (fileLength) > maxIndex)
        return fail();

    const bool resample = fileRate != rate;
    const double resampledLength = resample ? std::floor (static_cast<double> (fileLength) * rate / fileRate)
                                            : static_cast<double> (fileLength);
    if (! (resampledLength >= 0.0 && resampledLength <= maxIndex))
        return fail();

    const int length = static_cast<int> (fileLength);
    const int S = static_cast<int> (resampledLength);
    const int signalChannels = std::min (channels, 2);

    const uint64_t peakBytes = sizeof (float)
                               * (static_cast<uint64_t> (channels) * static_cast<uint64_t> (length)
                                  + (resample ? static_cast<uint64_t> (channels) * static_cast<uint64_t> (S) : 0u)
                                  + static_cast<uint64_t> (signalChannels) * static_cast<uint64_t> (S));
    if (! loadFitsInMemory (peakBytes))
        return fail();

    juce::AudioBuffer<float> fileBuffer;
    juce::AudioBuffer<float> resampled;
    SignalArray newLeft, newRight;
    std::vector<FreshBlock> fileBlocks, laterBlocks;
    try
    {
        fileBuffer.setSize (channels, length);
        if (resample)
            resampled.setSize (channels, S);
        fileBlocks = newPages (fileBuffer);
        laterBlocks = newPages (resampled);
    }
    catch (const std::bad_alloc&)
    {
        return fail();
    }
    if (! newLeft.allocate (S) || (signalChannels > 1 && ! newRight.allocate (S)))
        return fail();

    // The buffers that are written after the read are faulted in on other
    // threads while this one waits for playback to stop and reads the file;
    // the read buffer itself is faulted in on every thread just before.
    std::unique_ptr<BackgroundFaulting> laterPages;
    try
    {
        laterBlocks.push_back ({ newLeft.data, static_cast<size_t> (S) });
        laterBlocks.push_back ({ newRight.data, static_cast<size_t> (signalChannels > 1 ? S : 0) });
        laterPages = std::make_unique<BackgroundFaulting> (std::move (laterBlocks));
    }
    catch (const std::bad_alloc&)
    {
        // Without the helper the pages are faulted in when they are written.
    }

    // Withdraw the previous result: nothing plays, shifts, shows or exports
    // it from here on. Kept so that a load given up below can hand it back.
    const uint8_t hadResult = layer.isFactorized.load();
    const uint8_t hadSignal = layer.signalLoaded;
    layer.isFactorized.store (0);
    layer.signalLoaded = 0;

    const auto giveUp = [&] (bool report)
    {
        layer.signalLoaded = hadSignal;
        layer.isFactorized.store (hadResult);
        if (report)
            loadFailed.store (true);
        return 1;
    };

    if (eng.isPlaying.load() != 0)
    {
        workerStage.store (WorkerStage::waitingForStop);
        if (hostSync.load())
            stopOnNextBar.store (true);
        else if (isPlaying.load())
            stopRequested.store (true);

        if (! waitForPlaybackToStop())
            return giveUp (false);
    }

    // Read the whole file and bring it to the processing rate, piece by
    // piece.
    workerStage.store (WorkerStage::reading);
    fault_in_blocks (fileBlocks.data(), static_cast<int> (fileBlocks.size()), nullptr);
    std::vector<float*> destination (static_cast<size_t> (channels));
    // (Positions in 64 bits: the last piece may end near the largest index.)
    for (int64_t piece = 0; piece < length; piece += kLoadChunk)
    {
        if (exitRequested())
            return giveUp (false);
        const int start = static_cast<int> (piece);
        const int count = std::min (kLoadChunk, length - start);
        for (int ch = 0; ch < channels; ++ch)
            destination[static_cast<size_t> (ch)] = fileBuffer.getWritePointer (ch) + start;
        try
        {
            if (! reader->read (destination.data(), channels, start, count))
                return giveUp (true);
        }
        catch (abi::__forced_unwind&)
        {
            throw;
        }
        catch (...)
        {
            return giveUp (true);
        }
    }

    if (resample)
    {
        workerStage.store (WorkerStage::resampling);
        if (laterPages != nullptr)
            laterPages->finish();
        if (! resampleChannels (fileBuffer, resampled, fileRate / rate, exitRequested))
            return giveUp (false);
        fileBuffer = juce::AudioBuffer<float>();
    }
    juce::AudioBuffer<float>& sound = resample ? resampled : fileBuffer;

    workerStage.store (WorkerStage::storing);
    if (laterPages != nullptr)
        laterPages->finish();
    for (int64_t piece = 0; piece < S; piece += kLoadChunk)
    {
        if (exitRequested())
            return giveUp (false);
        const int start = static_cast<int> (piece);
        const int count = std::min (kLoadChunk, S - start);
        copySanitised (sound.getReadPointer (0) + start, newLeft.data + start, count);
        if (signalChannels > 1)
            copySanitised (sound.getReadPointer (1) + start, newRight.data + start, count);
    }

    const bool formatChanged = length != layer.sourceNumSamples || channels != layer.numChannels
                               || rate != layer.sampleRate || S != layer.numSamples;

    // From here on the audio thread reads nothing of the sound.
    if (! holdAudioThread())
        return giveUp (! factorizationThread.threadShouldExit());

    if (isPlaying.load() || eng.isPlaying.load() != 0)
        stopPlaybackWhileHeld();

    if (formatChanged)
        playPosition.store (0);

    eng.bitsPerSample = static_cast<int32_t> (reader->bitsPerSample);
    mainSound = std::move (sound);

    layer.sourceNumSamples = length;
    layer.numSamples = S;
    layer.numChannels = channels;
    layer.sampleRate = rate;

    placeWholeNewSound (S);

    if (formatChanged)
    {
        const float seconds = static_cast<float> (S) / static_cast<float> (rate);
        soundSeconds.store (seconds);
        soundSecondsSet.store (true);
        const int32_t beats = defaultBeats (seconds);
        eng.beats.store (beats);
        syncBeats.store (beats);
    }

    std::free (layer.signalL);
    std::free (layer.signalR);
    layer.signalL = newLeft.release();
    layer.signalR = signalChannels > 1 ? newRight.release() : nullptr;
    layer.signalLoaded = 1;
    layer.stftReady = 0;

    // The decomposition that follows replaces both mix pairs by pairs of the
    // new length.
    eng.reallocMixBuffers = 1;

    soundSwapHold.store (false, std::memory_order_seq_cst);
    return 0;
}
