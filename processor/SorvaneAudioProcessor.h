// The audio processor: owns the engine, the worker thread, the parameter
// tree, the main sound, the audio work buffers and the time-stretcher, and
// the flags through which the message thread, the audio thread and the worker
// thread talk.
//
// Threads: M = message thread (editor, timers, host's prepare/state calls),
// A = audio thread (processBlock), W = the factorization thread. Every flag
// and position two threads touch is an atomic, set by one side and cleared by
// the side that consumes it. A request that carries values (a host-sync
// change) is published by storing the values first and the flag last with
// release order; the audio thread loads the flag first with acquire order.
// Jumps and loop ranges travel as one record each (JumpRequest.h). The audio
// thread never allocates, locks or waits.
#pragma once

#include "FactorizationThread.h"
#include "JumpRequest.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

struct NmfEngine;
class StretcherLog;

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
    // Jumps: while playing a request to the audio thread (JumpRequest.h),
    // which replaces any earlier one; while stopped the position moves at
    // once. withPendingRange: the range just set by setPlayRange goes with
    // the jump. A range an earlier request carried that the audio thread
    // has not taken up yet goes with it in any case.
    void requestJumpNow (int destination, bool withPendingRange);
    void requestJumpAt (int sample, int destination, bool withPendingRange);
    // Jump at the next grid line after the read position; gridStep in samples.
    void requestJumpOnGrid (float gridStep, int destination, bool withPendingRange);
    // The request published last (serial 0 before the first; message thread).
    JumpRequest lastJumpRequest() const { return jumpRequests.lastPublished(); }
    // A request was published that the audio thread has not carried out or
    // dropped yet (message thread).
    bool jumpRequestPending() const;
    // Targets of the output smoothers; the audio thread applies them at the
    // start of its next block.
    void setVolumeTarget (float gain);
    void setDryWetTarget (float wet);
    // Dry/wet taken at once, without a ramp (the knob moved while stopped).
    void setDryWetNow (float wet);

    //==================================================================
    // Mix operations (message thread)
    void remixIfIdle();
    // Message thread: while held, remixIfIdle does nothing; whoever holds
    // makes all its changes, releases, then remixes once.
    void holdRemixes();
    void releaseRemixes();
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
    // The sound the user asks for (message thread). A file dropped on the
    // waveform area or chosen in the load dialog is only a request until the
    // loader has opened it: mainSoundPath (and with it the file name shown,
    // the export names and the saved "MAIN_FILEPATH") keeps naming the sound
    // that is loaded, and is taken over only once a load of the request has
    // succeeded. A file that no reader opens, or a request that is never
    // started (a memory warning answered "No"), renames nothing.
    //
    // How the editor uses it: the drop and the load dialog call
    // requestSoundFile (path) and start a factorization only when it returns
    // true; every start of a factorization reads soundPathToFactorize()
    // where it would read mainSoundPath (the empty check, the memory
    // estimate, the path handed to startFactorization); a memory warning
    // answered "No" or closed calls dropSoundRequest().
    //
    // Stores path as the next sound to factorize. Refused (false, nothing
    // stored) for an empty path and while the worker runs: a running load
    // and factorization keep their sound, and nothing renames their result.
    bool requestSoundFile (const juce::String& path);
    // Whether the worker is loading or factorizing (or about to): a sound
    // requested now is refused.
    bool workerBusy() const;
    // Asks a running load and factorization to stop as soon as it can: a
    // load whose sound is not stored yet gives up, and the previous sound
    // and result come back; a decomposition is cancelled and leaves no
    // result. Nothing happens while the worker is idle.
    void stopWorker();
    // The requested sound when there is one, else mainSoundPath.
    juce::String soundPathToFactorize() const;
    // Forgets a request that was not started.
    void dropSoundRequest();
    // Makes the path of a sound that the worker has loaded the main sound's
    // path; runs by itself from the message loop soon after the load.
    void adoptLoadedSound();
    // Worker thread: the run has loaded the sound at path.
    void soundFileLoaded (const juce::String& path);

    juce::String requestedSoundPath;  // message thread; empty = none

    // Set by the standalone program's holder: whether an audio output device
    // is open, so that Play can say when nothing would sound. Empty in a
    // plug-in, where the host plays (message thread).
    std::function<bool()> outputDeviceOpen;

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
    // Puts the restored beats, loop range and play position on the processor.
    void applyRestoredBeatsAndRange();
    static juce::String encodeStateMatrix (int32_t* const* rows, int K);
    static void decodeStateMatrix (const juce::String& digits, int32_t* const* rows, int K);
    // False for a block in JUCE's XML-in-binary form whose text JUCE's XML
    // parser could loop on, read past or recurse in until the stack
    // overflows, or that holds more elements or attributes than a block of
    // this system; a restore ignores such a block.
    static bool isParsableStateBlock (const void* data, int sizeInBytes);

    //==================================================================
    // The engine record and the time-stretcher. Declared before every other
    // member so that they outlive all of them, the worker thread object
    // included; engineRelease frees them once the rest is gone.
    std::unique_ptr<NmfEngine> engine;
    // Receives the stretcher's messages instead of standard error.
    std::shared_ptr<StretcherLog> stretcherLog;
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

    // While playing the audio thread owns these three; the other threads
    // write them only while playback is stopped, and otherwise go through a
    // jump request.
    std::atomic<int32_t> playPosition { 0 };
    std::atomic<int32_t> playStart { 0 };
    std::atomic<int32_t> playEnd { 0 };
    // The loop range the user chose last: the loop range once the audio
    // thread has taken up every request (while stopped the two are the
    // same), and the range the state saves. Written on M, and by the loader
    // on W while playback is stopped; the audio thread reads the copy a
    // request carries.
    std::atomic<int32_t> pendingStart { 0 };
    std::atomic<int32_t> pendingEnd { 0 };
    std::atomic<bool> fadeInNextBlock { false }; // audio thread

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
    // Set by the restore timer once every restored value is on the processor
    // (gains, shifts, beats, loop range, play position); an editor that
    // exists or opens later only shows them, then clears it.
    std::atomic<bool> stateRestored { false };
    // A restore was accepted and its values are not on the processor yet
    // (its sound is loading, failed to load, or the timer has not applied
    // them). A save meanwhile writes the restored values (message thread).
    std::atomic<bool> restoreOutstanding { false };
    std::atomic<bool> hasSelection { false };
    std::atomic<int32_t> selectionDown { 0 };
    std::atomic<int32_t> selectionDrag { 0 };

    bool remixesHeld = false;                // message thread
    juce::String mainSoundPath;              // message thread
    juce::AudioBuffer<float> mainSound;      // written by W only while playback is stopped

    // From the last prepareToPlay (M); the loader reads both on W (the rate
    // of the sound, and how long the host's callbacks may be apart), and a
    // host may prepare again while a load runs.
    std::atomic<double> sampleRate { 44100.0 };
    std::atomic<int> lastBlockSize { 0 };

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
    std::atomic<float> pendingDryWetNow { -1.0f };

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
    // Set by the loader when it completed a stop itself (no callback came to
    // consume it); the audio thread, which alone touches the stretcher while
    // blocks run, resets the stretcher at the start of its next block so
    // that a later host-synced start does not play the old sound's tail.
    std::atomic<bool> stretcherResetPending { false };

    // What the worker thread is doing (W writes, anyone reads): a display
    // can show it, and it tells the moments of a run apart.
    enum class WorkerStage : int
    {
        idle,
        opening,        // checking and opening the file
        waitingForStop, // playback asked to stop; waiting for the audio thread
        reading,        // decoding the file
        resampling,     // bringing it to the processing rate
        storing,        // handing the new sound over
        factorizing     // the decomposition
    };
    std::atomic<WorkerStage> workerStage { WorkerStage::idle };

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

    // A mixer parameter (0 to 100) as a smoother value, limited to [0, maximum].
    float mixerParameterValue (const char* id, float fallback, float maximum) const;

    // The body of processBlock and prepareToPlay, which keep every
    // exception from the host.
    void renderBlock (juce::AudioBuffer<float>& buffer);
    void prepareAudio (double newSampleRate, int blockSize);
    // Leaves the processor unprepared (a prepare that failed part-way).
    void dropAudioBuffers() noexcept;

    void followHostPosition();
    void playBlock (int n);
    void readChunk (BlockCursor& cursor, int need);
    void publishSwap();
    void settlePendingSwap();
    void stopPlaybackNow();
    void completeRequestedStop();

    // Jump requests (JumpRequest.h). M publishes; A takes the newest at the
    // start and the end of each block and keeps it in armedJump until it is
    // carried out, replaced or dropped.
    JumpRequestChannel jumpRequests;
    JumpRequest armedJump;             // audio thread
    // The last request that carried a range (written by M; read by M and by
    // a host that saves the state from another thread).
    std::atomic<uint32_t> rangeRequestSerial { 0 };
    // A range sent with a request is not the loop range yet.
    bool rangeRequestPending() const { return jumpRequests.isPending (rangeRequestSerial.load()); }
    // M: publishes a request, carrying the pending range when asked to or
    // when a range sent earlier is not taken up yet.
    void publishJumpRequest (JumpRequest::When when, int at, int destination, bool withPendingRange);
    // M, while playback is stopped, before writing positions directly: a
    // request published just as playback stopped, which the audio thread
    // never took up, is carried out as if made while stopped; then every
    // request published so far is void.
    void settleStoppedRequests();
    // A: replaces the armed request by the newest one published.
    void takeJumpRequest();
    // A: a jump armed for a sample that playback never reached must not
    // outlive the stop; its range still becomes the loop range.
    void dropArmedJump();
    // A, at a start at a bar: a request left from before is not carried out,
    // but its range still becomes the loop range.
    void settleRequestsAtBarStart();
    // W, with playback stopped and the audio thread held: the whole new
    // sound becomes the loop range, and no earlier request acts on it.
    void placeWholeNewSound (int32_t length);

    //------------------------------------------------------------------
    // Loading, state and export internals

    // Loader side of the hand-over with the audio thread (worker thread).
    // Waits for a requested stop to take effect; false when the worker is
    // asked to exit meanwhile.
    bool waitForPlaybackToStop();
    // How long the loader waits for a callback before it takes it that no
    // audio is running: several of the host's callback periods.
    double noCallbackLimitMs() const;
    // Raises soundSwapHold and waits until no callback is in flight; false
    // (hold lowered again) when the worker is asked to exit or a callback
    // never returns.
    bool holdAudioThread();
    // With the hold raised and no callback in flight: completes a stop that
    // no callback was there to consume, as the audio thread would.
    void stopPlaybackWhileHeld();

    // After a restore: every on/off parameter exactly 0 or 1, as saved.
    void settleOnOffParameters();

    // What a state block holds, read in full before a restore changes
    // anything (message thread).
    struct RestoredState
    {
        juce::ValueTree tree;
        juce::String soundPath;
        int32_t numComponents = 0;
        int32_t beats = 0;
        int32_t stateMatrix[8][8] = {};
        int32_t stateBackup[8][8] = {};
        float gains[8] = {};
        int32_t shifts[8] = {};
        int32_t start = 0;
        int32_t end = 0;
        int32_t selectionDown = 0;
        int32_t selectionDrag = 0;
        bool hasSelection = false;
        bool hostPlay = false;
    };
    // Nothing for a block that is ignored (not a block of this system, or
    // damaged); may throw (memory).
    std::optional<RestoredState> readStateBlock (const void* data, int sizeInBytes);
    // Withdraws the result, replaces the parameters and starts the restore.
    void applyStateBlock (const RestoredState& restored);
    // The body of getStateInformation; may throw (memory).
    void writeStateBlock (juce::MemoryBlock& destData);
    // The last block written or taken up, which a save that fails hands
    // the host instead (message thread).
    juce::MemoryBlock lastGoodStateBlock;
    void keepAsLastGoodState (const void* data, size_t size) noexcept;
    void keepAsLastGoodState (const juce::MemoryBlock& block) noexcept;

    // A restore that arrived while the worker still ran: its run starts from
    // the restore timer once the running one has ended (message thread).
    juce::String pendingRestorePath;
    int32_t pendingRestoreComponents = 0;
    bool restoreRunPending = false;

    //------------------------------------------------------------------
    // Hand-over of a loaded sound's path from the worker to mainSoundPath.
    // A restore names its own sound and voids every earlier request: it
    // advances soundRequestSerial, and a load started before it (serial
    // captured at the start) is then never adopted.
    void forgetSoundRequests();
    std::atomic<uint32_t> soundRequestSerial { 0 }; // written on M
    std::atomic<uint32_t> runSoundSerial { 0 };     // serial of the run started last
    juce::SpinLock loadedSoundLock;
    juce::String loadedSoundPath;                   // guarded by loadedSoundLock
    uint32_t loadedSoundSerial = 0;                 // guarded by loadedSoundLock
    bool loadedSoundWaiting = false;                // guarded by loadedSoundLock

    struct SoundAdoption : juce::AsyncUpdater
    {
        explicit SoundAdoption (SorvaneAudioProcessor& p) : owner (p) {}
        ~SoundAdoption() override { cancelPendingUpdate(); }
        void handleAsyncUpdate() override { owner.adoptLoadedSound(); }
        SorvaneAudioProcessor& owner;
    };
    SoundAdoption soundAdoption { *this };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SorvaneAudioProcessor)
};
