// The frame that the transport, time-shape, mixer and export panels paint
// behind their controls: a rounded grey 0.31 rectangle over the whole panel.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

void paintPanelFrame (juce::Graphics& g, const juce::Component& panel);
