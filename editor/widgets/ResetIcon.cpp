/*
 * Paints the icon once, at construction, into the image; arrowhead and arc share one path, so one
 * stroke draws both.
 */
#include "ResetIcon.h"

ResetIcon::ResetIcon (juce::Colour colour)
    : image (juce::Image::ARGB, 500, 500, true)
{
    juce::Graphics g (image);
    g.fillAll (juce::Colour (0xff000000));

    juce::Path path;
    // The arrowhead, pointing left, its base centred on the arc's start.
    path.startNewSubPath (180.0f, 125.0f);
    path.lineTo (250.0f, 85.0f);
    path.lineTo (250.0f, 165.0f);
    path.closeSubPath();

    const float quarterW = width * 0.25f, quarterH = height * 0.25f;
    path.startNewSubPath (width * 0.5f, height * 0.25f);
    // Centre (250, 250), radius 125; angles run clockwise from the top, and false continues the
    // subpath begun at (250, 125).
    path.addCentredArc (quarterW + quarterW, quarterH + quarterH, quarterW, quarterW, 0.0f, 0.0f,
                        juce::MathConstants<float>::pi * 1.5f, false);

    g.setColour (colour);
    g.strokePath (path, juce::PathStrokeType (50.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
}
