// ResetIcon and LockIcons: opaque 500 x 500 pictures in black and the given
// colour, checked at known points of the arrow, the body and the shackle.
#include "LockIcons.h"
#include "ResetIcon.h"
#include "snapshots.h"

#include <gtest/gtest.h>

using editortest::coloursMatch;
using editortest::pixel;

namespace
{
// Two unlike colours are tested so that a picture which ignored the colour passed to it would fail
// for at least one of them.
const juce::Colour teal (0xff14b2a0), amber (0xffe0ac23), black (0xff000000);

// Stops at the first pixel whose alpha is not 255. An image without pixels would pass, which is
// why both tests assert the 500 x 500 size before they call this.
bool opaqueEverywhere (const juce::Image& image)
{
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, y).getAlpha() != 255)
                return false;
    return true;
}

// Used for the snapshots alone: one tenth of the size is enough to look at. The probes read the
// full-size picture, because resampling blends colours along the edges.
juce::Image small (const juce::Image& image) { return image.rescaled (50, 50, juce::Graphics::highResamplingQuality); }

// A point in the 500 x 500 picture. The flag says whether it lies on the drawn shape, not which
// colour is expected: the locked picture turns the meaning round.
struct Probe { const char* where; int x, y; bool coloured; };
} // namespace

// The ring covers radii 100 to 150. (142, 187) is 108 left of and 63 above the centre, a distance
// of about 125, so it sits on the ring's middle line and is black purely because that quarter is
// left out.
TEST (ResetIcon, ThreeQuarterArcWithAnArrowheadOnOpaqueBlack)
{
    // Arc around (250, 250), radius 125, 50 thick, clockwise from 12 to 9
    // o'clock; arrowhead at 12 o'clock, stroked with mitred joints.
    const Probe probes[] = {
        { "arc at 12 o'clock", 250, 125, true },  { "arc at 3 o'clock", 375, 250, true },
        { "arc at 6 o'clock", 250, 375, true },   { "arc just before 9 o'clock", 125, 262, true },
        { "just past the arc's end", 125, 237, false }, { "gap between 9 and 12", 142, 187, false },
        { "arrow tip's mitre", 160, 125, true },  { "centre", 250, 250, false },
        { "corner", 5, 5, false },                { "outside the ring", 250, 480, false },
    };
    for (auto colour : { teal, amber })
    {
        SCOPED_TRACE (colour.toDisplayString (true));
        const ResetIcon icon (colour);
        // A wrong size ends the test here, before the probes read points as far down as y 480.
        ASSERT_EQ (icon.image.getWidth(), 500);
        ASSERT_EQ (icon.image.getHeight(), 500);
        EXPECT_EQ (icon.width, 500.0f);
        EXPECT_EQ (icon.height, 500.0f);
        EXPECT_TRUE (icon.image.getFormat() == juce::Image::ARGB);
        EXPECT_TRUE (opaqueEverywhere (icon.image));
        for (const auto& p : probes)
            EXPECT_TRUE (coloursMatch (pixel (icon.image, p.x, p.y), p.coloured ? colour : black)) << p.where;
    }
    editortest::writeSnapshot (small (ResetIcon (teal).image), "reset-icon-teal");
    editortest::writeSnapshot (small (ResetIcon (amber).image), "reset-icon-component-colour");
}

// The body spans x 125 to 375 and y 216.7 to 383.4, so x 127 is just inside and y 390 just below.
// (250, 180) is 15 from the shackle's centre, within the hole of radius 45; (250, 85) is 110 away,
// past the outer 105.
TEST (LockIcons, PadlockInTheColourOnBlackAndItsInverse)
{
    // Body (125, 216.7, 250, 166.7); shackle: ellipse (175, 120, 150, 150)
    // outlined 60 thick, a ring from radius 45 to 105 round (250, 195).
    const Probe probes[] = {
        { "body centre", 250, 300, true },       { "body left edge", 127, 300, true },
        { "left of the body", 120, 300, false },  { "below the body", 250, 390, false },
        { "shackle top", 250, 120, true },       { "shackle left", 175, 195, true },
        { "inside the shackle", 250, 180, false }, { "above the shackle", 250, 85, false },
        { "corner", 5, 5, false },               { "bottom corner", 495, 495, false },
    };
    for (auto colour : { teal, amber })
    {
        SCOPED_TRACE (colour.toDisplayString (true));
        const LockIcons icons (colour);
        EXPECT_EQ (icons.width, 500.0f);
        EXPECT_EQ (icons.height, 500.0f);
        for (const auto* image : { &icons.unlockedImage, &icons.lockedImage })
        {
            ASSERT_EQ (image->getWidth(), 500);
            ASSERT_EQ (image->getHeight(), 500);
            EXPECT_TRUE (opaqueEverywhere (*image));
        }
        for (const auto& p : probes)
        {
            EXPECT_TRUE (coloursMatch (pixel (icons.unlockedImage, p.x, p.y), p.coloured ? colour : black))
                << "unlocked, " << p.where;
            // Same probes with the colours swapped: the shape is black and its surroundings take
            // the colour.
            EXPECT_TRUE (coloursMatch (pixel (icons.lockedImage, p.x, p.y), p.coloured ? black : colour))
                << "locked, " << p.where;
        }
    }
    const LockIcons tealIcons (teal), amberIcons (amber);
    editortest::writeSnapshot (small (tealIcons.unlockedImage), "lock-icon-unlocked-teal");
    editortest::writeSnapshot (small (tealIcons.lockedImage), "lock-icon-locked-teal");
    editortest::writeSnapshot (small (amberIcons.unlockedImage), "lock-icon-unlocked-component-colour");
    editortest::writeSnapshot (small (amberIcons.lockedImage), "lock-icon-locked-component-colour");
}
