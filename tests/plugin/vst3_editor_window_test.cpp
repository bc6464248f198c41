// The built Sorvane.vst3 shows its own editor in a host: JUCE's VST3
// hosting opens the plug-in's view in a real window on the X server, the
// view has the editor's fixed size and cannot be resized, and what the
// screen shows is written as a snapshot (read back from the X server: the
// plug-in draws into a window of its own inside the host's).
#include "assertion_log.h"
#include "built_plugin.h"
#include "screen_grab.h"
#include "snapshots.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <memory>

namespace
{
constexpr double kRate = 44100.0;
constexpr int kBlock = 512;

bool pumpUntil (const std::function<bool()>& cond, int timeoutMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds (timeoutMs);
    while (! cond())
    {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
    }
    return true;
}

// A host's plug-in window: the hosted editor as its content.
struct HostWindow : juce::DocumentWindow
{
    explicit HostWindow (juce::AudioProcessorEditor* editor)
        : juce::DocumentWindow ("Sorvane host", juce::Colours::black, 0, true)
    {
        setUsingNativeTitleBar (false);
        setTitleBarHeight (0);
        setContentNonOwned (editor, true);
        setTopLeftPosition (100, 100);
        setVisible (true);
    }
    ~HostWindow() override { clearContentComponent(); }
};
} // namespace

TEST (Vst3EditorWindow, PluginShowsItsFixedSizeEditor)
{
    juce::String error;
    auto instance = plugintest::loadBuiltPlugin (kRate, kBlock, error);
    ASSERT_NE (instance, nullptr) << error;
    instance->prepareToPlay (kRate, kBlock);

    ASSERT_TRUE (instance->hasEditor());
    std::unique_ptr<juce::AudioProcessorEditor> editor (instance->createEditorIfNeeded());
    ASSERT_NE (editor, nullptr);
    EXPECT_EQ (editor->getWidth(), 1165);
    EXPECT_EQ (editor->getHeight(), 215);
    EXPECT_FALSE (editor->isResizable());

    {
        HostWindow window (editor.get());
        ASSERT_TRUE (pumpUntil ([&] { return window.isShowing() && window.getPeer() != nullptr; }, 10000));
        EXPECT_EQ (editor->getWidth(), 1165);
        EXPECT_EQ (editor->getHeight(), 215);

        // The editor's own grey between its panels, once the plug-in has
        // drawn into its window.
        const auto editorGrey = juce::Colour::fromFloatRGBA (0.14f, 0.14f, 0.14f, 1.0f);
        juce::Image shot;
        const bool drawn = pumpUntil (
            [&] {
                shot = editortest::grabScreen (editor->getScreenBounds());
                return editortest::coloursMatch (shot.getPixelAt (977, 100), editorGrey);
            },
            20000);
        // A moment more for what the plug-in draws after its first paint
        // (the snapshot is for eyes only).
        juce::MessageManager::getInstance()->runDispatchLoopUntil (500);
        shot = editortest::grabScreen (editor->getScreenBounds());
        editortest::writeSnapshot (shot, "vst3-hosted-editor");
        EXPECT_TRUE (drawn) << shot.getPixelAt (977, 100).toDisplayString (true);
        // The strips' column is there too: the first on/off button is not grey.
        EXPECT_FALSE (editortest::coloursMatch (shot.getPixelAt (995, 15), editorGrey));
    }

    editor.reset();
    instance->releaseResources();
}

//==============================================================================
// Opening the plug-in's window never acts. JUCE's VST3 wrapper on Linux
// builds the editor in createView on the host's thread, holding its message
// manager's lock; the controls' bindings then may deliver their first
// values later, as messages. A project with a result is restored (shifts,
// gains, beats, a range, a selection, a lock and a solo), every
// toggle-per-click parameter is switched on as by an odd number of clicks,
// and the window is opened, left to run and closed three times: no
// parameter and nothing the project saves changes.
namespace
{
// The component's state as the plug-in saves it: every property and every
// parameter of its tree, as "name" -> value text, and what the host sees of
// each of our parameters.
std::map<juce::String, juce::String> savedProject (juce::AudioPluginInstance& instance)
{
    std::map<juce::String, juce::String> values;
    const auto xml = plugintest::savedComponentState (instance);
    if (xml == nullptr)
        return values;
    for (int i = 0; i < xml->getNumAttributes(); ++i)
        values["state " + xml->getAttributeName (i)] = xml->getAttributeValue (i);
    for (const auto* param : xml->getChildWithTagNameIterator ("PARAM"))
        values["parameter " + param->getStringAttribute ("id")] = param->getStringAttribute ("value");
    for (auto* p : instance.getParameters())
        if (p->getParameterIndex() < 69)
            values["host " + p->getName (1024)] = juce::String (p->getValue());
    return values;
}

void processBlocks (juce::AudioPluginInstance& instance, int count)
{
    juce::AudioBuffer<float> buffer (2, kBlock);
    juce::MidiBuffer midi;
    for (int i = 0; i < count; ++i)
    {
        buffer.clear();
        instance.processBlock (buffer, midi);
    }
}
} // namespace

TEST (Vst3EditorWindow, OpeningTheWindowChangesNothing)
{
    const auto temp = juce::File::createTempFile ("");
    ASSERT_TRUE (temp.createDirectory());
    const auto sound = plugintest::writeTwoToneLoop (temp, kRate);
    ASSERT_TRUE (sound.existsAsFile());

    // Two components: the first locked, the second soloed (its solo switched
    // the unlocked rest off; the backup holds the mix from before). The
    // parameters say the same as the tables.
    const int32_t shifts[2] = { 100, -50 };
    const float gains[2] = { 1.0f, 0.5f };
    auto state = plugintest::twoComponentProject (sound, "4113", gains, shifts, 1000, 15000);
    state.setProperty ("down_pos", 40, nullptr);
    state.setProperty ("drag_pos", 300, nullptr);
    state.setProperty ("is_sel", true, nullptr);
    for (const auto& [id, value] : { std::pair<const char*, float> { "lock1", 1.0f }, { "solo2", 1.0f },
                                     { "gain1", 100.0f }, { "gain2", 50.0f }, { "quant", 6.0f } })
    {
        juce::ValueTree param ("PARAM");
        param.setProperty ("id", id, nullptr);
        param.setProperty ("value", value, nullptr);
        state.appendChild (param, nullptr);
    }

    juce::String error;
    auto instance = plugintest::loadBuiltPlugin (kRate, kBlock, error);
    ASSERT_NE (instance, nullptr) << error;
    instance->prepareToPlay (kRate, kBlock);
    const auto hostBlock = plugintest::hostStateFor (state);
    instance->setStateInformation (hostBlock.getData(), (int) hostBlock.getSize());

    // The plug-in reloads and factorizes the sound and puts the saved
    // shifts back on the result by itself, with no window open.
    const auto savedShifts = state.createXml()->getStringAttribute ("base64:SHIFT_SAMPLES");
    ASSERT_TRUE (pumpUntil (
        [&] {
            const auto project = savedProject (*instance);
            const auto found = project.find ("state base64:SHIFT_SAMPLES");
            return found != project.end() && found->second == savedShifts;
        },
        60000));

    // No window is open: nothing acts on a parameter. First every
    // toggle-per-click parameter stands on; then the right shifts and the
    // halving are off, so that what the left shifts and the doubling would
    // do is not undone by their opposites.
    juce::StringArray toggles { "Random time", "Reset time", "Stretch Half", "Stretch Double", "Rewind",
                                "Play whole clip" };
    juce::StringArray opposites { "Stretch Half" };
    for (int n = 1; n <= 8; ++n)
    {
        for (auto* prefix : { "Shift Left ", "Shift Right ", "Reset " })
            toggles.add (prefix + juce::String (n));
        opposites.add ("Shift Right " + juce::String (n));
    }

    for (const bool withOpposites : { true, false })
    {
        SCOPED_TRACE (withOpposites ? "every toggle on" : "no right shift, no halving");
        for (auto* p : instance->getParameters())
            if (toggles.contains (p->getName (1024)))
                p->setValueNotifyingHost (withOpposites || ! opposites.contains (p->getName (1024)) ? 1.0f : 0.0f);
        processBlocks (*instance, 2); // a host hands queued changes over in the next block
        juce::MessageManager::getInstance()->runDispatchLoopUntil (200);

        const auto before = savedProject (*instance);
        ASSERT_EQ (before.at ("host Random time"), "1");
        ASSERT_EQ (before.at ("host Stretch Half"), withOpposites ? "1" : "0");
        ASSERT_EQ (before.at ("state BEATS"), "4");

        for (int opening = 1; opening <= 3; ++opening)
        {
            SCOPED_TRACE ("opening " + juce::String (opening));
            {
                std::unique_ptr<juce::AudioProcessorEditor> editor (instance->createEditorIfNeeded());
                ASSERT_NE (editor, nullptr);
                HostWindow window (editor.get());
                ASSERT_TRUE (pumpUntil ([&] { return window.isShowing() && window.getPeer() != nullptr; }, 10000));
                // The plug-in's late messages arrive, its timer runs.
                juce::MessageManager::getInstance()->runDispatchLoopUntil (1000);
                window.clearContentComponent();
                instance->editorBeingDeleted (editor.get());
            }
            juce::MessageManager::getInstance()->runDispatchLoopUntil (200);
            processBlocks (*instance, 2);

            const auto after = savedProject (*instance);
            for (const auto& [name, value] : before)
                EXPECT_EQ (after.count (name) != 0 ? after.at (name) : juce::String ("(missing)"), value) << name;
            EXPECT_EQ (after.size(), before.size());
        }
    }

    instance->releaseResources();
    instance.reset();
    temp.deleteRecursively();
}
