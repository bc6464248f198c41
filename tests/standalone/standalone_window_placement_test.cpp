// Where the main window goes, without a screen: a saved position is pulled
// into the user area of its display, and a first start is centred.
#include "LV_StandaloneFilterWindow.h"

#include <gtest/gtest.h>

TEST (StandaloneWindowPlacement, SavedPositionIsPulledIntoTheUserArea)
{
    struct Case
    {
        const char* name;
        int x, y, width, height;
        juce::Rectangle<int> area;
        // Only a top-left corner comes back, so a window larger than its area keeps its size and
        // still sticks out on the right or bottom.
        juce::Point<int> expected;
    };
    const juce::Rectangle<int> screen (0, 0, 1920, 1080);
    const juce::Rectangle<int> belowPanel (0, 30, 1920, 1050);
    // Limits must include the area's own origin: here x may reach 1920 + 1280 - 1165 = 2035, so
    // 3000 becomes 2035.
    const juce::Rectangle<int> secondScreen (1920, 0, 1280, 1024);
    // For an oversized window the left and top edges win: width 1400 in 1024 would put the
    // right-hand limit at -376, but x must be 0.
    const Case cases[] = {
        { "inside stays", 100, 200, 1165, 241, screen, { 100, 200 } },
        { "past the right and bottom edges", 1800, 1000, 1165, 241, screen, { 1920 - 1165, 1080 - 241 } },
        { "past the left and top edges", -300, -50, 1165, 241, screen, { 0, 0 } },
        { "above a top panel", 40, 0, 1165, 241, belowPanel, { 40, 30 } },
        { "on a second screen", 3000, 900, 1165, 241, secondScreen, { 1920 + 1280 - 1165, 1024 - 241 } },
        { "wider than the area: at its left edge", 500, 100, 1400, 241, { 0, 0, 1024, 768 }, { 0, 100 } },
        { "taller than the area: at its top edge", 10, 500, 300, 900, { 0, 0, 1024, 768 }, { 10, 0 } },
        { "-100 on one side only is a position", -100, 40, 1165, 241, screen, { 0, 40 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (LV_StandaloneFilterWindow::keepInsideArea (c.x, c.y, c.width, c.height, c.area), c.expected);
    }
}

TEST (StandaloneWindowPlacement, FirstStartIsCentredWithIntegerHalves)
{
    // Each size is halved before subtracting: 960 - 582 gives 378, whereas halving the difference,
    // 755 / 2, would give 377.
    EXPECT_EQ (LV_StandaloneFilterWindow::centreInArea (1165, 241, { 0, 0, 1920, 1080 }),
               juce::Point<int> (960 - 582, 540 - 120));
    // Odd sizes and a shifted origin together: x is 10 + 250 - 50 = 210.
    EXPECT_EQ (LV_StandaloneFilterWindow::centreInArea (101, 51, { 10, 30, 501, 301 }),
               juce::Point<int> (10 + 250 - 50, 30 + 150 - 25));
}
