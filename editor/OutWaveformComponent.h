// The waveform area: one peak envelope per active component in its
// component's colour over a dark background, the beat grid while snapping,
// and the loop selection. It is also where the user selects the loop range
// by dragging, moves the playback position by clicking and drops a sound
// file to load it.
//
// The display data is built once per remix (buildDisplayData, called by the
// editor's timer). The envelopes and the grid are drawn from it into a
// picture that is kept until something it shows changes (the display data,
// size, beats, grid, snapping, the screen's scale), so a paint, such as the
// playback cursor's strips every 30 ms, costs the same at any grid: the
// background, the selection and one image.
//
// Lines of the grid that would fall closer than kMinGridGapPx apart are not
// all drawn: beat lines thin to every 2nd, 4th (a bar), 8th ... beat, and
// lines within a beat to every n-th grid step, n the smallest divisor of the
// steps per beat that leaves the room; where none does, only beat lines
// show. Drawn lines keep a regular musical spacing and stay lines, not a
// grey mesh; snapping, selections and time shifts keep the whole grid.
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

    // Which grid lines are drawn: every beatStride-th beat line (the line
    // of beat b when b is a multiple of it; 0: no line at all) and every
    // stepStride-th line within a beat (0: none), for the given beat width,
    // grid step and steps per beat.
    struct DrawnGrid
    {
        int beatStride = 1;
        int stepStride = 1;
    };
    static DrawnGrid drawnGrid (float beatWidth, float gridStep, int stepsPerBeat);
    // Drawn lines are at least this far apart, in pixels.
    static constexpr float kMinGridGapPx = 6.0f;

    // How often the picture of envelopes and grid has been drawn.
    int pictureRedraws() const { return redraws; }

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

    // What the picture shows; it is drawn again when any of it changed.
    struct PictureKey
    {
        int width = -1;
        int height = -1;
        float scale = 0.0f;
        uint32_t displayVersion = 0;
        bool grid = false;
        int beats = 0;
        float beatWidthPx = 0.0f;
        float gridStepPx = 0.0f;
        int subdivisions = 0;
        float dash = 0.0f;
        float gap = 0.0f;
        bool operator== (const PictureKey& o) const;
    };
    juce::Image picture;
    PictureKey pictureKey;
    // Advanced by every buildDisplayData that built something.
    uint32_t displayVersion = 0;
    int redraws = 0;

    void drawPicture (juce::Graphics& g) const;
    void drawEnvelopes (juce::Graphics& g) const;
    void drawGrid (juce::Graphics& g) const;

    void copySelectionToProcessor();
    int pointerX (const juce::MouseEvent& e) const;
    int soundLength() const;

    // The area draws the result that plays: no load, factorization or
    // restore is under way and the editor has taken up the last result.
    bool showsTheSoundThatPlays() const;
    bool gestureRefused = false;
    juce::Point<int> selectionBeforeGesture; // selectionDown, selectionDrag at the press

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OutWaveformComponent)
};
