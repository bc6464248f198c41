// The editor's look-and-feel: JUCE's V4 scheme with its colours untouched,
// restyling label borders, text-button text, combo boxes, rotary sliders,
// popup menu items, progress bars, tooltips and the window corner resizer.
// Each window owns its own instance; owners detach it (setLookAndFeel with
// nullptr) before it dies.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class LumivexLookAndFeel : public juce::LookAndFeel_V4
{
public:
    LumivexLookAndFeel() = default;

    // Buttons
    juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool shouldDrawButtonAsHighlighted,
                         bool shouldDrawButtonAsDown) override;

    // Popup menus
    void drawPopupMenuItem (juce::Graphics&, const juce::Rectangle<int>& area, bool isSeparator, bool isActive,
                            bool isHighlighted, bool isTicked, bool hasSubMenu, const juce::String& text,
                            const juce::String& shortcutKeyText, const juce::Drawable* icon,
                            const juce::Colour* textColour) override;

    // Combo boxes
    void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown, int buttonX, int buttonY,
                       int buttonW, int buttonH, juce::ComboBox&) override;
    juce::Font getComboBoxFont (juce::ComboBox&) override;
    void positionComboBoxText (juce::ComboBox&, juce::Label&) override;

    // Labels
    juce::BorderSize<int> getLabelBorderSize (juce::Label&) override;

    // Sliders
    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider&) override;

    // Resizable windows
    void drawCornerResizer (juce::Graphics&, int w, int h, bool isMouseOver, bool isMouseDragging) override;

    // Tooltips
    void drawTooltip (juce::Graphics&, const juce::String& text, int width, int height) override;

    // Progress bars
    void drawProgressBar (juce::Graphics&, juce::ProgressBar&, int width, int height, double progress,
                          const juce::String& textToShow) override;
    bool isProgressBarOpaque (juce::ProgressBar&) override;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LumivexLookAndFeel)
};
