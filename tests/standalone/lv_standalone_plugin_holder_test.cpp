// The plug-in holder on a real audio device (a private JACK dummy server):
// the device setup saved in the settings opens again, the processor is
// prepared at the device's rate and block size and runs, and the setup and
// the input mute go back into the settings when the holder goes. Without a
// server: bad saved setups and a device that reports no buffer size.
#include "LV_StandalonePluginHolder.h"

#include "LV_StandaloneFilterApp.h"
#include "SorvaneAudioProcessor.h"
#include "fake_audio_device.h"
#include "jack_dummy_server.h"
#include "processor/processor_test_support.h"
#include "snapshots.h"

#include <gtest/gtest.h>

using standalonetest::JackDummyServer;

namespace
{
SorvaneAudioProcessor& processorOf (LV_StandalonePluginHolder& holder)
{
    return *dynamic_cast<SorvaneAudioProcessor*> (holder.processor.get());
}

class HolderOnJack : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (JackDummyServer::findJackd() == juce::File())
            GTEST_SKIP() << "jackd is not installed (Debian package jackd2): the holder's device tests need "
                            "a JACK dummy server";
#if defined(__SANITIZE_ADDRESS__)
        // libjack stops a client's process thread with an asynchronous
        // pthread_cancel when the client closes; slowed down by the
        // sanitizer the thread is caught inside a frame that cannot be
        // unwound now and then, and the process terminates in libjack. The
        // Release run covers these tests, and the device-free holder tests
        // run here.
        GTEST_SKIP() << "libjack's asynchronous thread cancel at client close is not sanitizer-safe";
#endif
        server = std::make_unique<JackDummyServer> (48000, 256);
        ASSERT_TRUE (server->waitUntilAcceptingClients()) << "the JACK dummy server did not start:\n"
                                                          << server->serverLog();
    }

    // Runs the message loop until the processor has run this many more blocks.
    static bool waitForBlocks (SorvaneAudioProcessor& p, uint32_t count)
    {
        const uint32_t start = p.callbackCount.load();
        return testsupport::pumpUntil ([&] { return p.callbackCount.load() - start >= count; }, 30000);
    }

    // JUCE's JACK device counts a channel as active once its port is
    // connected, which the server confirms a moment after the device opens:
    // waits (pumping the message loop) until the count is as expected.
    static int settledOutputs (juce::AudioIODevice& device, int expected)
    {
        testsupport::pumpUntil (
            [&] { return device.getActiveOutputChannels().countNumberOfSetBits() == expected; }, 10000);
        return device.getActiveOutputChannels().countNumberOfSetBits();
    }

    // What the holder could have opened, for a failure message.
    juce::String whyNoDevice (LV_StandalonePluginHolder& holder) const
    {
        juce::String text ("\n");
        for (auto* type : holder.deviceManager.getAvailableDeviceTypes())
        {
            type->scanForDevices();
            text << type->getTypeName() << " outputs: " << type->getDeviceNames().joinIntoString (", ") << "\n";
        }
        return text << "server log:\n" << server->serverLog();
    }

    std::unique_ptr<JackDummyServer> server;
};
} // namespace

TEST_F (HolderOnJack, SavedSetupOpensJackAndPreparesAndRunsTheProcessor)
{
    juce::PropertySet settings;
    settings.setValue ("audioSetup", server->deviceSetup());
    settings.setValue ("shouldMuteInput", false);

    {
        LV_StandalonePluginHolder holder (&settings);

        auto* device = holder.deviceManager.getCurrentAudioDevice();
        ASSERT_NE (device, nullptr) << whyNoDevice (holder);
        EXPECT_EQ (device->getTypeName(), "JACK");
        EXPECT_EQ (device->getCurrentSampleRate(), 48000.0);
        EXPECT_EQ (device->getCurrentBufferSizeSamples(), 256);
        EXPECT_EQ (device->getActiveInputChannels().countNumberOfSetBits(), 0);
        EXPECT_EQ (settledOutputs (*device, 2), 2);

        auto& p = processorOf (holder);
        EXPECT_EQ (p.wrapperType, juce::AudioProcessor::wrapperType_Standalone);
        EXPECT_EQ (p.getSampleRate(), 48000.0);
        EXPECT_EQ (p.getBlockSize(), 256);
        EXPECT_TRUE (waitForBlocks (p, 20)) << "processBlock does not run on the JACK device";

        // The saved mute setting reaches the audio callback's flag.
        EXPECT_TRUE (testsupport::pumpUntil ([&] { return ! holder.muteInput.load(); }, 10000));

        // The settings panel on this device: 500 wide, as high as the
        // selector, no MIDI controls, on the dark panel.
        LV_StandalonePluginHolder::SettingsComponent panel (holder, holder.deviceManager, 0, 2);
        panel.setSize (500, 550);
        panel.setToRecommendedSize();
        EXPECT_EQ (panel.getWidth(), 500);
        EXPECT_EQ (panel.getHeight(), panel.getDeviceSelector().getHeight());
        EXPECT_GT (panel.getHeight(), 100);
        juce::StringArray labels;
        std::function<void (juce::Component&)> collect = [&] (juce::Component& c) {
            if (auto* label = dynamic_cast<juce::Label*> (&c))
                labels.add (label->getText());
            for (auto* child : c.getChildren())
                collect (*child);
        };
        collect (panel);
        EXPECT_FALSE (labels.contains ("Active MIDI inputs:")) << labels.joinIntoString ("|");
        EXPECT_FALSE (labels.contains ("MIDI Output:")) << labels.joinIntoString ("|");
        const auto image = editortest::writeSnapshot (panel, "standalone-audio-settings-jack");
        EXPECT_TRUE (editortest::coloursMatch (editortest::pixel (image, 3, 3), juce::Colour (0xff242424)));
    }

    // Written back on destruction: one line of XML, no header, JACK's setup.
    const auto saved = settings.getValue ("audioSetup");
    EXPECT_FALSE (saved.containsChar ('\n'));
    EXPECT_FALSE (saved.startsWith ("<?xml"));
    const auto xml = juce::parseXML (saved);
    ASSERT_NE (xml, nullptr) << saved;
    EXPECT_TRUE (xml->hasTagName ("DEVICESETUP"));
    EXPECT_EQ (xml->getStringAttribute ("deviceType"), "JACK");
    EXPECT_TRUE (settings.containsKey ("shouldMuteInput"));
    EXPECT_FALSE (settings.getBoolValue ("shouldMuteInput", true));
}

TEST_F (HolderOnJack, FirstStartOpensTwoOutputsMutedAndAChangedSetupOpensAgainNextTime)
{
    juce::PropertySet settings;

    {
        LV_StandalonePluginHolder holder (&settings);

        // No saved setup: the default device, two outputs and no input.
        auto* device = holder.deviceManager.getCurrentAudioDevice();
        ASSERT_NE (device, nullptr) << whyNoDevice (holder);
        EXPECT_EQ (device->getActiveInputChannels().countNumberOfSetBits(), 0);
        EXPECT_EQ (settledOutputs (*device, 2), 2);
        EXPECT_TRUE (holder.muteInput.load());
        EXPECT_TRUE (static_cast<bool> (holder.muteInputValue.getValue()));

        // The user picks JACK and its two outputs in the settings dialog.
        holder.deviceManager.setCurrentAudioDeviceType ("JACK", true);
        auto setup = holder.deviceManager.getAudioDeviceSetup();
        setup.outputDeviceName = "system";
        setup.useDefaultOutputChannels = false;
        setup.outputChannels.clear();
        setup.outputChannels.setRange (0, 2, true);
        ASSERT_EQ (holder.deviceManager.setAudioDeviceSetup (setup, true), juce::String());

        // JUCE's JACK device counts a port as active only once the server's
        // graph shows its connection, and the manager records the choice
        // with the ports active at that moment: on a very busy machine the
        // server can lag, and one port is recorded. A user then ticks the
        // box again; so does the test, a few times at most.
        const auto recordedOutputs = [&holder] {
            const auto state = holder.deviceManager.createStateXml();
            return state != nullptr ? state->getStringAttribute ("audioDeviceOutChans") : juce::String();
        };
        for (int attempt = 0; attempt < 5 && recordedOutputs() != "11"; ++attempt)
        {
            // Through no output at all (the device stays closed), never a
            // single one, which a stereo-only processor cannot be given.
            auto none = setup;
            none.outputChannels.clear();
            ASSERT_EQ (holder.deviceManager.setAudioDeviceSetup (none, true), juce::String());
            ASSERT_EQ (holder.deviceManager.setAudioDeviceSetup (setup, true), juce::String());
        }
    }

    // The choice is kept, and the next start opens that device again.
    EXPECT_TRUE (settings.getBoolValue ("shouldMuteInput", false));
    const auto xml = juce::parseXML (settings.getValue ("audioSetup"));
    ASSERT_NE (xml, nullptr);
    EXPECT_TRUE (xml->hasTagName ("DEVICESETUP"));
    EXPECT_EQ (xml->getStringAttribute ("deviceType"), "JACK");
    EXPECT_EQ (xml->getStringAttribute ("audioOutputDeviceName"), "system");
    EXPECT_EQ (xml->getStringAttribute ("audioDeviceOutChans"), "11");

    LV_StandalonePluginHolder next (&settings);
    auto* device = next.deviceManager.getCurrentAudioDevice();
    ASSERT_NE (device, nullptr) << whyNoDevice (next);
    EXPECT_EQ (device->getTypeName(), "JACK");
    EXPECT_EQ (device->getName(), "system");
    EXPECT_EQ (settledOutputs (*device, 2), 2);
    EXPECT_TRUE (waitForBlocks (processorOf (next), 10));
}

TEST_F (HolderOnJack, BadSavedSetupsOpenTheDefaultDeviceOrTheirOwnWithoutHarm)
{
    struct Case
    {
        const char* saved;
        bool plays; // whether the device that opens has outputs to play on
    };
    const Case cases[] = {
        { "", true },
        { "not XML at all <<", true },
        { "<OTHER deviceType=\"JACK\"/>", true },
        { "<DEVICESETUP deviceType=\"NoSuchType\" audioOutputDeviceName=\"gone\"/>", true },
        { "<DEVICESETUP deviceType=\"JACK\" audioOutputDeviceName=\"gone\"/>", true },
        { "<DEVICESETUP deviceType=\"JACK\" audioOutputDeviceName=\"system\" audioDeviceRate=\"-1\" "
          "audioDeviceBufferSize=\"-5\"/>",
          true },
        // A channel mask that is no mask: JUCE opens the device with no
        // output; the user can pick outputs again in "Audio settings".
        { "<DEVICESETUP deviceType=\"JACK\" audioOutputDeviceName=\"system\" audioDeviceOutChans=\"zz\"/>", false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.saved);
        juce::PropertySet settings;
        settings.setValue ("audioSetup", c.saved);
        {
            LV_StandalonePluginHolder holder (&settings);
            auto* device = holder.deviceManager.getCurrentAudioDevice();
            ASSERT_NE (device, nullptr) << "no device opened" << whyNoDevice (holder);
            if (c.plays)
            {
                EXPECT_EQ (settledOutputs (*device, 2), 2);
                EXPECT_TRUE (waitForBlocks (processorOf (holder), 5));
            }
        }
        EXPECT_TRUE (settings.containsKey ("shouldMuteInput"));
    }
}

// A holder without settings reads and writes no settings: its input stays
// muted whatever the program's settings file says, and when it goes nothing
// under the home folder has been written. The same holder given settings
// reads the mute from them and writes the mute and the setup back.
TEST (Holder, NullSettingsReadAndWriteNothing)
{
    testsupport::TempFolder temp;
    const juce::File home = temp.file ("home");
    ASSERT_TRUE (home.createDirectory());
    const juce::String savedHome = std::getenv ("HOME") != nullptr ? std::getenv ("HOME") : "";
    setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);

    // The program's own settings file, with the input unmuted.
    const juce::File file = LV_StandaloneFilterApp::settingsOptions().getDefaultFile();
    ASSERT_TRUE (file.isAChildOf (home));
    {
        juce::PropertiesFile programSettings (LV_StandaloneFilterApp::settingsOptions());
        programSettings.setValue ("shouldMuteInput", false);
        ASSERT_TRUE (programSettings.saveIfNeeded());
    }
    const juce::String written = file.loadFileAsString();
    const auto modified = file.getLastModificationTime();

    {
        LV_StandalonePluginHolder holder (nullptr);
        EXPECT_EQ (holder.settings, nullptr);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
        EXPECT_TRUE (holder.muteInput.load());
        EXPECT_NE (holder.processor, nullptr);
        EXPECT_FALSE (holder.processorHasPotentialFeedbackLoop);
    }
    EXPECT_EQ (file.loadFileAsString(), written);
    EXPECT_EQ (file.getLastModificationTime(), modified);
    EXPECT_EQ (home.findChildFiles (juce::File::findFiles, true, "*").size(), 1);

    juce::PropertySet settings;
    settings.setValue ("shouldMuteInput", false);
    {
        LV_StandalonePluginHolder holder (&settings);
        // The mute reaches the device's thread through a value listener,
        // from the message loop.
        EXPECT_TRUE (testsupport::pumpUntil ([&holder] { return ! holder.muteInput.load(); }, 10000));
        settings.removeValue ("shouldMuteInput");
    }
    EXPECT_TRUE (settings.containsKey ("shouldMuteInput"));
    EXPECT_FALSE (settings.getBoolValue ("shouldMuteInput", true));
    EXPECT_TRUE (settings.containsKey ("audioSetup"));

    setenv ("HOME", savedHome.toRawUTF8(), 1);
}

TEST (Holder, DeviceBlocksReachThePlayingProcessorInPiecesAndADeviceWithoutBufferSizePlaysSilence)
{
    LV_StandalonePluginHolder holder (nullptr);
    // Only the fake devices below call the holder.
    holder.deviceManager.closeAudioDevice();

    auto& p = processorOf (holder);
    testsupport::installResult (p, 48000, 2, 2, 48000.0);
    p.playStart.store (0);
    p.playEnd.store (48000);

    juce::AudioBuffer<float> out (2, 700);
    const auto runOneCallback = [&] (standalonetest::FakeAudioDevice& device) {
        for (int ch = 0; ch < 2; ++ch)
            juce::FloatVectorOperations::fill (out.getWritePointer (ch), 7.0f, 700);
        holder.maxSizeEnforcer.audioDeviceAboutToStart (&device);
        testsupport::markPlaying (p);
        const uint32_t before = p.callbackCount.load();
        holder.maxSizeEnforcer.audioDeviceIOCallbackWithContext (nullptr, 0,
                                                                 out.getArrayOfWritePointers(), 2, 700, {});
        holder.maxSizeEnforcer.audioDeviceStopped();
        return p.callbackCount.load() - before;
    };

    // A device that reported 256 samples: three calls, and the remix plays.
    standalonetest::FakeAudioDevice device256 (256, 0, 2);
    EXPECT_EQ (runOneCallback (device256), 3u);
    EXPECT_EQ (p.getBlockSize(), 256);
    EXPECT_GT (out.getMagnitude (0, 700), 0.0f);
    EXPECT_LT (out.getMagnitude (0, 700), 7.0f);

    // A device that reported no size: the player was never prepared for it,
    // so nothing reaches the processor and the outputs are cleared.
    standalonetest::FakeAudioDevice device0 (0, 0, 2);
    EXPECT_EQ (runOneCallback (device0), 0u);
    EXPECT_EQ (out.getMagnitude (0, 700), 0.0f);
}
