#include "LV_AlertWindow.h"

#include "DarkPanel.h"

LV_AlertWindow::LV_AlertWindow (const juce::String& title, juce::Colour backgroundColour, juce::Component* content)
    : juce::DocumentWindow (title, backgroundColour, 0, true)
{
    setContentNonOwned (content, false);
    setUsingNativeTitleBar (false);
    setResizable (false, false);
    setLookAndFeel (&ownLookAndFeel);
}

LV_AlertWindow::~LV_AlertWindow()
{
    // The look-and-feel is a member and dies before the window's base: the
    // window lets go of it first and falls back to the default.
    setLookAndFeel (nullptr);
}

void LV_AlertWindow::paint (juce::Graphics& g)
{
    fillDarkPanel (g, getWidth(), getHeight());
}

void LV_AlertWindow::closeButtonPressed()
{
    delete this;
}

LV_AlertWindow* LV_AlertWindow::showCentred (const juce::String& title, juce::Component& content, int width,
                                             int height)
{
    auto* window = new LV_AlertWindow (title, juce::Colour (0xff0000ff), &content);
    window->addToDesktop (window->getDesktopWindowStyleFlags());
    window->centreWithSize (width, height);
    window->setVisible (true);
    window->setAlwaysOnTop (true);
    return window;
}
