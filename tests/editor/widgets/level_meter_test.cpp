// The mixer's level meter: the bar's height over the meter's range, its
// gradient fixed to the meter, and the background, as pixels.
#include "LevelMeter.h"

#include "snapshots.h"

#include <gtest/gtest.h>

#include <limits>

namespace
{
// These must equal the colours the meter paints with: barHeight counts whatever differs from the
// background, so a mismatch here would make the whole meter look filled.
const juce::Colour background (0xff0f0f0f);
const juce::Colour amber (0xffe09939);
const juce::Colour red (0xffff0000);

// Rows of a 10 x 100 meter painted at the level, counted from the top.
juce::Image meterAt (float levelDb, const juce::String& snapshot = {})
{
    LevelMeter meter;
    meter.setSize (10, 100);
    meter.levelDb = levelDb;
    return snapshot.isEmpty() ? editortest::render (meter) : editortest::writeSnapshot (meter, snapshot);
}

// The number of rows, from the bottom up, that are not the background.
int barHeight (const juce::Image& image)
{
    // Column 5 is the middle of the 10-pixel meter. Counting goes on past the first background
    // row, so a stray coloured row above the bar changes the result too.
    int rows = 0;
    for (int y = image.getHeight() - 1; y >= 0; --y)
        if (! editortest::coloursMatch (editortest::pixel (image, 5, y), background))
            ++rows;
    return rows;
}
} // namespace

TEST (LevelMeter, BarHeightFollowsTheLevelOverItsRange)
{
    struct Case
    {
        float levelDb;
        int rows;
    };
    // The range is 66 dB, from -60 to 6, over 100 rows: -27 dB is 33 / 66 of it, 50 rows, and
    // -43.5 dB is 16.5 / 66, 25 rows. Levels beyond either end are held at that end, and NaN draws
    // no bar.
    const Case cases[] = {
        { -60.0f, 0 }, { -70.0f, 0 }, { -27.0f, 50 }, { -43.5f, 25 }, { 6.0f, 100 }, { 12.0f, 100 },
        { std::numeric_limits<float>::quiet_NaN(), 0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.levelDb);
        EXPECT_EQ (barHeight (meterAt (c.levelDb)), c.rows);
    }
}

TEST (LevelMeter, GradientIsAmberAtTheBottomAndRedAtTheTop)
{
    const auto full = meterAt (6.0f, "level-meter-full");
    const auto low = meterAt (-54.0f, "level-meter-low");
    const auto middle = meterAt (-27.0f, "level-meter-middle");
    // Called just to write its snapshot; the image is dropped, and the last case below renders the
    // silent meter again.
    meterAt (-60.0f, "level-meter-silent");

    struct Case
    {
        const char* what;
        // A reference, so the images must outlive the table. The temporary in the last case does:
        // initialising an aggregate's reference member with braces extends its life to that of the
        // array.
        const juce::Image& image;
        int y;
        juce::Colour colour;
        int tolerance;
    };
    const Case cases[] = {
        { "full, bottom row", full, 99, amber, 4 },
        { "full, top row", full, 0, red, 4 },
        { "full, halfway", full, 50, amber.interpolatedWith (red, 0.5f), 4 },
        { "low level is amber only", low, 95, amber, 8 },
        { "low level leaves the rest dark", low, 80, background, 0 },
        { "middle bar ends halfway, still amber-ish", middle, 51, amber.interpolatedWith (red, 0.5f), 6 },
        { "middle bar leaves the top dark", middle, 49, background, 0 },
        { "silent meter is dark", meterAt (-60.0f), 99, background, 0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        EXPECT_TRUE (editortest::coloursMatch (editortest::pixel (c.image, 5, c.y), c.colour, c.tolerance))
            << editortest::pixel (c.image, 5, c.y).toDisplayString (true);
    }
}

// The first size matters: a gradient still laid out for 100 rows would leave row 39, now the
// bottom one, about 60 percent of the way to red.
TEST (LevelMeter, GradientFollowsAResize)
{
    LevelMeter meter;
    meter.setSize (10, 100);
    meter.setSize (10, 40);
    meter.levelDb = 6.0f;
    const auto image = editortest::render (meter);
    EXPECT_TRUE (editortest::coloursMatch (editortest::pixel (image, 5, 39), amber, 8));
    EXPECT_TRUE (editortest::coloursMatch (editortest::pixel (image, 5, 0), red, 8));
}
