// The dark window painting: the dark ground, the lighter inset panel, and
// panels too small to hold one.
#include "DarkPanel.h"

#include "snapshots.h"

#include <gtest/gtest.h>

namespace
{
// The expected colours are spelled out here rather than taken from the painter, so a change of
// either one in fillDarkPanel fails the tests.
const juce::Colour dark (0xff242424);
const juce::Colour light (0xff4f4f4f);

juce::Image painted (int width, int height)
{
    // A JUCE image needs at least one pixel each way, so a zero size is raised to 1 here, while
    // fillDarkPanel still receives the size asked for. The image starts transparent, which makes
    // unpainted pixels stand out.
    juce::Image image (juce::Image::ARGB, juce::jmax (width, 1), juce::jmax (height, 1), true);
    juce::Graphics g (image);
    fillDarkPanel (g, width, height);
    return image;
}
} // namespace

TEST (DarkPanel, DarkGroundWithRoundedLighterPanelInside)
{
    const auto image = painted (100, 60);
    editortest::writeSnapshot (image, "dark-panel-100x60");
    struct Case
    {
        int x, y;
        juce::Colour colour;
        int tolerance;
    };
    // The panel is inset by 10 pixels on each side. In 100 x 60 it covers columns 10 to 89 and
    // rows 10 to 49, and the points lie just inside and just outside those limits.
    const Case cases[] = {
        { 0, 0, dark, 0 },    { 9, 30, dark, 0 },   { 50, 9, dark, 0 },   { 90, 30, dark, 0 },
        { 50, 50, dark, 0 },  { 99, 59, dark, 0 },  { 10, 30, light, 0 }, { 50, 10, light, 0 },
        { 89, 30, light, 0 }, { 50, 49, light, 0 }, { 50, 30, light, 0 },
        // Rounded corners: the corner pixel of the panel is partly dark.
        { 10, 10, dark.interpolatedWith (light, 0.3f), 16 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.x) + ", " + juce::String (c.y));
        const auto seen = editortest::pixel (image, c.x, c.y);
        EXPECT_TRUE (editortest::coloursMatch (seen, c.colour, c.tolerance)) << seen.toDisplayString (true);
    }
}

TEST (DarkPanel, TooSmallForThePanelIsOnlyDark)
{
    // With 10 pixels taken from each side, a width of 20 leaves 20 - 20 = 0 for the panel and 19
    // leaves -1. Each size here has at least one side with nothing left.
    const juce::Point<int> sizes[] = { { 20, 60 }, { 100, 20 }, { 15, 15 }, { 19, 100 }, { 100, 5 }, { 1, 1 } };
    for (const auto& size : sizes)
    {
        SCOPED_TRACE (size.toString());
        const auto image = painted (size.x, size.y);
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                ASSERT_EQ (editortest::pixel (image, x, y), dark) << x << ", " << y;
    }
    painted (0, 0); // nothing to paint, nothing to fail
}
