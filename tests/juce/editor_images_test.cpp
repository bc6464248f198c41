// The editor's embedded pictures: each one decodes through JUCE's image
// cache at the pixel size the editor's layout assumes, and nothing is
// embedded that the table below does not know.
#include <BinaryData.h>

#include <juce_events/juce_events.h>
#include <juce_graphics/juce_graphics.h>

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace
{
struct Picture
{
    const char* resource; // BinaryData name
    const char* data;
    int size;
    int width;
    int height;
    bool squareGround; // fills its whole box; every other picture has a transparent corner
};

const Picture pictures[] = {
    { "sorvane_warning_png",            BinaryData::sorvane_warning_png,            BinaryData::sorvane_warning_pngSize,            538, 538, false },
    { "sorvane2_logo_interface_sm_png", BinaryData::sorvane2_logo_interface_sm_png, BinaryData::sorvane2_logo_interface_sm_pngSize, 635, 208, false },
    { "sorvane2_text_sm_png",           BinaryData::sorvane2_text_sm_png,           BinaryData::sorvane2_text_sm_pngSize,           950, 212, false },
    { "obrenta_side_transp_sm_png",     BinaryData::obrenta_side_transp_sm_png,     BinaryData::obrenta_side_transp_sm_pngSize,     394, 102, false },
    { "vst_logo_png",                   BinaryData::vst_logo_png,                   BinaryData::vst_logo_pngSize,                   693, 441, false },
    { "sorvane_load_png",               BinaryData::sorvane_load_png,               BinaryData::sorvane_load_pngSize,               104, 104, false },
    { "sorvane_play_png",               BinaryData::sorvane_play_png,               BinaryData::sorvane_play_pngSize,               499, 499, false },
    { "sorvane_stop_png",               BinaryData::sorvane_stop_png,               BinaryData::sorvane_stop_pngSize,               499, 499, false },
    { "sorvane_rewind_png",             BinaryData::sorvane_rewind_png,             BinaryData::sorvane_rewind_pngSize,             256, 256, false },
    { "randomize_button_png",           BinaryData::randomize_button_png,           BinaryData::randomize_button_pngSize,           104,  47, false },
    { "drag_button_png",                BinaryData::drag_button_png,                BinaryData::drag_button_pngSize,                224, 132, false },
    { "sorvane_save_png",               BinaryData::sorvane_save_png,               BinaryData::sorvane_save_pngSize,                68,  68, false },
    // The cancel button frames its picture with a square line of its own.
    { "sorvane_cancel_png",             BinaryData::sorvane_cancel_png,             BinaryData::sorvane_cancel_pngSize,              72,  72, true },
};
} // namespace

TEST (EditorImages, EveryPictureDecodesAtItsPixelSize)
{
    juce::ScopedJuceInitialiser_GUI juceRuntime;

    for (const auto& p : pictures)
    {
        SCOPED_TRACE (p.resource);
        const auto image = juce::ImageCache::getFromMemory (p.data, p.size);
        ASSERT_TRUE (image.isValid());
        EXPECT_EQ (image.getWidth(), p.width);
        EXPECT_EQ (image.getHeight(), p.height);

        // Pictures that sit on a panel let it show through round their shape.
        const auto corner = image.getPixelAt (0, 0).getAlpha();
        if (p.squareGround)
            EXPECT_EQ (corner, 255);
        else
            EXPECT_EQ (corner, 0);

        // The cache hands out the same decoded image for the same data.
        EXPECT_EQ (juce::ImageCache::getFromMemory (p.data, p.size), image);
    }
}

TEST (EditorImages, EveryEmbeddedResourceIsInTheTable)
{
    std::set<std::string> known;
    for (const auto& p : pictures)
        known.insert (p.resource);

    std::set<std::string> embedded;
    for (int i = 0; i < BinaryData::namedResourceListSize; ++i)
        embedded.insert (BinaryData::namedResourceList[i]);

    EXPECT_EQ (embedded, known);
}
