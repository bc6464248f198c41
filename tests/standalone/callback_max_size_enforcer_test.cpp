// The enforcer hands a device callback on in blocks of at most the buffer
// size the device reported at its start, with every channel pointer advanced
// to the block's first sample.
#include "LV_StandalonePluginHolder.h"

#include "fake_audio_device.h"

#include <gtest/gtest.h>

using standalonetest::FakeAudioDevice;
using standalonetest::RecordingCallback;

namespace
{
using Enforcer = LV_StandalonePluginHolder::CallbackMaxSizeEnforcer;

// Device buffers of numChannels x numSamples, and their pointer arrays.
struct DeviceBuffers
{
    DeviceBuffers (int numIns, int numOuts, int numSamples) : in (numIns, numSamples), out (numOuts, numSamples) {}

    juce::AudioBuffer<float> in, out;
};
} // namespace

TEST (CallbackMaxSizeEnforcer, SplitsLongCallbacksIntoBlocksOfTheReportedSize)
{
    struct Case
    {
        const char* name;
        int reportedBufferSize;
        int callbackLength;
        std::vector<int> blocks;
    };
    const Case cases[] = {
        { "twice the buffer size", 512, 1024, { 512, 512 } },
        { "a remainder", 512, 700, { 512, 188 } },
        { "exactly the buffer size", 256, 256, { 256 } },
        { "shorter than the buffer size", 512, 100, { 100 } },
        { "a device that reported no size passes the block whole", 0, 700, { 700 } },
        { "an empty callback reaches nobody", 512, 0, {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        FakeAudioDevice device (c.reportedBufferSize, 2, 2);
        RecordingCallback inner;
        Enforcer enforcer (inner);
        enforcer.audioDeviceAboutToStart (&device);
        EXPECT_EQ (inner.starts, 1);

        DeviceBuffers buffers (2, 2, std::max (1, c.callbackLength));
        enforcer.audioDeviceIOCallbackWithContext (buffers.in.getArrayOfReadPointers(), 2,
                                                   buffers.out.getArrayOfWritePointers(), 2, c.callbackLength, {});

        ASSERT_EQ (inner.calls.size(), c.blocks.size());
        int position = 0;
        for (size_t i = 0; i < c.blocks.size(); ++i)
        {
            const auto& call = inner.calls[i];
            EXPECT_EQ (call.numSamples, c.blocks[i]) << "block " << i;
            ASSERT_EQ (call.inputs.size(), 2u);
            ASSERT_EQ (call.outputs.size(), 2u);
            for (int ch = 0; ch < 2; ++ch)
            {
                EXPECT_EQ (call.inputs[(size_t) ch], buffers.in.getReadPointer (ch) + position) << "block " << i;
                EXPECT_EQ (call.outputs[(size_t) ch], buffers.out.getWritePointer (ch) + position) << "block " << i;
            }
            position += call.numSamples;
        }

        enforcer.audioDeviceStopped();
        EXPECT_EQ (inner.stops, 1);
    }
}

TEST (CallbackMaxSizeEnforcer, ChannelCountsComeFromTheDeviceAndUnusedChannelsStayNull)
{
    // Started with no inputs and two outputs, as the program's device is.
    FakeAudioDevice device (256, 0, 2);
    RecordingCallback inner;
    Enforcer enforcer (inner);
    enforcer.audioDeviceAboutToStart (&device);

    // A channel the device did not open comes as a null pointer; it must stay
    // null in every block rather than become null plus an offset.
    juce::AudioBuffer<float> out (1, 600);
    float* outputs[2] = { out.getWritePointer (0), nullptr };
    enforcer.audioDeviceIOCallbackWithContext (nullptr, 0, outputs, 2, 600, {});

    ASSERT_EQ (inner.calls.size(), 3u);
    for (size_t i = 0; i < inner.calls.size(); ++i)
    {
        const auto& call = inner.calls[i];
        EXPECT_TRUE (call.inputs.empty());
        ASSERT_EQ (call.outputs.size(), 2u);
        EXPECT_EQ (call.outputs[0], out.getWritePointer (0) + 256 * (int) i);
        EXPECT_EQ (call.outputs[1], nullptr);
    }
    EXPECT_EQ (inner.calls[2].numSamples, 88);

    // A callback with fewer channels than were active at the start gets no
    // pointer from beyond the device's array.
    inner.calls.clear();
    float* oneOutput[1] = { out.getWritePointer (0) };
    enforcer.audioDeviceIOCallbackWithContext (nullptr, 0, oneOutput, 1, 100, {});
    ASSERT_EQ (inner.calls.size(), 1u);
    EXPECT_EQ (inner.calls[0].outputs.size(), 1u);
}
