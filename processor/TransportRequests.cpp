// The message-thread side of playback: start and stop requests, host sync,
// looping, the loop range, jumps, the smoother targets, and the preparation
// of the buffers and the time-stretcher for a sample rate and block size.
//
// While playback is stopped most requests write the playback members
// directly; while it runs they become requests that the audio callback takes
// up at a defined point of a block. Jumps and loop ranges go as one record
// (JumpRequest.h); other requests that carry values store the values first
// and their flag last (release), and the callback loads the flag first
// (acquire).
#include "SorvaneAudioProcessor.h"

#include "StretcherLog.h"
#include "nmf_engine.h"

#include <rubberband/RubberBandStretcher.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
int32_t soundLength (const NmfEngine& engine) noexcept
{
    return engine.mainLayer != nullptr ? std::max (0, (int) engine.mainLayer->numSamples) : 0;
}

void toggle (std::atomic<bool>& flag) noexcept
{
    bool expected = flag.load (std::memory_order_acquire);
    while (! flag.compare_exchange_weak (expected, ! expected, std::memory_order_acq_rel))
    {
    }
}

// Time ratios the stretcher is made ready for (see prepareToPlay).
constexpr double kLowestPrimedRatio = 1.0 / 8.0;
constexpr double kHighestPrimedRatio = 64.0;

// Rubber Band sizes its analysis from the rate; keep it in a range the
// library handles even when a host reports a nonsensical rate.
size_t stretcherRate (double rate) noexcept
{
    if (! std::isfinite (rate) || rate < 8000.0)
        return 8000;
    if (rate > 768000.0)
        return 768000;
    return (size_t) rate;
}
} // namespace

void SorvaneAudioProcessor::setPlaying (bool on)
{
    if (! isPlaying.load (std::memory_order_acquire))
    {
        // Playback ran out just as a stop was asked for: the stop is done,
        // so its leftovers must not act on the next start.
        stopRequested.store (false, std::memory_order_release);
        if (pendingHostSyncChange.exchange (false, std::memory_order_acq_rel))
        {
            const bool value = pendingHostSyncValue.load (std::memory_order_acquire);
            hostSync.store (value);
            bypassStretch.store (! value);
        }
    }

    if (hostSync.load())
    {
        // A second press before the next bar takes the request back.
        toggle (on ? startOnNextBar : stopOnNextBar);
        return;
    }

    if (on)
    {
        // Nothing to play until the main layer holds a result (the mix
        // pairs may not match the loaded sound yet).
        const NmfLayer* layer = engine->mainLayer;
        if (layer == nullptr || layer->isFactorized.load (std::memory_order_acquire) == 0)
            return;
        // A request made just as the last playback stopped belongs to it.
        if (! isPlaying.load (std::memory_order_acquire))
            settleStoppedRequests();
        engine->isPlaying.store (1, std::memory_order_release);
        transportChanged.store (true, std::memory_order_release);
        fadeInRequested.store (true, std::memory_order_release);
        isPlaying.store (true, std::memory_order_release);
    }
    else if (isPlaying.load (std::memory_order_acquire))
    {
        stopRequested.store (true, std::memory_order_release);
    }
}

void SorvaneAudioProcessor::setHostSync (bool on)
{
    startOnNextBar.store (false, std::memory_order_release);
    stopOnNextBar.store (false, std::memory_order_release);

    if (isPlaying.load (std::memory_order_acquire))
    {
        // The new mode takes effect when this stop completes.
        pendingHostSyncValue.store (on, std::memory_order_release);
        pendingHostSyncChange.store (true, std::memory_order_release);
        if (hostSync.load())
            stopOnNextBar.store (true, std::memory_order_release);
        else
            stopRequested.store (true, std::memory_order_release);
        return;
    }

    hostSync.store (on);
    bypassStretch.store (! on);
}

void SorvaneAudioProcessor::setLooping (bool on)
{
    looping.store (on);
}

void SorvaneAudioProcessor::setPlayRange (int start, int end)
{
    const int32_t s = std::max (start, 0);
    const int32_t e = std::min (end, soundLength (*engine));

    pendingStart.store (s, std::memory_order_release);
    pendingEnd.store (e, std::memory_order_release);
    if (isPlaying.load (std::memory_order_acquire))
        return; // becomes active with the jump that the caller pairs with it

    settleStoppedRequests();
    playStart.store (s);
    playEnd.store (e);
}

void SorvaneAudioProcessor::resetPlayRange (int length)
{
    const int32_t e = std::max (0, std::min (length, soundLength (*engine)));

    // The pending range follows too, so that it always names the range the
    // user chose last, which a later jump carries and the state saves.
    pendingStart.store (0, std::memory_order_release);
    pendingEnd.store (e, std::memory_order_release);
    if (isPlaying.load (std::memory_order_acquire))
    {
        // Taken up at the end of the current block; it replaces a jump that
        // waits for its sample, which belongs to a range no longer chosen.
        publishJumpRequest (JumpRequest::When::rangeOnly, -1, 0, true);
        return;
    }
    settleStoppedRequests();
    playStart.store (0);
    playEnd.store (e);
}

void SorvaneAudioProcessor::placeWholeNewSound (int32_t length)
{
    jumpRequests.voidAll();
    pendingStart.store (0, std::memory_order_release);
    pendingEnd.store (length, std::memory_order_release);
    playStart.store (0);
    playEnd.store (length);
}

void SorvaneAudioProcessor::publishJumpRequest (JumpRequest::When when, int at, int destination, bool withPendingRange)
{
    JumpRequest request;
    request.when = when;
    request.at = at;
    request.destination = destination;
    // This request replaces the one before it whole, so a range that one
    // carried and the audio thread has not taken up yet (a selection waiting
    // for its grid line) goes with this one: the range drawn stays the range
    // that plays. Carried twice, it is applied twice, to the same effect.
    request.withRange = withPendingRange || rangeRequestPending();
    if (request.withRange)
    {
        request.rangeStart = pendingStart.load (std::memory_order_acquire);
        request.rangeEnd = pendingEnd.load (std::memory_order_acquire);
    }
    const uint32_t serial = jumpRequests.publish (request);
    if (request.withRange)
        rangeRequestSerial.store (serial);
}

void SorvaneAudioProcessor::settleStoppedRequests()
{
    const JumpRequest& last = jumpRequests.lastPublished();
    if (jumpRequests.isPending (last.serial))
    {
        // Published while playing, but playback stopped before the audio
        // thread took it up (it settles everything it took before it clears
        // isPlaying): carried out as a request made while stopped.
        if (last.withRange)
        {
            playStart.store (last.rangeStart);
            playEnd.store (last.rangeEnd);
        }
        if (last.when != JumpRequest::When::rangeOnly)
            playPosition.store (last.destination);
    }
    jumpRequests.voidAll();
}

bool SorvaneAudioProcessor::jumpRequestPending() const
{
    return jumpRequests.isPending (jumpRequests.lastPublished().serial);
}

void SorvaneAudioProcessor::requestJumpNow (int destination, bool withPendingRange)
{
    if (! isPlaying.load (std::memory_order_acquire))
    {
        settleStoppedRequests();
        playPosition.store (destination);
        return;
    }
    publishJumpRequest (JumpRequest::When::now, -1, destination, withPendingRange);
}

void SorvaneAudioProcessor::requestJumpAt (int sample, int destination, bool withPendingRange)
{
    if (! isPlaying.load (std::memory_order_acquire))
    {
        settleStoppedRequests();
        playPosition.store (destination);
        return;
    }
    // A negative sample would never be reached; 0 is taken at once.
    publishJumpRequest (JumpRequest::When::atSample, std::max (sample, 0), destination, withPendingRange);
}

void SorvaneAudioProcessor::requestJumpOnGrid (float gridStep, int destination, bool withPendingRange)
{
    if (! (gridStep > 0.0f) || ! std::isfinite (gridStep))
    {
        requestJumpNow (destination, withPendingRange);
        return;
    }
    // The next grid line after the read position, in single precision.
    const float line = (std::floor ((float) playPosition.load() / gridStep) + 1.0f) * gridStep;
    const int32_t length = soundLength (*engine);
    int32_t at = 0;
    if (line >= (float) length)
        at = length;
    else if (line > 0.0f)
        at = std::min ((int32_t) line, length);
    // A range that ends before that line wraps (or stops) first and would
    // never reach it: the jump would stay armed and fire much later, from
    // some pass of the loop, as a stale jump backwards. It happens at the
    // range end then.
    const int32_t rangeEnd = playEnd.load (std::memory_order_acquire);
    if (rangeEnd >= 0 && rangeEnd < at)
        at = rangeEnd;
    requestJumpAt (at, destination, withPendingRange);
}

void SorvaneAudioProcessor::setVolumeTarget (float gain)
{
    if (std::isfinite (gain))
        pendingVolumeTarget.store (std::max (0.0f, gain), std::memory_order_release);
}

void SorvaneAudioProcessor::setDryWetTarget (float wet)
{
    if (std::isfinite (wet))
        pendingDryWetTarget.store (juce::jlimit (0.0f, 1.0f, wet), std::memory_order_release);
}

void SorvaneAudioProcessor::setDryWetNow (float wet)
{
    if (! std::isfinite (wet))
        return;
    // A target handed over earlier is older than this value: drop it, so
    // the audio thread does not ramp away from the value just set.
    pendingDryWetTarget.store (-1.0f, std::memory_order_release);
    pendingDryWetNow.store (juce::jlimit (0.0f, 1.0f, wet), std::memory_order_release);
}

float SorvaneAudioProcessor::mixerParameterValue (const char* id, float fallback, float maximum) const
{
    // The knobs run from 0 to 100; the smoothers take a fraction of that.
    const std::atomic<float>* value = parameters.getRawParameterValue (id);
    if (value == nullptr)
        return fallback;
    const float v = value->load() / 100.0f;
    return std::isfinite (v) ? juce::jlimit (0.0f, maximum, v) : fallback;
}

void SorvaneAudioProcessor::prepareToPlay (double newSampleRate, int blockSize)
{
    // No exception may reach the host. A prepare that fails (memory
    // exhausted) leaves the processor unprepared: each block it is given
    // then is silent and stops playback, as a block larger than prepared
    // does, until a prepare succeeds.
    try
    {
        prepareAudio (newSampleRate, blockSize);
    }
    catch (...)
    {
        dropAudioBuffers();
    }
}

void SorvaneAudioProcessor::dropAudioBuffers() noexcept
{
    outputBuffer = juce::AudioBuffer<float>();
    mixBuffer = juce::AudioBuffer<float>();
    previousMixBuffer = juce::AudioBuffer<float>();
    stretcher.reset();
    for (int ch = 0; ch < 2; ++ch)
    {
        stretchIn[ch].reset();
        stretchOut[ch].reset();
    }
    stretchInSize = 0;
    stretchOutSize = 0;
}

void SorvaneAudioProcessor::prepareAudio (double newSampleRate, int blockSize)
{
    // The layer belongs to the worker while it runs (a host may prepare
    // again in the middle of a load); its run compares the rate itself when
    // it ends, and a playback it has not stopped yet is stopped here.
    // The new rate is stored before the busy flag is read; the worker
    // clears that flag before it reads the rate (FactorizationThread::run),
    // so a run ending right now cannot miss the change.
    sampleRate.store (newSampleRate);

    const NmfLayer* layer = engine->mainLayer;
    const bool workerIdle = ! factorizing.load();
    const double soundRate = workerIdle && layer != nullptr ? layer->sampleRate : 0.0;
    const bool soundLoaded = workerIdle && layer != nullptr && layer->signalLoaded != 0;

    if (isPlaying.load (std::memory_order_acquire) && (newSampleRate != soundRate || blockSize != lastBlockSize.load()))
        stopRequested.store (true, std::memory_order_release);

    if (soundLoaded && newSampleRate != soundRate)
        sampleRateChanged.store (true, std::memory_order_release);

    lastBlockSize.store (blockSize);

    const int block = std::max (0, blockSize);
    const int chunk = std::max (0, stretchBlockSize);
    const int mixSize = std::max (chunk, block);
    outputBuffer.setSize (2, block, false, true);
    mixBuffer.setSize (2, mixSize, false, true);
    previousMixBuffer.setSize (2, mixSize, false, true);

    // Both smoothers ramp over 0.1 s and start still; targets not yet taken
    // up are dropped with the old state. They start from what the mixer's
    // knobs show: a re-prepare (a device change, a host that prepares
    // again) must not throw the output back to half volume and fully wet
    // while the knobs still say otherwise. A fresh processor's parameters
    // hold the defaults, half volume and fully wet.
    const double steps = std::isfinite (newSampleRate) && newSampleRate > 0.0 ? std::floor (newSampleRate * 0.1) : 0.0;
    const int rampSteps = (int) std::min (steps, (double) std::numeric_limits<int>::max());
    pendingVolumeTarget.store (-1.0f, std::memory_order_release);
    pendingDryWetTarget.store (-1.0f, std::memory_order_release);
    pendingDryWetNow.store (-1.0f, std::memory_order_release);
    volumeSmoother.reset (rampSteps);
    volumeSmoother.setCurrentAndTargetValue (mixerParameterValue ("volume", 0.5f, 100.0f));
    dryWetSmoother.reset (rampSteps);
    dryWetSmoother.setCurrentAndTargetValue (mixerParameterValue ("dryWet", 1.0f, 1.0f));

    // The stretcher starts afresh on every call.
    stretcherResetPending.store (false);
    stretcher.reset();
    for (int ch = 0; ch < 2; ++ch)
    {
        stretchIn[ch].reset();
        stretchOut[ch].reset();
    }
    using RubberBand::RubberBandStretcher;
    stretcher = std::make_unique<RubberBandStretcher> (stretcherRate (newSampleRate), 2, stretcherLog,
                                                       RubberBandStretcher::OptionProcessRealTime
                                                           | RubberBandStretcher::OptionTransientsMixed,
                                                       1.0, 1.0);
    stretcher->setPitchScale (1.0);
    // Rubber Band grows its buffers when a new ratio needs more room, which
    // in the callback would mean allocating on the audio thread. Walking it
    // through the ratios a host tempo can ask for before the first block
    // sizes every buffer once; it ends where it was made, at ratio 1.
    // (Below a ratio of about 1/5 the library moves to a larger FFT and
    // reallocates its transient detector at every such move whatever was
    // prepared, so the walk stops at 1/8.)
    for (double r = kLowestPrimedRatio; r <= kHighestPrimedRatio; r *= 1.25)
        stretcher->setTimeRatio (r);
    stretcher->setTimeRatio (kHighestPrimedRatio);
    stretcher->setTimeRatio (1.0);
    for (int ch = 0; ch < 2; ++ch)
    {
        stretchIn[ch] = std::make_unique<float[]> ((size_t) chunk);
        stretchOut[ch] = std::make_unique<float[]> ((size_t) mixSize);
    }
    stretchInSize = chunk;
    stretchOutSize = mixSize;
}

void SorvaneAudioProcessor::releaseResources()
{
}
