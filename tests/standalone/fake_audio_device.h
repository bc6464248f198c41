// A stand-in audio device that reports a buffer size and active channels,
// and a callback that records what reaches it: enough to drive the holder's
// audio callbacks without a sound card.
#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

#include <vector>

namespace standalonetest
{
// Answers device queries from values fixed at construction, and logs what a callback is handed, so
// both can be checked without hardware. The device runs no thread and never invokes a callback, so
// a test has to make those calls itself. The two classes share no state, and the recorder takes no
// lock, so recording and reading must not overlap on different threads.
class FakeAudioDevice : public juce::AudioIODevice
{
public:
    FakeAudioDevice (int bufferSizeToReport, int numInputs, int numOutputs, double rate = 48000.0)
        : juce::AudioIODevice ("Fake", "Fake"), bufferSize (bufferSizeToReport), sampleRate (rate)
    {
        // Bit n stands for channel n: a count of 2 sets bits 0 and 1, and 0 leaves the mask empty.
        // The name lists stay at two entries whatever the counts.
        inputs.setRange (0, numInputs, true);
        outputs.setRange (0, numOutputs, true);
    }

    juce::StringArray getOutputChannelNames() override { return { "out 1", "out 2" }; }
    juce::StringArray getInputChannelNames() override { return { "in 1", "in 2" }; }
    juce::Array<double> getAvailableSampleRates() override { return { sampleRate }; }
    juce::Array<int> getAvailableBufferSizes() override { return { bufferSize }; }
    int getDefaultBufferSize() override { return bufferSize; }
    // An empty string means success in JUCE; the requested channels, rate and size are ignored.
    juce::String open (const juce::BigInteger&, const juce::BigInteger&, double, int) override { return {}; }
    void close() override {}
    bool isOpen() override { return true; }
    // The callback is dropped, and isPlaying() is true with or without this call.
    void start (juce::AudioIODeviceCallback*) override {}
    void stop() override {}
    bool isPlaying() override { return true; }
    juce::String getLastError() override { return {}; }
    int getCurrentBufferSizeSamples() override { return bufferSize; }
    double getCurrentSampleRate() override { return sampleRate; }
    int getCurrentBitDepth() override { return 32; }
    juce::BigInteger getActiveOutputChannels() const override { return outputs; }
    juce::BigInteger getActiveInputChannels() const override { return inputs; }
    int getOutputLatencyInSamples() override { return 0; }
    int getInputLatencyInSamples() override { return 0; }

private:
    int bufferSize;
    double sampleRate;
    juce::BigInteger inputs, outputs;
};

// Keeps every call it receives: the channel pointers, counts and lengths.
class RecordingCallback : public juce::AudioIODeviceCallback
{
public:
    struct Call
    {
        // Addresses, not samples: read through them only while the caller's buffers live.
        std::vector<const float*> inputs;
        std::vector<float*> outputs;
        int numSamples = 0;
    };

    void audioDeviceIOCallbackWithContext (const float* const* in, int numIns, float* const* out, int numOuts,
                                           int numSamples, const juce::AudioIODeviceCallbackContext&) override
    {
        Call call;
        // A count of 0 gives an empty list; a null channel pointer is kept as an entry.
        call.inputs.assign (in, in + numIns);
        call.outputs.assign (out, out + numOuts);
        call.numSamples = numSamples;
        calls.push_back (call);
    }

    void audioDeviceAboutToStart (juce::AudioIODevice*) override { ++starts; }
    void audioDeviceStopped() override { ++stops; }

    std::vector<Call> calls;
    int starts = 0;
    int stops = 0;
};
} // namespace standalonetest
