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
