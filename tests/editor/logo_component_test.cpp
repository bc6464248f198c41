// The logo bar and the help content without windows: the version texts per
// wrapper type, the manual's address and when it is opened, the quick-start
// text and its icons sitting on their blanks, the layout, and snapshots.
#include "LogoComponent.h"

#include "LumivexLookAndFeel.h"

#include "processor/processor_test_support.h"
#include "support/snapshots.h"

#include <gtest/gtest.h>

#include <regex>

TEST (LogoComponent, VersionTextsFollowTheWrapperType)
{
    struct Case
    {
        int code;
        const char* bar;
        bool vstLogo;
    };
    for (const Case c : { Case { 2, "v2.0.1 VST3", true }, Case { 6, "v2.0.1 ", false }, Case { 3, "v2.0.1 AU", false },
                          Case { 4, "v2.0.1 AUv3", false }, Case { 5, "v2.0.1 AAX", false }, Case { 0, "v2.0.1 ", false } })
    {
        SCOPED_TRACE (c.code);
        LogoComponent logo;
        EXPECT_EQ (logo.versionLabel.getText(), "");
        EXPECT_FALSE (logo.helpContent->showVstLogo);
        logo.setWrapperType (c.code);
        EXPECT_EQ (logo.versionLabel.getText(), c.bar);
        EXPECT_EQ (logo.helpContent->showVstLogo, c.vstLogo);
        // "v2.0.1 ", the word, " W(R), ", the build date and time.
        const std::string line = logo.helpContent->versionLabel.getText().toStdString();
        const std::regex form (std::string (c.bar) + " W\\(R\\), [A-Z][a-z]{2} [ 0-9][0-9] [0-9]{4} [0-9]{2}:[0-9]{2}:[0-9]{2}");
        EXPECT_TRUE (std::regex_match (line, form)) << line;
    }
}

// The manual opens only from its fixed folder, through an address that
// keeps the file scheme and writes blanks as %20; the opener is stubbed.
TEST (HelpComponent, ManualAddressAndWhenItOpens)
{
    testsupport::TempFolder temp;
    HelpComponent help;
    EXPECT_EQ (help.manualFolder, juce::File ("/opt/Obrenta/Sorvane"));

    juce::StringArray opened;
    help.openDocument = [&] (const juce::String& address) { opened.add (address); };
    help.manualFolder = temp.file ("shared data").getChildFile ("Obrenta").getChildFile ("Sorvane");

    help.openManual(); // nothing installed
    EXPECT_TRUE (opened.isEmpty());

    ASSERT_TRUE (help.manualFolder.getChildFile ("sorvane2_manual.pdf").createDirectory()); // a folder by that name
    help.openManual();
    EXPECT_TRUE (opened.isEmpty());
    help.manualFolder.getChildFile ("sorvane2_manual.pdf").deleteRecursively();

    ASSERT_TRUE (help.manualFolder.getChildFile ("sorvane2_manual.pdf").replaceWithText ("%PDF-1.4"));
    help.openManual();
    ASSERT_EQ (opened.size(), 1);
    const juce::String expected = "file://" + temp.file ("shared%20data").getFullPathName() + "/Obrenta/Sorvane/sorvane2_manual.pdf";
    EXPECT_EQ (opened[0], expected);
    EXPECT_FALSE (opened[0].containsChar (' '));
}

TEST (HelpComponent, QuickStartTextAndAttribution)
{
    HelpComponent help;
    const juce::String text = help.quickStartText.getText();
    EXPECT_EQ (text, HelpComponent::quickStartContent());
    // The runs of blanks that hold the icons, the typo and the stray
    // sentence stay as they were written.
    for (const char* piece : { "click on        to open a file.", "click on the play button         . To play",
                               "\"time randomize\" button                 . The temporal",
                               "settings. synchronized and controlled from your DAW's main transport.\n\n",
                               "4. Turn indivudial components on/off" })
        EXPECT_TRUE (text.contains (piece)) << piece;
    EXPECT_TRUE (text.startsWith ("1. Drag and drop an audio file to the large black area"));
    EXPECT_TRUE (text.endsWith ("using the component mixing panel to the right."));
    EXPECT_EQ (text.length(), 811);
    EXPECT_EQ (help.rubberBandLabel.getText(),
               "This product uses the Rubber Band Library audio timestretcher from Breakfast Quay.");
    EXPECT_EQ (help.quickStartTitle.getText(), "Quick start");
    EXPECT_EQ (help.manualButton.getButtonText(), "Open PDF manual");
    EXPECT_EQ (help.makerLinkButton.getURL().toString (false), HelpComponent::makerAddress);
    EXPECT_EQ (help.makerLinkButton.getTooltip(), HelpComponent::makerAddress);
    EXPECT_TRUE (juce::String (HelpComponent::makerAddress).startsWith ("https://"));
    EXPECT_TRUE (juce::String (HelpComponent::makerAddress).contains (".example/"));
}

// The icons were placed for another platform's font; here each sits in its
// run of blanks as the text is drawn with the font in use. Judged on the
// pixels: the text drawn alone and the whole content drawn over the
// window's dark ground. Each icon covers no text, and on its line text ink
// comes close on both sides, with the same gap left and right; the three
// icons go down the text in order.
TEST (HelpComponent, IconsSitOnTheirBlanks)
{
    LumivexLookAndFeel lookAndFeel;
    HelpComponent help;
    help.setLookAndFeel (&lookAndFeel);
    help.setSize (768, 453);

    const juce::Colour ground (0xff242424);
    juce::Image whole (juce::Image::ARGB, 768, 453, true), textOnly (juce::Image::ARGB, 768, 453, true);
    {
        juce::Graphics g (whole);
        g.fillAll (ground);
        g.drawImageAt (editortest::render (help), 0, 0);
    }
    {
        juce::Graphics g (textOnly);
        g.fillAll (ground);
        g.drawImageAt (editortest::render (help.quickStartText), help.quickStartText.getX(), help.quickStartText.getY());
    }
    editortest::writeSnapshot (whole, "help-content-standalone");

    auto differs = [] (juce::Colour a, juce::Colour b) { return ! editortest::coloursMatch (a, b, 24); };
    auto isText = [&] (int x, int y) { return differs (textOnly.getPixelAt (x, y), ground); };
    auto isIcon = [&] (int x, int y) { return differs (whole.getPixelAt (x, y), textOnly.getPixelAt (x, y)); };

    const juce::Rectangle<float> boxes[] = { help.loadIconBox, help.playIconBox, help.randomizeIconBox };
    int previousMiddle = 0;
    for (size_t k = 0; k < 3; ++k)
    {
        SCOPED_TRACE (k);
        // The icon's ink: where the whole content differs from the text
        // alone, near the icon's place.
        const auto area = boxes[k].toNearestInt().expanded (30, 0).getIntersection (whole.getBounds());
        juce::Rectangle<int> ink;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                if (isIcon (x, y))
                    ink = ink.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1) : ink.getUnion ({ x, y, 1, 1 });
        ASSERT_FALSE (ink.isEmpty()) << "no icon drawn";

        int covered = 0;
        for (int y = ink.getY(); y < ink.getBottom(); ++y)
            for (int x = ink.getX(); x < ink.getRight(); ++x)
                covered += isText (x, y) ? 1 : 0;
        EXPECT_EQ (covered, 0) << "the icon covers text";

        // The nearest text on either side, within 40 pixels (ten blanks), on
        // the rows of the icon's line (its middle, down to the baseline,
        // where a full stop sits).
        const int middle = ink.getCentreY();
        int left = -1, right = -1;
        for (int y = middle - 5; y <= middle + 5; ++y)
        {
            for (int x = ink.getX() - 1; x >= std::max (0, ink.getX() - 40); --x)
                if (isText (x, y))
                {
                    left = std::max (left, x);
                    break;
                }
            for (int x = ink.getRight(); x < std::min (768, ink.getRight() + 40); ++x)
                if (isText (x, y))
                {
                    right = right < 0 ? x : std::min (right, x);
                    break;
                }
        }
        ASSERT_GE (left, 0) << "no text to the left on the icon's line";
        ASSERT_GE (right, 0) << "no text to the right on the icon's line";
        const int gapLeft = ink.getX() - left - 1;
        const int gapRight = right - ink.getRight();
        EXPECT_GE (gapLeft, 1);
        EXPECT_GE (gapRight, 1);
        EXPECT_LE (std::abs (gapLeft - gapRight), 3) << gapLeft << " left, " << gapRight << " right";

        EXPECT_GT (middle, previousMiddle);
        previousMiddle = middle;
    }
    help.setLookAndFeel (nullptr);
}

TEST (HelpComponent, LayoutAndTheVstLogo)
{
    LumivexLookAndFeel lookAndFeel;
    LogoComponent logo;
    logo.setLookAndFeel (&lookAndFeel);
    logo.setBounds (0, 5, 220, 400);
    EXPECT_EQ (logo.versionLabel.getBounds(), juce::Rectangle<int> (155, 67, 100, 100));
    EXPECT_EQ (logo.helpButton.getBounds(), juce::Rectangle<int> (175, 0, 40, 15));
    EXPECT_EQ (logo.helpButton.getTooltip(), "Open help window");
    logo.setWrapperType (2);
    editortest::writeSnapshot (logo, "logo-bar-vst3");

    auto& help = *logo.helpContent;
    help.setSize (768, 453);
    struct Case
    {
        juce::Component* child;
        juce::Rectangle<int> bounds;
    };
    for (const Case c : { Case { &help.okButton, { 359, 403, 50, 20 } }, Case { &help.versionLabel, { 18, 25, 200, 50 } },
                          Case { &help.rubberBandLabel, { 18, 87, 600, 30 } }, Case { &help.makerLinkButton, { 568, 5, 180, 45 } },
                          Case { &help.manualButton, { 18, 160, 100, 30 } }, Case { &help.quickStartTitle, { 18, 200, 100, 30 } },
                          Case { &help.quickStartText, { 18, 235, 730, 150 } } })
        EXPECT_EQ (c.child->getBounds(), c.bounds);

    // The VST logo is drawn in its box only in the plug-in.
    auto vstArea = [&] {
        juce::Image image (juce::Image::ARGB, 768, 453, true);
        juce::Graphics g (image);
        g.fillAll (juce::Colour (0xff242424));
        g.drawImageAt (editortest::render (help), 0, 0);
        return image;
    };
    const auto withLogo = vstArea();
    editortest::writeSnapshot (withLogo, "help-content-vst3");
    bool drawn = false;
    for (int y = 125; y < 176 && ! drawn; ++y)
        for (int x = 768 - 115; x < 768 - 51 && ! drawn; ++x)
            drawn = ! editortest::coloursMatch (editortest::pixel (withLogo, x, y), juce::Colour (0xff242424), 8);
    EXPECT_TRUE (drawn);
    logo.setWrapperType (6);
    const auto without = vstArea();
    for (int y = 125; y < 176; ++y)
        for (int x = 768 - 115; x < 768 - 51; ++x)
            ASSERT_TRUE (editortest::coloursMatch (editortest::pixel (without, x, y), juce::Colour (0xff242424), 8)) << x << "," << y;
    logo.setLookAndFeel (nullptr);
}
