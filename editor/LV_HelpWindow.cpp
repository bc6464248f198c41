/*
 * Wraps borrowed help content in a window that deletes itself on closing, so it must be created
 * with new.
 */
#include "LV_HelpWindow.h"

#include "DarkPanel.h"

LV_HelpWindow::LV_HelpWindow (const juce::String& title, juce::Colour backgroundColour, juce::Component* content)
    : juce::DocumentWindow (title, backgroundColour, 0, true)
{
    setContentNonOwned (content, false);
    setUsingNativeTitleBar (false);
    setResizable (false, false);
    setLookAndFeel (&ownLookAndFeel);
}

LV_HelpWindow::~LV_HelpWindow()
{
    // The content belongs to the logo bar: it is only taken out.
    clearContentComponent();
    // Detached before the member ownLookAndFeel is destroyed, so the window keeps no reference to
    // it.
    setLookAndFeel (nullptr);
}

void LV_HelpWindow::paint (juce::Graphics& g)
{
    fillDarkPanel (g, getWidth(), getHeight());
}

void LV_HelpWindow::closeButtonPressed()
{
    delete this;
}

bool LV_HelpWindow::keyPressed (const juce::KeyPress& key)
{
    if (key == juce::KeyPress::escapeKey)
    {
        // This destroys the window; no member may be touched afterwards.
        closeButtonPressed();
        return true;
    }
    return true;
}
