// JUCE's own file dialog (no system dialog is installed where the tests
// run), found by its title among the top-level windows and driven with the
// real pointer and keyboard as a user drives it.
#pragma once

#include "real_mouse.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace editortest
{
inline juce::TopLevelWindow* topLevelWindowNamed (const juce::String& name)
{
    for (int i = 0; i < juce::TopLevelWindow::getNumTopLevelWindows(); ++i)
        if (auto* w = juce::TopLevelWindow::getTopLevelWindow (i); w != nullptr && w->getName() == name)
            return w;
    return nullptr;
}

// The first showing component of that type inside a component (in child
// order, depth first) that the condition accepts.
template <typename Type>
Type* findInside (juce::Component& parent, const std::function<bool (Type&)>& accepts = [] (Type&) { return true; })
{
    for (auto* child : parent.getChildren())
    {
        if (auto* found = dynamic_cast<Type*> (child); found != nullptr && found->isShowing() && accepts (*found))
            return found;
        if (auto* inside = findInside<Type> (*child, accepts))
            return inside;
    }
    return nullptr;
}

// Waits until the dialog of that title shows; null when it never does.
inline juce::TopLevelWindow* waitForFileDialog (const juce::String& title)
{
    pumpUntil ([&] { return topLevelWindowNamed (title) != nullptr && topLevelWindowNamed (title)->isShowing(); },
               10000);
    auto* dialog = topLevelWindowNamed (title);
    return dialog != nullptr && dialog->isShowing() ? dialog : nullptr;
}

// Makes the window the one the X server sends the keys to. The window
// manager here focuses no window on a click, and a window that asked for
// the keys a moment before (the editor does after a press on its controls)
// may still hold them.
inline bool activate (juce::Component& window)
{
    auto* peer = window.getPeer();
    return peer != nullptr
           && xdotool ({ "windowactivate", "--sync",
                         juce::String ((juce::uint64) (juce::pointer_sized_uint) peer->getNativeHandle()) });
}

// Chooses a file in the dialog as a user does there: the full path typed
// into its file name box, Return, which moves the dialog into the file's
// folder, then Return again, which chooses the file and closes the dialog.
inline bool chooseInFileDialog (const juce::String& title, const juce::String& path)
{
    auto* dialog = waitForFileDialog (title);
    auto* nameBox = dialog != nullptr ? findInside<juce::TextEditor> (*dialog) : nullptr;
    return nameBox != nullptr && activate (*dialog) && click (*nameBox)
           && pumpUntil ([nameBox] { return nameBox->hasKeyboardFocus (false); }, 10000)
           && xdotool ({ "key", "--clearmodifiers", "ctrl+a" })
           && xdotool ({ "type", "--delay", "20", path }) && xdotool ({ "key", "Return" })
           && xdotool ({ "key", "Return" })
           && pumpUntil ([&] { return topLevelWindowNamed (title) == nullptr; }, 10000);
}

// Presses one of the dialog's buttons ("Cancel") until the dialog is gone.
inline bool pressInFileDialog (const juce::String& title, const juce::String& buttonText)
{
    auto* dialog = waitForFileDialog (title);
    auto* button = dialog != nullptr ? findInside<juce::Button> (*dialog, [&] (juce::Button& b) {
        return b.getButtonText() == buttonText;
    })
                                     : nullptr;
    return button != nullptr && click (*button)
           && pumpUntil ([&] { return topLevelWindowNamed (title) == nullptr; }, 10000);
}
} // namespace editortest
