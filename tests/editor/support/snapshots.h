// Painting components into images for the tests, and writing the PNG
// snapshots that a person looks at (build folder's gui-snapshots/). The
// snapshots are for eyes, not for comparison: no test reads them back.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace editortest
{
// The folder the snapshots go to (created on first use).
juce::File snapshotFolder();

// Paints the component (and its children) at scale 1 into an ARGB image.
juce::Image render (juce::Component& component);

// Paints the component and writes it as <name>.png; returns the image.
// Names are lower-case words joined by '-', e.g. "hold-text-button-down".
juce::Image writeSnapshot (juce::Component& component, const juce::String& name);

// Writes an image that was painted some other way.
void writeSnapshot (const juce::Image& image, const juce::String& name);

// The colour at a pixel, and whether two colours agree within a tolerance
// per channel (anti-aliasing and alpha rounding move values by a few steps).
juce::Colour pixel (const juce::Image& image, int x, int y);
bool coloursMatch (juce::Colour a, juce::Colour b, int tolerance = 3);

// How many pixels of two images differ by more than the tolerance in some
// channel; every pixel when their sizes differ.
int differingPixels (const juce::Image& a, const juce::Image& b, int tolerance = 0);
} // namespace editortest
