/*
 * Closes the window at the root of a component's parent chain.
 */
#include "DismissRule.h"

void dismissEnclosingWindow (juce::Component& component)
{
    auto* topmost = &component;
    while (auto* parent = topmost->getParentComponent())
        topmost = parent;
    // The call may delete the window, so nothing touches it afterwards.
    if (auto* window = dynamic_cast<juce::DocumentWindow*> (topmost))
        window->closeButtonPressed();
}
