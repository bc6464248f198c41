#include "FactorizeButton.h"

FactorizeButton::FactorizeButton()
    : juce::ProgressBar (shownProgress)
{
}

void FactorizeButton::mouseDown (const juce::MouseEvent&)
{
    // A press before the owner has set onClick does nothing rather than
    // calling an empty function.
    if (onClick != nullptr)
        onClick();
}
