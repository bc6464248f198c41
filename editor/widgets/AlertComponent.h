// The content of the system's one message box: a warning icon, a message,
// for type 1 a detail text and the question "Do you wish to proceed?", and
// one to three buttons:
//   type 0, a notice:          "OK"
//   type 1, a question:        "No", "Yes"
//   type 2, the export prompt: "Don't export", "Cancel", "Export"
// "OK", "No" and "Cancel" close the window holding the alert (the dismiss
// rule); "Yes" and "Export" set `confirmed`, "Don't export" sets
// `dontExport`, and leave the window open for the owner, who polls the
// flags from its timer. The flags only ever go from false to true; a new
// question needs a new alert.
#pragma once

#include "LV_TextButton.h"

#include <juce_gui_basics/juce_gui_basics.h>

class AlertComponent : public juce::Component
{
public:
    AlertComponent (const juce::String& message, int type);

    // Replaces the detail text (type 1 shows it), without notification.
    void setDetailText (const juce::String& text);

    void paint (juce::Graphics& g) override;
    void resized() override;

    bool confirmed = false;
    bool dontExport = false;
    juce::Label messageLabel;
    juce::Label detailLabel;
    juce::Label questionLabel;
    LV_TextButton dismissButton;
    LV_TextButton confirmButton;
    LV_TextButton declineButton;
    int alertType = 0;
    juce::Image warningImage;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AlertComponent)
};
