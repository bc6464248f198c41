/*
 * Builds, lays out and paints an alert. The constructor creates every label and button whatever
 * the type, then makes visible only those the type needs; resized() repeats the same choice when
 * it hands out bounds, so a new type has to be handled in both places. A click either closes the
 * window through dismissEnclosingWindow or sets a public flag.
 */
#include "AlertComponent.h"

#include "DismissRule.h"

#include <BinaryData.h>

namespace
{
// Any type other than 1 or 2 gets the single-button text, matching the else branch in resized().
juce::String dismissText (int type)
{
    if (type == 1)
        return "No";
    if (type == 2)
        return "Cancel";
    return "OK";
}

void styleButton (LV_TextButton& button)
{
    button.setColour (juce::TextButton::buttonColourId, juce::Colour (0xffd3d3d3));
    button.setColour (juce::TextButton::textColourOffId, juce::Colour (0xff000000));
    button.cornerSize = 6.0f;
}
} // namespace

AlertComponent::AlertComponent (const juce::String& message, int type)
    : messageLabel ({}, message),
      detailLabel ({}, message),
      questionLabel ({}, "Do you wish to proceed?"),
      dismissButton (dismissText (type)),
      confirmButton (type == 2 ? "Export" : "Yes"),
      declineButton ("Don't export"),
      alertType (type),
      warningImage (juce::ImageCache::getFromMemory (BinaryData::sorvane_warning_png,
                                                     BinaryData::sorvane_warning_pngSize))
{
    messageLabel.setJustificationType (juce::Justification::left);
    detailLabel.setFont (juce::Font (12.0f));
    detailLabel.setJustificationType (juce::Justification::left);
    questionLabel.setFont (juce::Font (12.0f));
    questionLabel.setJustificationType (juce::Justification::left);

    // Buttons the type doesn't use are styled and wired too; they are simply not added as children
    // below.
    for (auto* button : { &dismissButton, &confirmButton, &declineButton })
        styleButton (*button);
    // LV_AlertWindow doesn't own its content, so the captured alert outlives the window this click
    // closes.
    dismissButton.onClick = [this] { dismissEnclosingWindow (*this); };
    confirmButton.onClick = [this] { confirmed = true; };
    declineButton.onClick = [this] { dontExport = true; };

    addAndMakeVisible (messageLabel);
    addAndMakeVisible (dismissButton);
    if (alertType == 1)
    {
        addAndMakeVisible (confirmButton);
        addAndMakeVisible (detailLabel);
        addAndMakeVisible (questionLabel);
    }
    else if (alertType == 2)
    {
        addAndMakeVisible (confirmButton);
        addAndMakeVisible (declineButton);
    }
}

// The constructor puts the message into the detail label, so a type 1 alert shows it twice until
// this is called.
void AlertComponent::setDetailText (const juce::String& text)
{
    detailLabel.setText (text, juce::dontSendNotification);
}

void AlertComponent::paint (juce::Graphics& g)
{
    // No background: the window's dark panel shows through. An icon that
    // failed to decode is simply left out.
    if (warningImage.isValid())
        g.drawImageWithin (warningImage, 30, 0, 40, 40,
                           juce::RectanglePlacement::xLeft | juce::RectanglePlacement::yMid);
}

void AlertComponent::resized()
{
    const int w = getWidth();
    const int h = getHeight();
    messageLabel.setBounds (80, 10, w - 35, 20);
    if (alertType == 1)
    {
        detailLabel.setBounds (80, 40, w - 35, 100);
        questionLabel.setBounds (80, 115, w - 35, 20);
        dismissButton.setBounds (w / 2 - 60, h - 50, 50, 20);
        confirmButton.setBounds (w / 2 + 10, h - 50, 50, 20);
    }
    else if (alertType == 2)
    {
        // At w = 400 "Cancel" spans 240 to 300 and "Export" 310 to 370, leaving 30 pixels on the
        // right, the same margin as left of "Don't export".
        dismissButton.setBounds (w - 160, h - 50, 60, 20);
        confirmButton.setBounds (w - 90, h - 50, 60, 20);
        declineButton.setBounds (30, h - 50, 60, 20);
    }
    else
    {
        dismissButton.setBounds (w / 2 - 25, h - 50, 50, 20);
    }
}
