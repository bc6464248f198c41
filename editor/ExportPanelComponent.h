// The "EXPORT" panel: pressing the drag picture writes the current output as
// a WAV file into the fixed export folder and drags that file, inside the
// window and out to other programs (XDND on Linux); the bounce button opens
// the editor's save dialog (the editor listens to it).
#pragma once

#include "AlertComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

class SorvaneAudioProcessor;

class ExportPanelComponent : public juce::Component, public juce::DragAndDropContainer
{
public:
    explicit ExportPanelComponent (SorvaneAudioProcessor* processor);
    ~ExportPanelComponent() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void mouseDown (const juce::MouseEvent&) override;

    // <user application data>/Obrenta/Sorvane/exports (~/.config/... here).
    static juce::File exportFolder();

    // Whether a press at this point of the panel lies on the drag picture.
    bool hitsDragPicture (juce::Point<int> position) const;

    // Writes the export into the export folder: the file, or a missing File
    // when the folder could not be made or the file is not a complete WAV of
    // the loop range. Does nothing (a missing File) without a result or
    // while the worker is busy.
    juce::File writeExportFile();

    // Hands the written file to the operating system's drag; false when the
    // panel has no window (no peer) to drag from, or the drag did not start.
    bool startExternalDrag (const juce::File& file);

    // Called when a drag export could not write its file; no drag starts.
    // By default it shows an alert; tests replace it.
    std::function<void (const juce::File& folder)> onExportFailed;

    juce::Label exportLabel;
    juce::Image dragImage;
    juce::ImageButton dragButton;
    juce::Image saveImage;
    juce::ImageButton bounceButton;

    SorvaneAudioProcessor* processor;

    int dragX = 10;
    int dragY = 15;
    int dragHeight = 33;
    int dragWidth = 56;

    // The failed-export alert, kept as every alert owner keeps its alert.
    std::unique_ptr<AlertComponent> failureAlert;
    juce::Component::SafePointer<juce::Component> failureWindow;

private:
    void showExportFailure();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ExportPanelComponent)
};
