// The waveform area: one peak envelope per active component in its
// component's colour over a dark background, the beat grid while snapping,
// and the loop selection. It is also where the user selects the loop range
// by dragging, moves the playback position by clicking and drops a sound
// file to load it.
//
// The display data is built once per remix (buildDisplayData, called by the
// editor's timer) and painting only fills the precomputed one-pixel bars,
// since the playback cursor above repaints this area every 30 ms.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <functional>
#include <vector>

class SorvaneAudioProcessor;

class OutWaveformComponent : public juce::Component,
                             public juce::FileDragAndDropTarget,
                             public juce::ChangeBroadcaster
{
public:
    explicit OutWaveformComponent (SorvaneAudioProcessor& processor);
    ~OutWaveformComponent() override;

    void mouseEnter (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;
    void resized() override;

    bool isInterestedInFileDrag (const juce::StringArray& files) override;
    void fileDragEnter (const juce::StringArray& files, int x, int y) override;
    void fileDragExit (const juce::StringArray& files) override;
    void filesDropped (const juce::StringArray& files, int x, int y) override;

    // Rebuilds peaks, levels, colours and the draw order from the component
    // signals and states; keeps the previous display while no result exists.
    void buildDisplayData();
    // Forgets the display: the area shows its bare background and the
    // "drop sample here" hint, as before the first result.
    void clearDisplay();
    // Beats across the width; callers that change them set the quantization
    // again afterwards.
    void setBeats (int newBeats);
    // Grid step in beats; 0 = whole beats.
    void setQuantization (float q);

    // Called when a dropped file is refused because a factorization runs;
    // the editor tells the user.
    std::function<void()> onDropRefused;

    // The grid line strictly left of x while snapping (0 without a grid step).
    int snapX (int x) const;
    // Samples per grid step of the current sound, beats and quantization.
    float samplesPerGridStep() const;

    // The editor, the control panel and the tests read and set these.
    bool hasSelection = false;
    bool snapToGrid = false;
    SorvaneAudioProcessor& processor;
    int pixelsPerColumn = 1;
    int numColumns = 0;
    int beats = 8;
    float beatWidthPx = 0.0f;
    float quantization = 0.25f;
    float gridStepPx = 0.0f;
    int subdivisions = 4;
    float dashLengths[2] = { 1.0f, 4.0f };
    std::vector<std::vector<float>> peaks;
    juce::ColourGradient componentColours;
    std::vector<juce::Colour> colourTable;
    std::vector<float> levels;
    std::vector<int> drawOrder;
    std::vector<juce::Colour> colours;
    int numShown = 0;
    int selectionDown = 0;
    int selectionDrag = 0;
    int mouseUpX = 0;
    bool dragging = false;
    juce::Colour backgroundColour;
    juce::Label dropLabel;

private:
    // Per component and channel (2j, 2j + 1): the largest sample of each
    // run, and what they were read from.
    struct SignalKey
    {
        const float* signal = nullptr;
        uint32_t resultVersion = 0;
        uint32_t signalVersion = 0;
        int numSamples = -1;
        int samplesPerColumn = -1;
        int columns = -1;
        bool operator== (const SignalKey& o) const
        {
            return signal == o.signal && resultVersion == o.resultVersion && signalVersion == o.signalVersion
                   && numSamples == o.numSamples && samplesPerColumn == o.samplesPerColumn && columns == o.columns;
        }
    };
    std::vector<std::vector<float>> rawMaxima;
    std::vector<SignalKey> rawKeys;

    void copySelectionToProcessor();
    int pointerX (const juce::MouseEvent& e) const;
    int soundLength() const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OutWaveformComponent)
};
