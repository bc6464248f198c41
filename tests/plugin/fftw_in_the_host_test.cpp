// FFTW as the host process shares it with the plug-in. The host (this test
// program, which links the system's FFTW itself) made a plan before the
// plug-in was loaded; the plug-in is loaded, factorizes a sound (which makes
// and releases its transforms and switches FFTW's planner to its own lock),
// and is unloaded again. Afterwards the host's old plan still works and the
// host keeps planning: nothing of FFTW's state may have been freed or left
// pointing into a library that went away with the plug-in.
#include "built_plugin.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <fftw3.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace
{
constexpr double kRate = 44100.0;
constexpr int kBlock = 512;

// The host's state block for a project naming the sound, two components.
juce::MemoryBlock projectNaming (const juce::File& sound)
{
    juce::ValueTree state ("Sorvane");
    state.setProperty ("MAIN_FILEPATH", sound.getFullPathName(), nullptr);
    state.setProperty ("K", 2, nullptr);
    state.setProperty ("MAIN_STATE", "3113", nullptr);
    state.setProperty ("MAIN_STATE_BK", "3113", nullptr);
    // Shifts are applied once the factorization's result is taken up: their
    // presence in a saved state tells that the factorization has ended.
    const int32_t shifts[2] = { 100, -50 };
    const float gains[2] = { 1.0f, 0.5f };
    state.setProperty ("BEATS", 4, nullptr);
    state.setProperty ("ACT_GAINS", juce::var (juce::MemoryBlock (gains, sizeof (gains))), nullptr);
    state.setProperty ("SHIFT_SAMPLES", juce::var (juce::MemoryBlock (shifts, sizeof (shifts))), nullptr);
    state.setProperty ("start_s", 0, nullptr);
    state.setProperty ("end_s", 1234, nullptr);
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (*state.createXml(), block);

    juce::XmlElement hostState ("VST3PluginState");
    hostState.createNewChildElement ("IComponent")->addTextElement (block.toBase64Encoding());
    juce::MemoryBlock hostBlock;
    juce::AudioProcessor::copyXmlToBinary (hostState, hostBlock);
    return hostBlock;
}

// True when the host's plan still computes the transform of a cosine.
bool hostPlanWorks (fftwf_plan plan, float* in, fftwf_complex* out, int n)
{
    for (int i = 0; i < n; ++i)
        in[i] = static_cast<float> (std::cos (2.0 * juce::MathConstants<double>::pi * 3.0 * i / n));
    fftwf_execute (plan);
    for (int k = 0; k <= n / 2; ++k)
        if (std::abs (out[k][0] - (k == 3 ? n / 2.0 : 0.0)) > 1.0e-3 || std::abs (out[k][1]) > 1.0e-3)
            return false;
    return true;
}
} // namespace

TEST (FftwInTheHost, HostPlansOutliveTheLoadedAndUnloadedPlugIn)
{
    const int n = 64;
    float* in = static_cast<float*> (fftwf_malloc (sizeof (float) * 1024));
    auto* out = static_cast<fftwf_complex*> (fftwf_malloc (sizeof (fftwf_complex) * 513));
    fftwf_plan before = fftwf_plan_dft_r2c_1d (n, in, out, FFTW_ESTIMATE);
    ASSERT_NE (before, nullptr);

    const auto folder = juce::File::createTempFile ("");
    ASSERT_TRUE (folder.createDirectory());
    {
        // JUCE's hosting unloads the module when this runtime shuts down.
        juce::ScopedJuceInitialiser_GUI juceRuntime;
        juce::String error;
        auto instance = plugintest::loadBuiltPlugin (kRate, kBlock, error);
        ASSERT_NE (instance, nullptr) << error;
        instance->prepareToPlay (kRate, kBlock);

        const juce::File sound = plugintest::writeTwoToneLoop (folder, kRate);
        ASSERT_TRUE (sound.existsAsFile());
        const juce::MemoryBlock project = projectNaming (sound);
        // Twice: the second factorization replaces the first one's transform.
        for (int round = 0; round < 2; ++round)
        {
            instance->setStateInformation (project.getData(), static_cast<int> (project.getSize()));
            // The restore has run once the saved state holds the shifts.
            const auto deadline = juce::Time::getMillisecondCounter() + 60000;
            bool restored = false;
            juce::String last;
            while (! restored && juce::Time::getMillisecondCounter() < deadline)
            {
                juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
                juce::MemoryBlock saved;
                instance->getStateInformation (saved);
                auto head = juce::AudioProcessor::getXmlFromBinary (saved.getData(), static_cast<int> (saved.getSize()));
                if (head == nullptr || head->getChildByName ("IComponent") == nullptr)
                    continue;
                juce::MemoryBlock component;
                component.fromBase64Encoding (head->getChildByName ("IComponent")->getAllSubText());
                auto xml = juce::AudioProcessor::getXmlFromBinary (component.getData(), static_cast<int> (component.getSize()));
                if (xml == nullptr)
                    continue;
                last = xml->toString();
                const auto tree = juce::ValueTree::fromXml (*xml);
                const auto* m = tree.getProperty ("SHIFT_SAMPLES").getBinaryData();
                int32_t shifts[2] = {};
                restored = m != nullptr && m->getSize() == sizeof (shifts)
                           && (std::memcpy (shifts, m->getData(), sizeof (shifts)), shifts[0] == 100 && shifts[1] == -50);
            }
            ASSERT_TRUE (restored) << "round " << round << ": " << last;
        }
        instance->releaseResources();
        instance.reset();
    }
    folder.deleteRecursively();

    EXPECT_TRUE (hostPlanWorks (before, in, out, n));
    fftwf_destroy_plan (before);

    // The host goes on planning after the plug-in is gone.
    for (int size : { 32, 48, 128, 1000 })
    {
        fftwf_plan plan = fftwf_plan_dft_r2c_1d (size, in, out, FFTW_ESTIMATE);
        ASSERT_NE (plan, nullptr);
        fftwf_destroy_plan (plan);
    }
    fftwf_plan after = fftwf_plan_dft_r2c_1d (n, in, out, FFTW_ESTIMATE);
    ASSERT_NE (after, nullptr);
    EXPECT_TRUE (hostPlanWorks (after, in, out, n));
    fftwf_destroy_plan (after);
    fftwf_free (in);
    fftwf_free (out);
}
