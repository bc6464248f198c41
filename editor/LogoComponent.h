// The logo bar at the top left of the editor: the product logo, the version
// label and the "?" button that opens the help window. It owns the help
// content for its whole life; the window comes and goes around it.
#pragma once

#include "HelpComponent.h"
#include "LV_TextButton.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class LogoComponent : public juce::Component
{
public:
    LogoComponent();
    ~LogoComponent() override;

    // The plug-in wrapper type code of the running processor
    // (juce::AudioProcessor::WrapperType: 2 VST3, 6 the standalone program).
    void setWrapperType (int wrapperType);

    // Opens the help window, or brings the open one to the front.
    void showHelpWindow();

    void paint (juce::Graphics&) override;
    void resized() override;

    // "v", the project's version ("2.0.1"), a blank and the format word.
    static juce::String versionText (const juce::String& wrapperWord);

    juce::Image logoImage;
    juce::Label versionLabel;
    LV_TextButton helpButton { "?" };
    juce::Component::SafePointer<juce::Component> helpWindow;
    std::unique_ptr<HelpComponent> helpContent;
    int logoWidth = 150;
    int helpButtonWidth = 40;
    juce::String wrapperWord;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LogoComponent)
};
