// The colour table that the strips and the waveform share.
#include "ComponentColours.h"

#include <gtest/gtest.h>

#include <vector>

TEST (ComponentColours, TablesForTwoThreeAndEightComponents)
{
    const struct
    {
        int k;
        // Expected colours in component order. With k = 8, red falls 224, 201, 178, 155 in three
        // steps, then to 20 in four, so the middle colour of the k = 3 row sits at index 3.
        std::vector<juce::uint32> argb;
    } cases[] = {
        { 2, { 0xff9b55e6, 0xff14b2a0 } }, // the amber start falls out
        { 3, { 0xffe0ac23, 0xff9b55e6, 0xff14b2a0 } },
        { 8, { 0xffe0ac23, 0xffc98f63, 0xffb272a4, 0xff9b55e6, 0xff796cd4, 0xff5783c3, 0xff359ab1, 0xff14b2a0 } },
    };
    const auto gradient = ComponentColours::makeGradient();
    for (const auto& c : cases)
    {
        const auto colours = ComponentColours::table (gradient, c.k);
        // A size mismatch has to end the test here, because the loop indexes c.argb by the size of
        // colours.
        ASSERT_EQ (colours.size(), c.argb.size()) << "K = " << c.k;
        for (size_t i = 0; i < colours.size(); ++i)
            EXPECT_EQ (colours[i].getARGB(), c.argb[i]) << "K = " << c.k << ", component " << i;
    }
}

TEST (ComponentColours, NoComponentsNoColours)
{
    EXPECT_TRUE (ComponentColours::table (ComponentColours::makeGradient(), 0).empty());
    // A negative count gives an empty table too, just like zero.
    EXPECT_TRUE (ComponentColours::table (ComponentColours::makeGradient(), -3).empty());
}
