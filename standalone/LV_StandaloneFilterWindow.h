// The standalone program's main window: shows the processor's editor as its
// whole content, has an "Audio settings" button on its title bar, remembers
// its position in the settings file, and sends every close through the
// holder's quit path. It owns the plug-in holder, which owns the processor
// and the audio device.
#pragma once

#include "LV_StandalonePluginHolder.h"

#include <juce_audio_utils/juce_audio_utils.h>

#include <memory>

class LV_StandaloneFilterWindow : public juce::DocumentWindow, public juce::Button::Listener
{
public:
    using PluginInOuts = LV_StandalonePluginHolder::PluginInOuts;

    // settings: the application's user settings, not owned (may be null).
    LV_StandaloneFilterWindow (const juce::String& title, juce::Colour backgroundColour, juce::PropertySet* settings,
                               const juce::String& preferredDefaultDeviceName = {},
                               const juce::Array<PluginInOuts>& channelConfiguration = {});
    ~LV_StandaloneFilterWindow() override;

    void resized() override;
    void paint (juce::Graphics& g) override;
    void closeButtonPressed() override;
    // Keys that reach the window itself (it has the focus, or a title-bar
    // button has it) go to the editor, so the space bar plays and stops
    // whenever the window is active.
    bool keyPressed (const juce::KeyPress& key) override;
    void buttonClicked (juce::Button* button) override;
    void buttonStateChanged (juce::Button*) override {}

    virtual LV_StandalonePluginHolder* getPluginHolder() { return pluginHolder.get(); }

    juce::TextButton& getAudioSettingsButton() { return audioSettingsButton; }

    // The top-left corner for a window of width x height at a saved position
    // (x, y) inside a display's user area: pulled inside the area, and at its
    // left (top) edge when the window is wider (taller) than the area.
    static juce::Point<int> keepInsideArea (int x, int y, int width, int height, juce::Rectangle<int> userArea);

    // The top-left corner that centres a window of width x height on an area.
    static juce::Point<int> centreInArea (int width, int height, juce::Rectangle<int> userArea);

    // The saved position's key default: a key at this value counts as unset.
    static constexpr int unsetPosition = -100;

    //==================================================================
    // Hosts the processor's editor and follows its size.
    class MainContentComponent : public juce::Component, public juce::ComponentListener
    {
    public:
        explicit MainContentComponent (LV_StandaloneFilterWindow& window);
        ~MainContentComponent() override;

        void resized() override;
        void componentMovedOrResized (juce::Component& component, bool wasMoved, bool wasResized) override;

        juce::AudioProcessorEditor* getEditor() const { return hostedEditor.get(); }
        juce::ComponentBoundsConstrainer* getEditorConstrainer() const;
        juce::BorderSize<int> computeBorder() const;

    private:
        juce::Rectangle<int> getSizeToContainEditor() const;

        LV_StandaloneFilterWindow& owner;
        std::unique_ptr<juce::AudioProcessorEditor> hostedEditor;
        bool preventResizingEditor = false;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainContentComponent)
    };

    // Checks the window's bounds with the editor's own constrainer, when the
    // editor has one.
    class DecoratorConstrainer : public juce::ComponentBoundsConstrainer
    {
    public:
        void checkBounds (juce::Rectangle<int>& bounds, const juce::Rectangle<int>& previousBounds,
                          const juce::Rectangle<int>& limits, bool isStretchingTop, bool isStretchingLeft,
                          bool isStretchingBottom, bool isStretchingRight) override;

        void setMainContentComponent (MainContentComponent* content) { contentComponent = content; }

    private:
        MainContentComponent* contentComponent = nullptr;
    };

    std::unique_ptr<LV_StandalonePluginHolder> pluginHolder;

private:
    juce::Rectangle<int> initialBounds() const;

    juce::TextButton audioSettingsButton;
    DecoratorConstrainer decoratorConstrainer;

    // Where the constructor placed the window, and whether it has been
    // painted yet (see paint()).
    juce::Point<int> placedAt;
    bool paintedOnce = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LV_StandaloneFilterWindow)
};
