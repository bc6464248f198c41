// The shared frame of the lower panels: grey 0.31, rounded by 4 pixels,
// nothing drawn outside the rounding.
#include "PanelFrame.h"
#include "snapshots.h"

#include <gtest/gtest.h>

namespace
{
// Paints nothing but the shared frame, so the snapshot's pixels can be checked against that one
// function.
struct FramedPanel : juce::Component
{
    void paint (juce::Graphics& g) override { paintPanelFrame (g, *this); }
};
} // namespace

TEST (PanelFrame, FillsTheWholePanelInGreyWithRoundedCorners)
{
    FramedPanel panel;
    panel.setSize (120, 50);
    const auto image = editortest::writeSnapshot (panel, "panel-frame");
    const auto grey = juce::Colour::fromFloatRGBA (0.31f, 0.31f, 0.31f, 1.0f);

    EXPECT_TRUE (editortest::coloursMatch (editortest::pixel (image, 60, 25), grey));
    // With radius 4 the corner's arc ends at x = 4, so this pixel is already fully grey.
    EXPECT_TRUE (editortest::coloursMatch (editortest::pixel (image, 4, 1), grey));
    EXPECT_TRUE (editortest::coloursMatch (editortest::pixel (image, 119, 25), grey));
    // Even this pixel's inner point (1, 1) lies about 4.24 from the arc's centre (4, 4), beyond
    // the radius, so alpha is exactly 0.
    EXPECT_EQ (editortest::pixel (image, 0, 0).getAlpha(), 0) << "the corner is rounded off";
    EXPECT_EQ (editortest::pixel (image, 119, 49).getAlpha(), 0);
}
