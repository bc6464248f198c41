// The painting that the editor's secondary windows and the standalone
// settings panel share: a dark grey ground with a lighter grey rounded panel
// inset by 10 pixels. A window or panel that uses it draws nothing else in
// its own paint.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Fills (0, 0, width, height) with grey 0.14 (0xff242424), then the rounded
// rectangle (10, 10, width - 20, height - 20), corner size 4, with grey 0.31
// (0xff4f4f4f). Below 21 pixels in either direction only the dark grey is
// drawn.
void fillDarkPanel (juce::Graphics& g, int width, int height);
