// The content of the help window: version and build line, the maker's logo
// with its link, the time-stretcher attribution, the button that opens the
// PDF manual, and the quick-start text with small icons set into its blanks.
// The logo bar owns it and shows it in a help window whenever asked.
#pragma once

#include "LV_TextButton.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

class HelpComponent : public juce::Component
{
public:
    HelpComponent();
    ~HelpComponent() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    // Opens the manual with the desktop's default application and closes
    // the help window; does nothing when no manual is installed.
    void openManual();

    // The maker's web address: the link over the maker's logo and its tooltip.
    static const char* const makerAddress;

    // <common application data>/Obrenta/Sorvane (/opt/... here).
    static juce::File defaultManualFolder();

    // "file://" and the manual's path with every blank as "%20".
    static juce::String manualAddress (const juce::File& manual);

    // The quick-start text; its runs of 8, 9 and 17 blanks hold the icons.
    static juce::String quickStartContent();

    // Where each icon is drawn: its box centred on its run of blanks as the
    // label lays the text out with the font in use (set by resized).
    juce::Rectangle<float> loadIconBox, playIconBox, randomizeIconBox;

    // The bounds, in this component, of each run of blanks that holds an
    // icon, in text order (empty when the text has no such run).
    std::vector<juce::Rectangle<float>> iconBlankRuns() const;

    // Hands an address to the desktop's document opener (DocumentOpener:
    // xdg-open, leaving nothing behind); the manual button and the maker
    // link use it. Tests replace it so that no viewer starts.
    std::function<void (const juce::String& address)> openDocument;

    // JUCE's link opens its address itself, through a shell in a child
    // process it never waits for (a zombie for each use); this one hands
    // it to onOpen instead.
    struct LinkButton : juce::HyperlinkButton
    {
        using juce::HyperlinkButton::HyperlinkButton;
        std::function<void()> onOpen;
        void clicked() override
        {
            if (onOpen != nullptr)
                onOpen();
        }
    };

    LV_TextButton okButton { "OK" };
    juce::Image textLogoImage;
    juce::Image makerLogoImage;
    juce::Image vstLogoImage;
    juce::Label versionLabel;
    // Built with its address: assigning a URL later copies an empty
    // memory block through a null pointer (undefined behaviour in JUCE).
    LinkButton makerLinkButton { {}, juce::URL (makerAddress) };
    juce::Label quickStartTitle;
    juce::Label quickStartText;
    juce::Image loadIcon;
    juce::Image playIcon;
    juce::Image randomizeIcon;
    juce::Label rubberBandLabel;
    LV_TextButton manualButton { "Open PDF manual" };
    juce::File manualFolder;
    bool showVstLogo = false;

private:
    void placeIcons();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HelpComponent)
};
