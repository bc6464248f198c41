// How a button inside a secondary window closes that window: the alert's
// first button and the help window's "OK" button call this with the
// component that holds them.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Follows the parent links from the component to its topmost ancestor; when
// that ancestor is a DocumentWindow, calls its closeButtonPressed (the alert
// and help windows delete themselves there). Otherwise does nothing.
void dismissEnclosingWindow (juce::Component& component);
