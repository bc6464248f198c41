#include "MainFilePanelComponent.h"

#include "SorvaneAudioProcessor.h"

#include <BinaryData.h>

#include <algorithm>

MainFilePanelComponent::MainFilePanelComponent (SorvaneAudioProcessor& p) : processor (p)
{
    addAndMakeVisible (fileNameLabel);
    fileNameLabel.setFont (juce::Font (11.0f, juce::Font::plain));
    fileNameLabel.setColour (juce::Label::textColourId, juce::Colour (0xff14b2a0));
    fileNameLabel.setColour (juce::Label::backgroundColourId, juce::Colour::fromFloatRGBA (0.06f, 0.06f, 0.06f, 1.0f));
    fileNameLabel.setJustificationType (juce::Justification::left);

    addAndMakeVisible (loadButton);
    // Decoded once by the image cache and shared; an image that does not
    // decode is null, and the button then shows nothing but its flash.
    loadImage = juce::ImageCache::getFromMemory (BinaryData::sorvane_load_png, BinaryData::sorvane_load_pngSize);
    loadButton.setImage (loadImage);
    loadButton.setTooltip ("Load main sound");
}

MainFilePanelComponent::~MainFilePanelComponent() = default;

juce::String MainFilePanelComponent::fileNameOf (const juce::String& path)
{
    const int separator = std::max (path.lastIndexOfChar ('/'), path.lastIndexOfChar ('\\'));
    return path.substring (separator + 1);
}

void MainFilePanelComponent::setFileName (juce::String path)
{
    // Split on the raw text: turned into a File here, a Windows path from a
    // saved project would be taken as relative to the working folder, and a
    // Linux path has no backslash to split on at all. A path without a
    // name (empty, or ending in a separator) changes nothing.
    const juce::String name = fileNameOf (path);
    if (name.isEmpty())
        return;
    fileNameLabel.setText (name, juce::dontSendNotification);
}

void MainFilePanelComponent::resized()
{
    fileNameLabel.setBounds (0, 0, getWidth() - 33, 17);
    loadButton.setBounds (getWidth() - 28, 0, 17, 17);
}
