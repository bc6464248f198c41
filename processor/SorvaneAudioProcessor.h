// The audio processor: owns the engine, the worker thread, the parameter
// tree, the main sound, the audio work buffers and the time-stretcher, and
// the flags through which the message thread, the audio thread and the worker
// thread talk.
//
// Threads: M = message thread (editor, timers, host's prepare/state calls),
// A = audio thread (processBlock), W = the factorization thread. Every flag
// and position two threads touch is an atomic, set by one side and cleared by
// the side that consumes it. A request that carries values (a jump, a pending
// range, a host-sync change) is published by storing the values first and the
// flag last with release order; the audio thread loads the flag first with
// acquire order. The audio thread never allocates, locks or waits.
#pragma once

#include "FactorizationThread.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <atomic>
#include <cstdint>
#include <memory>

struct NmfEngine;

namespace RubberBand
{
class RubberBandStretcher;
}

class SorvaneAudioProcessor : public juce::AudioProcessor, public juce::Timer
{
public:
    SorvaneAudioProcessor();
    ~SorvaneAudioProcessor() override;

    static BusesProperties makeBusesProperties();
    static juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

    //==================================================================
    // AudioProcessor overrides
    const juce::String getName() const override;
    void prepareToPlay (double sampleRate, int blockSize) override;
    void releaseResources() override;
    using juce::AudioProcessor::processBlock;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    bool isMidiEffect() const override;
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;
    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int) override;
    const juce::String getProgramName (int) override;
    void changeProgramName (int, const juce::String&) override;
    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    // Timer: runs only after a state restore.
    void timerCallback() override;

    //==================================================================
    // Transport requests (message thread)
    void setPlaying (bool on);
    void setHostSync (bool on);
    void setLooping (bool on);
    void setPlayRange (int start, int end);
    void resetPlayRange (int length);
    // Jumps while playing; while stopped the caller writes playPosition.
    void requestJumpNow (int destination, bool withPendingRange);
    void requestJumpAt (int sample, int destination, bool withPendingRange);
    // Jump at the next grid line after the read position; gridStep in samples.
    void requestJumpOnGrid (float gridStep, int destination, bool withPendingRange);
    // Targets of the output smoothers; the audio thread applies them at the
    // start of its next block.
    void setVolumeTarget (float gain);
    void setDryWetTarget (float wet);

    //==================================================================
    // Mix operations (message thread)
    void remixIfIdle();
    void setComponentGain (int component, float gain);
    void setSoloMode (bool on);
    void shiftComponent (int component, int steps);
    void resetAllTimeShifts();

    //==================================================================
    // Loading (worker thread) and factorization
    // Starts the worker on a sound file with K components; no effect while it runs.
    void startFactorization (const juce::String& path, int numComponents);
    int loadSoundFile (const juce::String& path);

    //==================================================================
    // WAV export (message thread)
    // True when the whole file was written.
    bool bounceToWavFile (const juce::File& target);
    int getBounceChannelCount() const;
    // Default name of an exported file for a sound path at a local time.
    static juce::String exportFileName (const juce::String& soundPath, const juce::Time& when);

    //==================================================================
    // Plug-in state helpers
    void applyRestoredGainsAndShifts();
    static juce::String encodeStateMatrix (int32_t* const* rows, int K);
    static void decodeStateMatrix (const juce::String& digits, int32_t* const* rows, int K);

    //==================================================================
    // The engine record and the time-stretcher. Declared before every other
    // member so that they outlive all of them, the worker thread object
    // included; engineRelease frees them once the rest is gone.
    std::unique_ptr<NmfEngine> engine;
    std::unique_ptr<RubberBand::RubberBandStretcher> stretcher;
    std::unique_ptr<float[]> stretchIn[2];
    std::unique_ptr<float[]> stretchOut[2];

private:
    struct EngineRelease
    {
        SorvaneAudioProcessor& owner;
        ~EngineRelease();
    };
    EngineRelease engineRelease { *this };

public:
    //==================================================================
    // Transport state (see the flag table: who sets and who clears)
    std::atomic<bool> isPlaying { false };
    std::atomic<bool> fadeInRequested { false };
    std::atomic<bool> stopRequested { false };
    std::atomic<bool> startOnNextBar { false };
    std::atomic<bool> stopOnNextBar { false };
    std::atomic<bool> transportChanged { false };
    std::atomic<bool> stoppedByHost { false };
    std::atomic<bool> looping { true };
    std::atomic<bool> hostSync { false };
    std::atomic<bool> bypassStretch { true };
    std::atomic<bool> pendingHostSyncChange { false };
    std::atomic<bool> pendingHostSyncValue { false };

    std::atomic<int32_t> playPosition { 0 };
    std::atomic<int32_t> playStart { 0 };
    std::atomic<int32_t> playEnd { 0 };
    std::atomic<int32_t> pendingStart { 0 };
    std::atomic<int32_t> pendingEnd { 0 };
    std::atomic<bool> applyPendingRange { false };
    std::atomic<bool> jumpNow { false };
    std::atomic<int32_t> jumpAt { -1 };
    std::atomic<int32_t> jumpDestination { 0 };
    std::atomic<bool> pendingRangeOnJump { false };
    std::atomic<bool> fadeInNextBlock { false };

    double lastBarStartPpq = -1.0;           // audio thread only
    std::atomic<int32_t> syncBeats { 0 };    // set by the loader
    std::atomic<float> soundSeconds { 0.0f }; // set by the loader
    std::atomic<bool> soundSecondsSet { false };

    std::atomic<float> levelLeftDb { -100.0f };
    std::atomic<float> levelRightDb { -100.0f };

    //==================================================================
    // Notices between worker, editor and processor
    std::atomic<bool> factorizing { false };
    std::atomic<bool> mixChanged { true };
    std::atomic<bool> gridChanged { false };
    std::atomic<bool> componentsChanged { false };
    std::atomic<bool> soloMode { false };
    std::atomic<bool> loadFailed { false };
    std::atomic<bool> sampleRateChanged { false };
    std::atomic<bool> loadingState { false };
    std::atomic<bool> stateRestored { false };
    std::atomic<bool> hasSelection { false };
    std::atomic<int32_t> selectionDown { 0 };
    std::atomic<int32_t> selectionDrag { 0 };

    juce::String mainSoundPath;              // message thread
    juce::AudioBuffer<float> mainSound;      // written by W only while playback is stopped

    // From the last prepareToPlay (M); the loader reads it on W, and a host
    // may prepare again while a load runs.
    std::atomic<double> sampleRate { 44100.0 };
    int lastBlockSize = 0;

    FactorizationThread factorizationThread;
    juce::AudioFormatManager formatManager;

    //==================================================================
    // Audio callback buffers (made by prepareToPlay; the stretcher is above)
    juce::AudioBuffer<float> outputBuffer;
    juce::AudioBuffer<float> mixBuffer;
    juce::AudioBuffer<float> previousMixBuffer;
    int stretchBlockSize = 2048;
    // The time ratios a host tempo may ask for. Rubber Band's real-time
    // mode re-sizes its analysis, allocating on the audio thread, for ratios
    // below about 1/5 or above those prepareToPlay made it ready for; a
    // tempo asking for more is held at the nearest bound.
    static constexpr double lowestStretchRatio = 0.25;
    static constexpr double highestStretchRatio = 64.0;
    juce::LinearSmoothedValue<float> volumeSmoother;
    juce::LinearSmoothedValue<float> dryWetSmoother;
    // Smoother targets handed over to the audio thread; negative = none pending.
    std::atomic<float> pendingVolumeTarget { -1.0f };
    std::atomic<float> pendingDryWetTarget { -1.0f };

    //==================================================================
    // Values read by a state restore, applied once the new result exists
    int32_t restoredNumComponents = 0;
    float restoredGains[8] = { 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f };
    int32_t restoredShifts[8] = { 0, 0, 0, 0, 0, 0, 0, 0 };
    int32_t restoredStart = 0;
    int32_t restoredEnd = 0;
    int32_t restoredBeats = 0;

    //==================================================================
    // Hand-over of the sound between the loader and the audio thread. The
    // loader raises soundSwapHold and waits until callbacksInFlight is 0; a
    // callback that sees the hold stops playback at once and reads nothing
    // from the main sound, the loop range or the mix pairs. callbackCount
    // advances once per callback, so the loader can tell that no audio
    // callback is running (no device, host suspended) and need not wait for
    // a stop that nobody will consume.
    std::atomic<bool> soundSwapHold { false };
    std::atomic<int32_t> callbacksInFlight { 0 };
    std::atomic<uint32_t> callbackCount { 0 };

    //==================================================================
    // The parameter tree, built after every other member and destroyed first.
    juce::AudioProcessorValueTreeState parameters;

private:
    //------------------------------------------------------------------
    // Core internals

    //------------------------------------------------------------------
    // Playback internals
    struct BlockCursor;                 // read state of one callback (AudioCallback.cpp)
    int stretchInSize = 0;              // samples per channel of stretchIn
    int stretchOutSize = 0;             // samples per channel of stretchOut

    void followHostPosition();
    void playBlock (int n);
    void readChunk (BlockCursor& cursor, int need);
    void publishSwap();
    void settlePendingSwap();
    void stopPlaybackNow();
    void completeRequestedStop();

    //------------------------------------------------------------------
    // Loading, state and export internals

    // Loader side of the hand-over with the audio thread (worker thread).
    // Waits for a requested stop to take effect; false when the worker is
    // asked to exit meanwhile.
    bool waitForPlaybackToStop();
    // Raises soundSwapHold and waits until no callback is in flight; false
    // (hold lowered again) when the worker is asked to exit or a callback
    // never returns.
    bool holdAudioThread();
    // With the hold raised and no callback in flight: completes a stop that
    // no callback was there to consume, as the audio thread would.
    void stopPlaybackWhileHeld();

    // A restore that arrived while the worker still ran: its run starts from
    // the restore timer once the running one has ended (message thread).
    juce::String pendingRestorePath;
    int32_t pendingRestoreComponents = 0;
    bool restoreRunPending = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SorvaneAudioProcessor)
};
