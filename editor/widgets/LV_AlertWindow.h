// The top-level window an alert is shown in: a desktop window without
// title-bar buttons, painted as a dark panel, carrying its own
// look-and-feel. It shows its content without owning it and deletes itself
// when closed (the alert's dismiss button, an owner that has read the
// answer, or a close request from the system). Its creator keeps only a
// safe pointer to it and reads it through castToAlertWindow.
//
// The owner protocol, on the message thread:
//   1. alert = std::make_unique<AlertComponent> (message, type)
//      (replacing, and so deleting, the owner's previous alert);
//   2. for type 1, alert->setDetailText (...);
//   3. window = LV_AlertWindow::showCentred (title, *alert, width, height);
//   4. set a pending flag; on each tick while it is set, ask
//      pollAlertAnswer (window, *alert): dismissed → clear the flag;
//      confirmed / declined → clear the flag and act (the window has been
//      closed); waiting → nothing;
//   5. in the destructor: delete castToAlertWindow (window), then the alert.
#pragma once

#include "AlertComponent.h"
#include "LumivexLookAndFeel.h"

#include <juce_gui_basics/juce_gui_basics.h>

class LV_AlertWindow : public juce::DocumentWindow
{
public:
    // Added to the desktop, no title-bar buttons, no native title bar, not
    // resizable; shows the content without owning it or resizing to it.
    LV_AlertWindow (const juce::String& title, juce::Colour backgroundColour, juce::Component* content);
    ~LV_AlertWindow() override;

    void paint (juce::Graphics& g) override;
    // Deletes the window; the content is only removed from it.
    void closeButtonPressed() override;

    // Steps 3 and 4 of the owner protocol: a new window (background 0xff0000ff,
    // never seen) showing the content, put on the desktop again with its
    // final style, centred on the main display at width x height, visible
    // and always on top. The window owns itself.
    static LV_AlertWindow* showCentred (const juce::String& title, juce::Component& content, int width, int height);

    LumivexLookAndFeel ownLookAndFeel;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LV_AlertWindow)
};

// The alert window the pointer refers to, or null when that window has been
// deleted or the pointer refers to something else. Owners call it before
// every use of a window they created.
template <typename ComponentType>
LV_AlertWindow* castToAlertWindow (const juce::Component::SafePointer<ComponentType>& window)
{
    return dynamic_cast<LV_AlertWindow*> (static_cast<juce::Component*> (window.getComponent()));
}

// What an owner's poll finds (step 4 of the owner protocol).
enum class AlertAnswer
{
    waiting,   // the window is open and no answer flag is set
    dismissed, // the window is gone: "OK", "No", "Cancel" or a close request
    confirmed, // "Yes" or "Export"; the window has now been closed
    declined   // "Don't export"; the window has now been closed
};

// One poll: dismissed when castToAlertWindow finds no window; else, when
// the alert's `confirmed` or else its `dontExport` is set, closes the window
// (its closeButtonPressed) and says which; else waiting.
template <typename ComponentType>
AlertAnswer pollAlertAnswer (const juce::Component::SafePointer<ComponentType>& window, const AlertComponent& alert)
{
    auto* open = castToAlertWindow (window);
    if (open == nullptr)
        return AlertAnswer::dismissed;
    if (alert.confirmed)
    {
        open->closeButtonPressed();
        return AlertAnswer::confirmed;
    }
    if (alert.dontExport)
    {
        open->closeButtonPressed();
        return AlertAnswer::declined;
    }
    return AlertAnswer::waiting;
}
