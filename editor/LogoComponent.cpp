/*
 * Draws the logo bar and manages the one help window it can open. The help content is built with
 * the bar and lent to each window in turn, so its text and state outlast a closed window. Setting
 * the wrapper type updates the version text in both places and decides whether the help shows the
 * VST logo.
 */
#include "LogoComponent.h"

#include "LV_HelpWindow.h"

#include <BinaryData.h>

namespace
{
juce::String wordFor (int wrapperType)
{
    switch (wrapperType)
    {
        case 2: return "VST3";
        case 3: return "AU";
        case 4: return "AUv3";
        case 5: return "AAX";
        // Other types get an empty word, which leaves the version text ending in a blank.
        default: return {};
    }
}
} // namespace

LogoComponent::LogoComponent()
{
    logoImage = juce::ImageCache::getFromMemory (BinaryData::sorvane2_logo_interface_sm_png,
                                                 BinaryData::sorvane2_logo_interface_sm_pngSize);

    versionLabel.setFont (juce::Font (11.0f, juce::Font::plain));
    versionLabel.setColour (juce::Label::textColourId, juce::Colour (0xffffffff));
    versionLabel.setJustificationType (juce::Justification::left);
    addAndMakeVisible (versionLabel);

    helpButton.setColour (juce::TextButton::buttonColourId, juce::Colour (0xff6b6b6b));
    helpButton.setColour (juce::TextButton::buttonOnColourId, juce::Colour (0xffe09939));
    helpButton.setColour (juce::TextButton::textColourOffId, juce::Colour (0xff000000));
    helpButton.setColour (juce::TextButton::textColourOnId, juce::Colour (0xff000000));
    helpButton.cornerSize = 9.0f;
    helpButton.setTooltip ("Open help window");
    helpButton.onClick = [this] { showHelpWindow(); };
    addAndMakeVisible (helpButton);

    // Built here rather than at the first opening, because setWrapperType writes into it whether
    // or not a window exists.
    helpContent = std::make_unique<HelpComponent>();
}

LogoComponent::~LogoComponent()
{
    // The window shows the content without owning it: it goes first.
    if (auto* window = dynamic_cast<LV_HelpWindow*> (helpWindow.getComponent()))
        delete window;
    helpContent.reset();
}

// With the word "VST3" this gives "v", the version, a blank and "VST3".
juce::String LogoComponent::versionText (const juce::String& word)
{
    return juce::String ("v") + SORVANE_VERSION + " " + word;
}

void LogoComponent::setWrapperType (int wrapperType)
{
    wrapperWord = wordFor (wrapperType);
    versionLabel.setText (versionText (wrapperWord), juce::dontSendNotification);
    // The date and time are fixed when this source is compiled, so they change only when it is
    // compiled again.
    helpContent->versionLabel.setText (versionText (wrapperWord) + " " + "W" + "(" + "R" + "), " + __DATE__ + " " + __TIME__,
                                       juce::dontSendNotification);
    helpContent->showVstLogo = wrapperType == 2;
    // The logo flag is read only in paint, so changing it needs a repaint to show.
    helpContent->repaint();
}

void LogoComponent::showHelpWindow()
{
    // A second request raises the existing window; the single content component can have only one
    // parent.
    if (auto* open = helpWindow.getComponent())
    {
        open->toFront (true);
        return;
    }

    auto* window = new LV_HelpWindow ("Window", juce::Colour (0xff0000ff), helpContent.get());
    window->centreWithSize (770, 480);
    window->setUsingNativeTitleBar (false);
    // Remembered so that the next request finds this window and the destructor can delete it
    // before the content.
    helpWindow = window;
    window->addToDesktop (window->getDesktopWindowStyleFlags());
    window->setVisible (true);
    window->setAlwaysOnTop (true);
}

void LogoComponent::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff242424));
    if (logoImage.isValid())
        g.drawImage (logoImage, juce::Rectangle<float> (5.0f, 50.0f, (float) logoWidth, 100.0f),
                     juce::RectanglePlacement::xLeft | juce::RectanglePlacement::yMid);
}

void LogoComponent::resized()
{
    // Starts where the logo's box ends: x = 5 plus logoWidth.
    versionLabel.setBounds (logoWidth + 5, 67, 100, 100);
    helpButton.setBounds (getWidth() - helpButtonWidth - 5, 0, helpButtonWidth, 15);
}
