#include "ExportPanelComponent.h"

#include "LV_AlertWindow.h"
#include "PanelFrame.h"
#include "SorvaneAudioProcessor.h"
#include "SpecialFolders.h"

#include "nmf_engine.h"

#include <BinaryData.h>

#include <algorithm>

namespace
{
const juce::Colour kCaptionGrey = juce::Colour::fromFloatRGBA (0.8f, 0.8f, 0.8f, 1.0f);

void setPicture (juce::ImageButton& button, const juce::Image& image)
{
    button.setImages (false, true, false,
                      image, 1.0f, juce::Colours::transparentBlack,
                      image, 1.0f, juce::Colours::transparentBlack,
                      image, 1.0f, juce::Colour (0xaa3c1818),
                      0.0f);
}

// Samples the export of the current loop range holds.
int expectedLength (const SorvaneAudioProcessor& p)
{
    const int S = std::max (0, p.engine->mainLayer->numSamples.load());
    const int start = std::clamp (p.playStart.load(), 0, S);
    const int end = std::clamp (p.playEnd.load(), 0, S);
    return std::max (0, end - start);
}

// Whether the file is a WAV file with exactly the channels and samples the
// export should have written (a full disk or a vanished folder leaves a
// missing, empty or short file).
bool holdsCompleteExport (const juce::File& file, int channels, int length)
{
    if (! file.existsAsFile())
        return false;
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (file.createInputStream().release(), true));
    return reader != nullptr && (int) reader->numChannels == channels && reader->lengthInSamples == (juce::int64) length;
}
} // namespace

ExportPanelComponent::ExportPanelComponent (SorvaneAudioProcessor* p)
    : processor (p)
{
    exportLabel.setFont (juce::Font (juce::Font::getDefaultSansSerifFontName(), 11.0f, juce::Font::bold));
    exportLabel.setColour (juce::Label::textColourId, kCaptionGrey);
    exportLabel.setText ("EXPORT", juce::dontSendNotification);
    exportLabel.setJustificationType (juce::Justification::centred);
    addAndMakeVisible (exportLabel);

    dragImage = juce::ImageCache::getFromMemory (BinaryData::drag_button_png, BinaryData::drag_button_pngSize);
    setPicture (dragButton, dragImage);
    addAndMakeVisible (dragButton);
    dragButton.setTooltip ("Drag and drop to export wave file");
    // Presses on the picture reach the panel's mouseDown.
    dragButton.setInterceptsMouseClicks (false, false);

    saveImage = juce::ImageCache::getFromMemory (BinaryData::sorvane_save_png, BinaryData::sorvane_save_pngSize);
    setPicture (bounceButton, saveImage);
    addAndMakeVisible (bounceButton);
    bounceButton.setTooltip ("Export current output sound as wave file");

    onExportFailed = [this] (const juce::File&) { showExportFailure(); };
}

ExportPanelComponent::~ExportPanelComponent()
{
    if (auto* window = castToAlertWindow (failureWindow))
        delete window;
    failureAlert.reset();
}

void ExportPanelComponent::paint (juce::Graphics& g)
{
    paintPanelFrame (g, *this);
}

void ExportPanelComponent::resized()
{
    exportLabel.setBounds (0, 3, getWidth(), 11);
    dragButton.setBounds (dragX, dragY, dragWidth, dragHeight);
    bounceButton.setBounds (85, 23, 17, 17);
}

juce::File ExportPanelComponent::exportFolder()
{
    return SpecialFolders::userApplicationData().getChildFile ("Obrenta").getChildFile ("Sorvane").getChildFile ("exports");
}

bool ExportPanelComponent::hitsDragPicture (juce::Point<int> position) const
{
    // No lower bound but the panel's own edge.
    return position.x > dragX && position.x < dragX + dragWidth && position.y > dragY;
}

juce::File ExportPanelComponent::writeExportFile()
{
    // While a load or factorization runs the mix pairs are the worker's.
    if (processor->engine->mainLayer->isFactorized.load() == 0 || processor->factorizing.load())
        return {};

    const juce::File folder = exportFolder();
    if (! folder.isDirectory())
        folder.createDirectory();

    const juce::File file =
        folder.getChildFile (SorvaneAudioProcessor::exportFileName (processor->mainSoundPath, juce::Time::getCurrentTime()));
    processor->bounceToWavFile (file);

    if (! holdsCompleteExport (file, processor->getBounceChannelCount(), expectedLength (*processor)))
        return {};
    return file;
}

bool ExportPanelComponent::startExternalDrag (const juce::File& file)
{
    // JUCE's drag needs the window the press came from; without one there
    // is nothing to drag from.
    if (getPeer() == nullptr)
        return false;
    return performExternalDragDropOfFiles ({ file.getFullPathName() }, true, this);
}

void ExportPanelComponent::mouseDown (const juce::MouseEvent& e)
{
    if (processor->engine->mainLayer->isFactorized.load() == 0 || processor->factorizing.load())
        return;
    if (! hitsDragPicture (e.getPosition()))
        return;

    const juce::File file = writeExportFile();
    if (file == juce::File())
    {
        // Dragging the path of a missing or partial file would hand another
        // program nothing, or a broken sound, while looking like success.
        if (onExportFailed)
            onExportFailed (exportFolder());
        return;
    }

    // The in-window drag needs a mouse source that is pressed; a press that
    // did not come from a real mouse (nothing is dragging) starts none.
    if (juce::Desktop::getInstance().getNumDraggingMouseSources() > 0)
        startDragging ("file", this, juce::ScaledImage(), false);
    startExternalDrag (file);
}

void ExportPanelComponent::showExportFailure()
{
    // A failure while the alert is still open only brings it to the front.
    if (auto* open = castToAlertWindow (failureWindow))
    {
        open->toFront (true);
        return;
    }
    failureAlert = std::make_unique<AlertComponent> ("Could not write export file.", 0);
    failureWindow = LV_AlertWindow::showCentred ("Error", *failureAlert, 360, 130);
}
