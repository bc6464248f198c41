/*
 * Shows the help text, logos and links, and keeps three small icons aligned with gaps in the
 * quick-start text. Layout places the child components first, then measures where the label puts
 * its long runs of blanks and stores one box for each icon; painting only reads those boxes. The
 * manual button and the maker link both send an address through one replaceable callback. The OK
 * button and a successful manual request dismiss the enclosing window, while the component itself
 * can be shown again.
 */
#include "HelpComponent.h"

#include "DismissRule.h"
#include "DocumentOpener.h"
#include "SpecialFolders.h"

#include <BinaryData.h>

namespace
{
const juce::Colour kWhite (0xffffffff);

// The cache decodes the data once and shares the pixels while they stay cached; data it cannot
// decode gives an invalid image, which drawInBox skips.
juce::Image embedded (const void* data, int size)
{
    return juce::ImageCache::getFromMemory (data, size);
}

void styleLabel (juce::Label& label, float height)
{
    label.setFont (juce::Font (height, juce::Font::plain));
    label.setColour (juce::Label::textColourId, kWhite);
    label.setJustificationType (juce::Justification::left);
}

// Scaled to fit its box with its proportions kept, at the box's left edge,
// centred vertically. An image that failed to decode draws nothing.
void drawInBox (juce::Graphics& g, const juce::Image& image, juce::Rectangle<float> box)
{
    if (image.isValid())
        g.drawImage (image, box, juce::RectanglePlacement::xLeft | juce::RectanglePlacement::yMid);
}

} // namespace

const char* const HelpComponent::makerAddress = "https://obrenta.example/";

// The long runs of blanks are slots matched to icons by order alone: load, play, randomize.
// Another run of eight or more blanks ahead of one of them would move each later icon into the
// wrong gap, and a slot cut below eight blanks would no longer be found.
juce::String HelpComponent::quickStartContent()
{
    return juce::String (
        "1. Drag and drop an audio file to the large black area or click on        to open a file. The file will be factorized with the number of components indicated in the \"components\" setting. Each component is displayed with a different color on the waveform display.\n\n"
        "2. To play at the original length, click on the play button         . To play in sync with the DAW transport, click on \"host\", then click on the play button and start the DAW transport.\n\n"
        "3. To randomize the time position of the components, click on the \"time randomize\" button                 . The temporal displacements can be quantized with the \"quantization\" settings. synchronized and controlled from your DAW's main transport.\n\n"
        "4. Turn indivudial components on/off, remix and shift them in time using the component mixing panel to the right.");
}

juce::File HelpComponent::defaultManualFolder()
{
    return SpecialFolders::commonApplicationData().getChildFile ("Obrenta").getChildFile ("Sorvane");
}

juce::String HelpComponent::manualAddress (const juce::File& manual)
{
    // A POSIX path starts with '/', and xdg-open reads a file address only
    // in the form "file:///path"; "file:/path" would go to a web browser.
    // Only the blanks are escaped: the path comes from a fixed folder.
    return "file://" + manual.getFullPathName().replace (" ", "%20");
}

HelpComponent::HelpComponent()
{
    okButton.setColour (juce::TextButton::buttonColourId, juce::Colour (0xffd3d3d3));
    okButton.setColour (juce::TextButton::textColourOffId, juce::Colour (0xff000000));
    okButton.cornerSize = 6.0f;
    okButton.onClick = [this] { dismissEnclosingWindow (*this); };
    addAndMakeVisible (okButton);

    textLogoImage = embedded (BinaryData::sorvane2_text_sm_png, BinaryData::sorvane2_text_sm_pngSize);
    makerLogoImage = embedded (BinaryData::obrenta_side_transp_sm_png, BinaryData::obrenta_side_transp_sm_pngSize);
    vstLogoImage = embedded (BinaryData::vst_logo_png, BinaryData::vst_logo_pngSize);

    styleLabel (versionLabel, 12.0f);
    addAndMakeVisible (versionLabel);

    makerLinkButton.setTooltip (makerAddress);
    makerLinkButton.onOpen = [this] {
        // Read at the click, so a callback replaced after construction is the one used. Calling an
        // empty std::function would throw, hence the test.
        if (openDocument)
            openDocument (makerAddress);
    };
    addAndMakeVisible (makerLinkButton);

    styleLabel (quickStartTitle, 17.0f);
    quickStartTitle.setText ("Quick start", juce::dontSendNotification);
    addAndMakeVisible (quickStartTitle);

    styleLabel (quickStartText, 13.0f);
    quickStartText.setText (quickStartContent(), juce::dontSendNotification);
    addAndMakeVisible (quickStartText);

    loadIcon = embedded (BinaryData::sorvane_load_png, BinaryData::sorvane_load_pngSize);
    playIcon = embedded (BinaryData::sorvane_play_png, BinaryData::sorvane_play_pngSize);
    randomizeIcon = embedded (BinaryData::randomize_button_png, BinaryData::randomize_button_pngSize);

    styleLabel (rubberBandLabel, 12.0f);
    rubberBandLabel.setText ("This product uses the Rubber Band Library audio timestretcher from Breakfast Quay.",
                             juce::dontSendNotification);
    addAndMakeVisible (rubberBandLabel);

    manualButton.setColour (juce::TextButton::buttonColourId, juce::Colour (0xffd3d3d3));
    manualButton.setColour (juce::TextButton::textColourOffId, juce::Colour (0xff000000));
    manualButton.cornerSize = 10.0f;
    manualButton.onClick = [this] { openManual(); };
    addAndMakeVisible (manualButton);

    manualFolder = defaultManualFolder();
    openDocument = [] (const juce::String& address) { DocumentOpener::launch (DocumentOpener::desktopOpener(), address); };
}

HelpComponent::~HelpComponent() = default;

void HelpComponent::paint (juce::Graphics& g)
{
    const float w = (float) getWidth();
    // The box starts above the top edge so that the logo is centred at y = -22 + 85 / 2 = 20.5.
    drawInBox (g, textLogoImage, { 14.0f, -22.0f, 170.0f, 85.0f });
    drawInBox (g, makerLogoImage, { w - 200.0f, 5.0f, 180.0f, 45.0f });
    if (showVstLogo)
        drawInBox (g, vstLogoImage, { w - 115.0f, 125.0f, 64.0f, 51.0f });
    drawInBox (g, loadIcon, loadIconBox);
    drawInBox (g, playIcon, playIconBox);
    drawInBox (g, randomizeIcon, randomizeIconBox);
}

void HelpComponent::resized()
{
    const int w = getWidth();
    const int h = getHeight();
    okButton.setBounds (w / 2 - 25, h - 50, 50, 20);
    versionLabel.setBounds (18, 25, 200, 50);
    rubberBandLabel.setBounds (18, 87, 600, 30);
    // The same rectangle as the maker logo's box in paint, so the link covers the picture; change
    // both together.
    makerLinkButton.setBounds (w - 200, 5, 180, 45);
    manualButton.setBounds (18, 160, 100, 30);
    quickStartTitle.setBounds (18, 200, 100, 30);
    quickStartText.setBounds (18, 235, 730, 150);
    // Comes after the label's bounds are set, because the blanks are measured in its current area.
    // A later change of text or font needs this call again.
    placeIcons();
}

// Repeats the label's layout into a glyph list, then scans it for long runs of blanks. Measuring
// the glyphs rather than counting characters takes in line wrapping and any horizontal squeezing.
std::vector<juce::Rectangle<float>> HelpComponent::iconBlankRuns() const
{
    // The text laid out exactly as the look-and-feel's label drawing lays it
    // out: the label's font and border, fitted into its area.
    auto& lnf = quickStartText.getLookAndFeel();
    // The look-and-feel takes a non-const Label, though it is only queried here; hence the casts.
    const juce::Font font = lnf.getLabelFont (const_cast<juce::Label&> (quickStartText));
    const auto area = lnf.getLabelBorderSize (const_cast<juce::Label&> (quickStartText))
                          .subtractedFrom (quickStartText.getLocalBounds());
    // Whole lines that fit, and at least one: an area 148 high with a font 13 high gives 11.
    const int maxLines = juce::jmax (1, (int) ((float) area.getHeight() / font.getHeight()));

    juce::GlyphArrangement glyphs;
    glyphs.addFittedText (font, quickStartText.getText(), (float) area.getX(), (float) area.getY(),
                          (float) area.getWidth(), (float) area.getHeight(), quickStartText.getJustificationType(),
                          maxLines, quickStartText.getMinimumHorizontalScale());

    // Runs of at least eight blanks on one line; the text has exactly three.
    std::vector<juce::Rectangle<float>> runs;
    const int n = glyphs.getNumGlyphs();
    for (int i = 0; i < n;)
    {
        if (glyphs.getGlyph (i).getCharacter() != ' ')
        {
            ++i;
            continue;
        }
        int end = i;
        // Extends the run while the next glyph is a blank on the same baseline. A run that wraps
        // is therefore measured as separate pieces, and a piece under eight blanks is dropped.
        while (end + 1 < n && glyphs.getGlyph (end + 1).getCharacter() == ' '
               && glyphs.getGlyph (end + 1).getBaselineY() == glyphs.getGlyph (i).getBaselineY())
            ++end;
        if (end - i + 1 >= 8)
        {
            const auto& first = glyphs.getGlyph (i);
            const auto& last = glyphs.getGlyph (end);
            // Ascent and descent span the text line around the baseline, so the run's centre is
            // also the line's vertical centre.
            const float top = first.getBaselineY() - font.getAscent();
            const float bottom = first.getBaselineY() + font.getDescent();
            // Glyph positions are relative to the label; adding the label's position moves them
            // into this component's coordinates, which paint uses.
            runs.push_back (juce::Rectangle<float>::leftTopRightBottom (first.getLeft(), top, last.getRight(), bottom)
                                + quickStartText.getPosition().toFloat());
        }
        i = end + 1;
    }
    return runs;
}

void HelpComponent::placeIcons()
{
    // The icons keep their sizes and sit centred on their blanks, wherever
    // the font in use puts them.
    const auto runs = iconBlankRuns();
    juce::Rectangle<float>* boxes[] = { &loadIconBox, &playIconBox, &randomizeIconBox };
    const juce::Rectangle<float> sizes[] = { { 17.0f, 17.0f }, { 23.0f, 23.0f }, { 49.0f, 22.0f } };
    // A run from (100, 40) to (130, 56) has its centre at (115, 48), so a 17 by 17 icon gets its
    // top left corner at (106.5, 39.5). An icon without a run gets an empty box, which also clears
    // a position left from an earlier layout.
    for (size_t k = 0; k < 3; ++k)
        *boxes[k] = k < runs.size() ? sizes[k].withCentre (runs[k].getCentre()) : juce::Rectangle<float>();
}

void HelpComponent::openManual()
{
    const juce::File manual = manualFolder.getChildFile ("sorvane2_manual.pdf");
    // Returning here leaves the help window open, as nothing has been handed over.
    if (manualFolder.getFullPathName().isEmpty() || ! manual.existsAsFile())
        return;

    if (openDocument)
        openDocument (manualAddress (manual));
    dismissEnclosingWindow (*this);
}
