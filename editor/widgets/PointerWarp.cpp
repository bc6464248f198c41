/*
 * Sets the desktop's mouse position, but only once a primary display is found.
 */
#include "PointerWarp.h"

namespace PointerWarp
{
void moveTo (juce::Point<int> screenPosition)
{
    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
        return;
    juce::Desktop::setMousePosition (screenPosition);
}
} // namespace PointerWarp
