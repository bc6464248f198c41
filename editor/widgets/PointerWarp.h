// Putting the mouse pointer back where a drag began. The value boxes hide
// the pointer while they are dragged and return it to the press position on
// release, so the pointer never wanders off across the screen.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace PointerWarp
{
// Moves the pointer to a position in screen coordinates. Does nothing when
// no display is connected: the X layer would dereference a missing
// connection, and there is no pointer to move anyway.
void moveTo (juce::Point<int> screenPosition);
} // namespace PointerWarp
