// The audio callback. It plays the mix pair that the engine published from
// the read position inside the loop range, crossfades into a newly published
// pair, blends the wet mix with the dry main sound, time-stretches the blend
// when following the host, applies the fades around starts, stops, jumps and
// wraps, scales by the volume and measures the output levels.
//
// Runs on the audio thread only: no allocation, no lock, no wait. Everything
// the other threads ask for arrives through the atomics of the processor.
#include "SorvaneAudioProcessor.h"

#include "nmf_engine.h"

#include <rubberband/RubberBandStretcher.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include <cxxabi.h>

namespace
{
// A stretcher that keeps asking for input without producing output (an
// absurd ratio) must not hold the audio thread for ever: past this many
// chunks in one block the block delivers what the stretcher has.
constexpr int kMaxChunksPerBlock = 256;

// Gain ramp over a span of `span` samples: sample k gets g0 + k*(g1 - g0)/span,
// built by adding the step once per sample in single precision, so the end
// gain itself is never reached inside the span. Only the first `count`
// samples of the span are touched (count <= span).
void applyRamp (float* d, int count, int span, float g0, float g1) noexcept
{
    const float step = (g1 - g0) / (float) span;
    float g = g0;
    for (int k = 0; k < count; ++k)
    {
        d[k] *= g;
        g += step;
    }
}

void addWithRamp (float* d, const float* s, int count, int span, float g0, float g1) noexcept
{
    const float step = (g1 - g0) / (float) span;
    float g = g0;
    for (int k = 0; k < count; ++k)
    {
        d[k] += s[k] * g;
        g += step;
    }
}

// A ramp over [start, start + len) of both channels of a work buffer.
void rampBuffer (juce::AudioBuffer<float>& b, int start, int len, float g0, float g1) noexcept
{
    if (len <= 0)
        return;
    for (int ch = 0; ch < std::min (2, b.getNumChannels()); ++ch)
        applyRamp (b.getWritePointer (ch) + start, len, len, g0, g1);
}

int clampTo (int32_t v, int32_t hi) noexcept
{
    return v < 0 ? 0 : (v > hi ? hi : v);
}

// Copies [pos, pos + len) of each allocated array of a pair into a work
// buffer at offset v; a channel whose array does not exist yet is skipped.
void copyPair (const MixPair& pair, juce::AudioBuffer<float>& dest, int pos, int v, int len) noexcept
{
    const float* src[2] = { pair.left, pair.right };
    for (int ch = 0; ch < 2; ++ch)
        if (src[ch] != nullptr)
            std::memcpy (dest.getWritePointer (ch) + v, src[ch] + pos, sizeof (float) * (size_t) len);
}

// NaN and both infinities become 0; one comparison per sample, false for
// all three, so the loop vectorises.
void removeNonFinite (float* d, int n) noexcept
{
    constexpr float largest = std::numeric_limits<float>::max();
    for (int i = 0; i < n; ++i)
        d[i] = std::abs (d[i]) <= largest ? d[i] : 0.0f;
}

double rmsOf (const float* d, int n) noexcept
{
    if (n < 1)
        return 0.0;
    double sum = 0.0;
    for (int i = 0; i < n; ++i)
        sum += (double) d[i] * (double) d[i];
    return std::sqrt (sum / (double) n);
}

float levelDb (double rms) noexcept
{
    if (! (rms > 0.0))
        return -100.0f;
    return (float) std::max (20.0 * std::log10 (rms), -100.0);
}
} // namespace

// What one callback knows about its read-out while it runs the chunk loop.
struct SorvaneAudioProcessor::BlockCursor
{
    int numSamples = 0;          // S of the main layer
    int start = 0;               // loop range, clamped to [0, S]
    int end = 0;
    int pos = 0;                 // read position
    MixPair current;             // pair played in this block
    MixPair previous;            // pair faded out by a swap
    bool swapInBlock = false;    // a swap was published at the block start and not crossfaded yet
    bool startingBlock = false;  // playback starts in this block: a swap is taken without crossfade
    bool fadeInMarker = false;   // the next segment fades in (local to this call)
    bool rangeRanOut = false;    // the end of the range without looping: playback stops with this block
    JumpRequest made;            // the request whose jump was made in this block (serial 0: none);
                                 // its range becomes the loop range at the end of the block
};

void SorvaneAudioProcessor::publishSwap()
{
    if (engine->lastWrittenPairIsA.load (std::memory_order_acquire) != 0)
    {
        engine->currentMix.set (engine->mixA);
        engine->previousMix.set (engine->mixB);
    }
    else
    {
        engine->currentMix.set (engine->mixB);
        engine->previousMix.set (engine->mixA);
    }
}

// At a stop a remix that was published while the block ran (after its start)
// is taken up before the flag is cleared: the remix refuses while the flag is
// set, so clearing it without switching would leave the new mix unplayed.
void SorvaneAudioProcessor::settlePendingSwap()
{
    if (engine->swapPending.load (std::memory_order_acquire) != 0)
    {
        publishSwap();
        engine->swapPending.store (0, std::memory_order_release);
    }
}

void SorvaneAudioProcessor::takeJumpRequest()
{
    JumpRequest request;
    if (jumpRequests.take (request))
        armedJump = request; // replaces whatever was armed, whole
}

// A jump armed for a sample that playback never reached must not outlive
// the stop: on a later start it would fire as a jump nobody asked for then.
// The range that went with it (a selection made while playing) still
// becomes the loop range, as the waveform shows it; unless a new sound has
// voided it meanwhile.
void SorvaneAudioProcessor::dropArmedJump()
{
    const JumpRequest dropped = armedJump;
    armedJump = JumpRequest();
    if (dropped.serial == 0)
        return;
    if (dropped.withRange && ! jumpRequests.isVoid (dropped.serial))
    {
        playStart.store (dropped.rangeStart);
        playEnd.store (dropped.rangeEnd);
    }
    jumpRequests.settle (dropped.serial);
}

void SorvaneAudioProcessor::settleRequestsAtBarStart()
{
    dropArmedJump();
    JumpRequest left;
    if (jumpRequests.take (left))
    {
        armedJump = left;
        dropArmedJump();
    }
}

void SorvaneAudioProcessor::stopPlaybackNow()
{
    // Settled before the flag clears: the message thread, once it sees
    // playback stopped, carries out only what this thread never took up.
    dropArmedJump();
    isPlaying.store (false, std::memory_order_release);
    engine->isPlaying.store (0, std::memory_order_release);
    transportChanged.store (true, std::memory_order_release);
    settlePendingSwap();
}

// A stop that happens without a block-end fade (a block larger than
// prepared, or the loader holding the sound): the stop requests it fulfils
// are consumed and a pending host-sync change takes effect, so none of them
// lingers to cancel the next start.
void SorvaneAudioProcessor::completeRequestedStop()
{
    dropArmedJump();
    const bool wasPlaying = isPlaying.exchange (false, std::memory_order_acq_rel);
    const bool mirrorSet = engine->isPlaying.exchange (0, std::memory_order_acq_rel) != 0;
    if (! (wasPlaying || mirrorSet))
        return;

    transportChanged.store (true, std::memory_order_release);
    stopRequested.store (false, std::memory_order_release);
    stopOnNextBar.store (false, std::memory_order_release);
    if (stretcher != nullptr && (hostSync.load() || ! bypassStretch.load()))
        stretcher->reset();
    if (pendingHostSyncChange.exchange (false, std::memory_order_acq_rel))
    {
        const bool on = pendingHostSyncValue.load (std::memory_order_acquire);
        hostSync.store (on);
        bypassStretch.store (! on);
    }
}

void SorvaneAudioProcessor::followHostPosition()
{
    auto* head = getPlayHead();
    if (head == nullptr)
        return;
    const auto position = head->getPosition();
    if (! position.hasValue())
        return;

    const auto bpm = position->getBpm();
    if (! bpm.hasValue())
        hostSync.store (false);

    if (! position->getIsPlaying())
    {
        if (isPlaying.load (std::memory_order_acquire))
        {
            stopRequested.store (true, std::memory_order_release);
            stoppedByHost.store (true, std::memory_order_release);
            startOnNextBar.store (true, std::memory_order_release);
        }
        lastBarStartPpq = -1.0;
        return;
    }

    const auto lastBar = position->getPpqPositionOfLastBarStart();
    const auto ppqPos = position->getPpqPosition();
    double lb = 0.0;
    double ppq = 0.0;
    bool havePpq = true;
    if (lastBar.hasValue() && std::isfinite (*lastBar))
    {
        lb = std::round (*lastBar); // halves away from zero
        havePpq = ppqPos.hasValue() && std::isfinite (*ppqPos);
        ppq = havePpq ? *ppqPos : 0.0;
    }
    else
    {
        hostSync.store (false); // lb and ppq taken as 0: the block counts as a bar start
    }

    const bool freeGrid = engine->quantization.load() == 0.0f;
    if (freeGrid)
        syncBeats.store (engine->beats.load());

    const bool barStart = (havePpq && ppq == lb) || (lb != lastBarStartPpq && lastBarStartPpq != -1.0);
    if (barStart)
    {
        if (! freeGrid)
            syncBeats.store (engine->beats.load());

        const NmfLayer* layer = engine->mainLayer;
        const bool haveResult = layer != nullptr && layer->isFactorized.load (std::memory_order_acquire) != 0;
        if (startOnNextBar.load (std::memory_order_acquire) && haveResult)
        {
            // A stop request left over from before this start must not end it.
            // Nor may a jump requested just as the last playback stopped.
            if (! isPlaying.load (std::memory_order_acquire))
            {
                stopRequested.store (false, std::memory_order_release);
                settleRequestsAtBarStart();
            }
            playPosition.store (0);
            engine->isPlaying.store (1, std::memory_order_release);
            transportChanged.store (true, std::memory_order_release);
            fadeInRequested.store (true, std::memory_order_release);
            startOnNextBar.store (false, std::memory_order_release);
            isPlaying.store (true, std::memory_order_release);
        }
        else if (stopOnNextBar.exchange (false, std::memory_order_acq_rel))
        {
            // Stopped already (the range ran out before the bar): nothing to
            // stop, and a request left pending would cancel the next start.
            if (isPlaying.load (std::memory_order_acquire))
                stopRequested.store (true, std::memory_order_release);
            playPosition.store (0);
        }
    }
    lastBarStartPpq = lb;

    // The whole sound spans syncBeats beats of the host tempo. A tempo or
    // length that would give no finite positive ratio leaves the last ratio.
    if (bpm.hasValue() && soundSecondsSet.load (std::memory_order_acquire) && stretcher != nullptr)
    {
        const double tempo = *bpm;
        const double seconds = (double) soundSeconds.load();
        const double beats = (double) syncBeats.load();
        if (tempo > 0.0 && std::isfinite (tempo) && seconds > 0.0 && std::isfinite (seconds) && beats > 0.0)
        {
            const float r = (float) ((60.0 / tempo) * beats / seconds);
            if (std::isfinite (r) && r > 0.0f)
                stretcher->setTimeRatio (std::clamp ((double) r, lowestStretchRatio, highestStretchRatio));
        }
    }
}

void SorvaneAudioProcessor::readChunk (BlockCursor& c, int need)
{
    float* mix[2] = { mixBuffer.getWritePointer (0), mixBuffer.getWritePointer (1) };
    const int drySamples = mainSound.getNumSamples();
    const int dryChannels = mainSound.getNumChannels();
    const NmfLayer* layer = engine->mainLayer;
    const bool monoSound = layer == nullptr || layer->numChannels == 1 || dryChannels < 2;
    const float* dry[2] = { nullptr, nullptr };
    if (dryChannels > 0)
    {
        dry[0] = mainSound.getReadPointer (0);
        dry[1] = monoSound ? dry[0] : mainSound.getReadPointer (1);
    }

    int v = 0;
    int left = need;
    while (left > 0 && ! c.rangeRanOut)
    {
        // A looping read position past the range end (a jump beyond it)
        // starts over at the range start instead of reading nothing for ever.
        if (c.pos >= c.end && c.start < c.end && looping.load())
            c.pos = c.start;

        int len = std::min (left, c.end - c.pos);
        const bool armed = armedJump.serial != 0 && armedJump.when == JumpRequest::When::atSample;
        const int32_t jumpPoint = armed ? armedJump.at : -1;
        if (jumpPoint != -1 && jumpPoint - c.pos > 0)
            len = std::min (len, jumpPoint - c.pos);
        if (len <= 0)
        {
            // Nothing to read here (an empty range, or its end without
            // looping). A jump that is due is made all the same, without a
            // segment to fade out: left armed it would never be reached,
            // and playback would stay silent where it is.
            if (jumpPoint != -1 && c.pos >= jumpPoint)
            {
                c.made = armedJump;
                armedJump = JumpRequest();
                c.pos = clampTo (c.made.destination, c.numSamples);
                c.fadeInMarker = true;
                continue;
            }
            break;
        }

        if (c.swapInBlock)
            copyPair (c.previous, previousMixBuffer, c.pos, v, len);
        copyPair (c.current, mixBuffer, c.pos, v, len);

        if (c.swapInBlock)
        {
            if (! c.startingBlock)
            {
                rampBuffer (previousMixBuffer, v, len, 1.0f, 0.0f);
                rampBuffer (mixBuffer, v, len, 0.0f, 1.0f);
                for (int ch = 0; ch < 2; ++ch)
                    juce::FloatVectorOperations::add (mix[ch] + v, previousMixBuffer.getReadPointer (ch) + v, len);
            }
            engine->swapPending.store (0, std::memory_order_release);
            c.swapInBlock = false;
        }

        // Wet share: one smoother value per sample, shared by both channels.
        const float wetBefore = dryWetSmoother.getCurrentValue();
        if (dryWetSmoother.isSmoothing())
        {
            for (int k = 0; k < len; ++k)
            {
                const float g = dryWetSmoother.getNextValue();
                mix[0][v + k] *= g;
                mix[1][v + k] *= g;
            }
        }
        else
        {
            const float g = dryWetSmoother.getTargetValue();
            if (g != 1.0f)
                for (int ch = 0; ch < 2; ++ch)
                    juce::FloatVectorOperations::multiply (mix[ch] + v, g, len);
        }
        const float wetAfter = dryWetSmoother.getCurrentValue();

        // Dry blend, ramped when the wet share moved over the span.
        const float d0 = (float) (1.0 - (double) wetBefore);
        const float d1 = (float) (1.0 - (double) wetAfter);
        const int dryLen = std::min (len, drySamples - c.pos);
        if (dry[0] != nullptr && dryLen > 0 && ! (d0 == d1 && d0 == 0.0f))
        {
            for (int ch = 0; ch < 2; ++ch)
            {
                if (d0 == d1)
                    juce::FloatVectorOperations::addWithMultiply (mix[ch] + v, dry[ch] + c.pos, d0, dryLen);
                else
                    addWithRamp (mix[ch] + v, dry[ch] + c.pos, dryLen, len, d0, d1);
            }
        }

        if (c.fadeInMarker)
        {
            rampBuffer (mixBuffer, v, len, 0.0f, 1.0f);
            c.fadeInMarker = false;
        }

        left -= len;
        c.pos += len;

        if (jumpPoint != -1 && c.pos >= jumpPoint)
        {
            c.made = armedJump;
            armedJump = JumpRequest();
            c.pos = clampTo (c.made.destination, c.numSamples);
            rampBuffer (mixBuffer, v, len, 1.0f, 0.0f);
            c.fadeInMarker = true;
        }
        else if (c.pos >= c.end)
        {
            if (looping.load())
            {
                c.pos = c.start;
                if (c.start > 0 || c.end < c.numSamples)
                {
                    rampBuffer (mixBuffer, v, len, 1.0f, 0.0f);
                    c.fadeInMarker = true;
                }
            }
            else
            {
                // Playback stops once this block's requests are settled;
                // the rest of the chunk stays as it is.
                c.rangeRanOut = true;
                return;
            }
        }
        v += len;
    }
}

void SorvaneAudioProcessor::playBlock (int n)
{
    BlockCursor c;
    const NmfLayer* layer = engine->mainLayer;
    c.numSamples = layer != nullptr ? std::max (0, (int) layer->numSamples) : 0;

    // The newest request replaces the one armed before it.
    takeJumpRequest();

    // A remix published while playing: switch pairs now, crossfade below.
    if (engine->swapPending.load (std::memory_order_acquire) != 0)
    {
        publishSwap();
        c.swapInBlock = true;
    }
    c.current = engine->currentMix.get();
    c.previous = engine->previousMix.get();
    c.startingBlock = fadeInRequested.load (std::memory_order_acquire);

    const bool direct = bypassStretch.load() || stretcher == nullptr;

    c.start = clampTo (playStart.load(), c.numSamples);
    c.pos = clampTo (playPosition.load(), c.numSamples);
    c.end = clampTo (playEnd.load(), c.numSamples);
    playStart.store (c.start);
    playPosition.store (c.pos);
    playEnd.store (c.end);

    int avail = direct ? 0 : std::max (0, stretcher->available());
    const int chunkLimit = std::min ({ stretchBlockSize, stretchInSize, mixBuffer.getNumSamples() });
    int chunks = 0;
    while (avail < n)
    {
        if (direct)
        {
            readChunk (c, n);
            break;
        }

        const int need = (int) std::min<size_t> ((size_t) std::max (0, chunkLimit), stretcher->getSamplesRequired());
        readChunk (c, need);
        for (int ch = 0; ch < 2; ++ch)
            std::memcpy (stretchIn[ch].get(), mixBuffer.getReadPointer (ch), sizeof (float) * (size_t) need);
        const float* const in[2] = { stretchIn[0].get(), stretchIn[1].get() };
        stretcher->process (in, (size_t) need, false);
        avail = std::max (0, stretcher->available());
        if (++chunks >= kMaxChunksPerBlock)
            break;
    }
    playPosition.store (c.pos);

    if (direct)
    {
        for (int ch = 0; ch < 2; ++ch)
            outputBuffer.copyFrom (ch, 0, mixBuffer, ch, 0, n);
    }
    else
    {
        float* const out[2] = { stretchOut[0].get(), stretchOut[1].get() };
        const int wanted = std::min ({ n, avail, stretchOutSize });
        const int got = wanted > 0 ? (int) stretcher->retrieve (out, (size_t) wanted) : 0;
        for (int ch = 0; ch < 2; ++ch)
        {
            if (got > 0)
                outputBuffer.copyFrom (ch, 0, out[ch], got);
            if (got < n)
                outputBuffer.clear (ch, std::max (0, got), n - std::max (0, got));
        }
    }

    // Block-end requests. The fades are gains over the same block, so their
    // order does not matter; jumps and ranges are settled before a stop
    // clears the playing flag, so that the message thread, once it sees
    // playback stopped, finds nothing this thread has taken still open.
    if (fadeInRequested.exchange (false, std::memory_order_acq_rel))
        rampBuffer (outputBuffer, 0, n, 0.0f, 1.0f);

    if (fadeInNextBlock.exchange (false, std::memory_order_acq_rel))
        rampBuffer (outputBuffer, 0, n, 0.0f, 1.0f);

    // A request published while this block ran is taken up at its end,
    // unless playback has run out (the message thread carries such a
    // request out once it sees playback stopped).
    if (! c.rangeRanOut)
        takeJumpRequest();

    if (armedJump.serial != 0 && armedJump.when != JumpRequest::When::atSample)
    {
        c.made = armedJump;
        armedJump = JumpRequest();
        if (c.made.when == JumpRequest::When::now)
        {
            playPosition.store (clampTo (c.made.destination, c.numSamples));
            rampBuffer (outputBuffer, 0, n, 1.0f, 0.0f);
            fadeInNextBlock.store (true, std::memory_order_release);
        }
    }

    // The range that went with the jump made in this block (or sent alone).
    if (c.made.serial != 0)
    {
        if (c.made.withRange)
        {
            playStart.store (c.made.rangeStart);
            playEnd.store (c.made.rangeEnd);
        }
        jumpRequests.settle (c.made.serial);
    }

    if (c.rangeRanOut)
    {
        // In direct mode there is no fade: the rest of the block is silence.
        stopPlaybackNow();
        if (hostSync.load())
            stopRequested.store (true, std::memory_order_release);
    }

    if (stopRequested.exchange (false, std::memory_order_acq_rel))
    {
        stopPlaybackNow();
        rampBuffer (outputBuffer, 0, n, 1.0f, 0.0f);
        // A stretcher that was fed keeps the tail of this sound; drop it so
        // the next start does not replay it.
        if (stretcher != nullptr && (hostSync.load() || ! direct))
            stretcher->reset();
        if (pendingHostSyncChange.exchange (false, std::memory_order_acq_rel))
        {
            const bool on = pendingHostSyncValue.load (std::memory_order_acquire);
            hostSync.store (on);
            bypassStretch.store (! on);
        }
    }
}

void SorvaneAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    // No exception may reach the host (one from a host's play head, from
    // the stretcher or from JUCE): the block it interrupted is given as
    // silence, without allocating, and the next block plays as usual.
    try
    {
        renderBlock (buffer);
    }
    catch (abi::__forced_unwind&)
    {
        throw; // a cancelled audio thread must unwind, or the process aborts
    }
    catch (...)
    {
        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            buffer.clear (ch, 0, std::max (0, buffer.getNumSamples()));
        levelLeftDb.store (-100.0f);
        levelRightDb.store (-100.0f);
    }
}

void SorvaneAudioProcessor::renderBlock (juce::AudioBuffer<float>& buffer)
{
    juce::ScopedNoDenormals noDenormals;

    // The loader raises soundSwapHold and then waits for this count to reach
    // zero; counting in before reading the hold (both sequentially
    // consistent) means either the loader waits for this call or this call
    // sees the hold.
    callbacksInFlight.fetch_add (1, std::memory_order_seq_cst);
    callbackCount.fetch_add (1, std::memory_order_relaxed);
    struct CountOut
    {
        std::atomic<int32_t>& count;
        ~CountOut() { count.fetch_sub (1, std::memory_order_seq_cst); }
    } countOut { callbacksInFlight };

    const int n = std::max (0, buffer.getNumSamples());
    const int hostChannels = buffer.getNumChannels();
    for (int ch = 0; ch < hostChannels; ++ch)
        buffer.clear (ch, 0, n);
    if (n == 0)
        return;

    // Smoother targets handed over by the message thread.
    const float volumeTarget = pendingVolumeTarget.exchange (-1.0f, std::memory_order_acq_rel);
    if (volumeTarget >= 0.0f)
        volumeSmoother.setTargetValue (volumeTarget);
    // A value to take at once (set while stopped) comes before a target
    // handed over after it.
    const float wetNow = pendingDryWetNow.exchange (-1.0f, std::memory_order_acq_rel);
    if (wetNow >= 0.0f)
        dryWetSmoother.setCurrentAndTargetValue (wetNow);
    const float wetTarget = pendingDryWetTarget.exchange (-1.0f, std::memory_order_acq_rel);
    if (wetTarget >= 0.0f)
        dryWetSmoother.setTargetValue (wetTarget);

    const bool prepared = n <= outputBuffer.getNumSamples() && outputBuffer.getNumChannels() >= 2
                          && mixBuffer.getNumChannels() >= 2 && previousMixBuffer.getNumChannels() >= 2;
    bool silent = true;

    if (soundSwapHold.load (std::memory_order_seq_cst))
    {
        // The loader is replacing the sound: stop at once and read nothing.
        // The mix views are the loader's now, so the pending swap is dropped
        // without switching pairs.
        completeRequestedStop();
        engine->swapPending.store (0, std::memory_order_release);
    }
    else if (! prepared)
    {
        // Larger than prepared (or never prepared): stop without a fade.
        completeRequestedStop();
        settlePendingSwap();
    }
    else
    {
        outputBuffer.clear();
        mixBuffer.clear();
        previousMixBuffer.clear();

        // The loader stopped playback itself while no callback ran: what the
        // stretcher still holds belongs to the previous sound.
        if (stretcherResetPending.exchange (false, std::memory_order_acq_rel) && stretcher != nullptr)
            stretcher->reset();
        // Nor may a jump it found armed outlive that stop.
        if (armedJump.serial != 0 && ! isPlaying.load (std::memory_order_acquire))
            dropArmedJump();

        if (hostSync.load())
            followHostPosition();

        if (isPlaying.load (std::memory_order_acquire))
            playBlock (n);
        silent = false;
    }

    if (! silent)
        for (int ch = 0; ch < std::min (2, hostChannels); ++ch)
            buffer.addFrom (ch, 0, outputBuffer, ch, 0, n);

    // Volume: one smoother value per sample, shared by all channels.
    if (volumeSmoother.isSmoothing())
    {
        for (int i = 0; i < n; ++i)
        {
            const float g = volumeSmoother.getNextValue();
            for (int ch = 0; ch < hostChannels; ++ch)
                buffer.getWritePointer (ch)[i] *= g;
        }
    }
    else
    {
        const float g = volumeSmoother.getTargetValue();
        if (g == 0.0f)
            for (int ch = 0; ch < hostChannels; ++ch)
                buffer.clear (ch, 0, n);
        else if (g != 1.0f)
            for (int ch = 0; ch < hostChannels; ++ch)
                juce::FloatVectorOperations::multiply (buffer.getWritePointer (ch), g, n);
    }

    // The dry sound is played as it was read, and a damaged float file may
    // hold NaN or infinities. None may reach the host: one such sample
    // silences or wrecks everything after it on the host's mix bus.
    for (int ch = 0; ch < hostChannels; ++ch)
        removeNonFinite (buffer.getWritePointer (ch), n);

    levelLeftDb.store (hostChannels > 0 ? levelDb (rmsOf (buffer.getReadPointer (0), n)) : -100.0f);
    levelRightDb.store (hostChannels > 1 ? levelDb (rmsOf (buffer.getReadPointer (1), n)) : -100.0f);
}
