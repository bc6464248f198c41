// Takes the areas a component is asked to repaint, for itself or for its
// children, as a window collects them before it paints: installed as the
// component's cached image, which JUCE tells of every repaint request.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace editortest
{
class RepaintRecorder : public juce::CachedComponentImage
{
public:
    // Installs itself on the component, which must be visible to pass its
    // requests on; the component owns it from then on.
    static RepaintRecorder& installOn (juce::Component& component)
    {
        auto* recorder = new RepaintRecorder (component);
        component.setCachedComponentImage (recorder);
        return *recorder;
    }

    void paint (juce::Graphics&) override {}
    bool invalidateAll() override
    {
        areas.add (owner.getLocalBounds());
        return true;
    }
    bool invalidate (const juce::Rectangle<int>& area) override
    {
        areas.add (area);
        return true;
    }
    void releaseResources() override {}

    juce::RectangleList<int> areas;

private:
    explicit RepaintRecorder (juce::Component& c) : owner (c) {}
    juce::Component& owner;
};
} // namespace editortest
