#include "LV_HelpWindow.h"

namespace
{
// The dark painting of the system's secondary windows: grey 0.14 with a
// rounded grey 0.31 panel inset by 10 pixels.
void fillDarkPanel (juce::Graphics& g, int width, int height)
{
    g.fillAll (juce::Colour (0xff242424));
    if (width <= 20 || height <= 20)
        return;
    g.setColour (juce::Colour (0xff4f4f4f));
    g.fillRoundedRectangle (10.0f, 10.0f, (float) (width - 20), (float) (height - 20), 4.0f);
}
} // namespace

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
        closeButtonPressed();
        return true;
    }
    return true;
}
