/*
 * Paints components into ARGB images, stores images as PNG files and compares pixels within a
 * tolerance per channel. The component overload of writeSnapshot paints through render, hands the
 * image to the image overload and then returns it, so a test can check the very pixels that were
 * saved.
 */
#include "snapshots.h"

#include <cstdlib>

namespace editortest
{
juce::File snapshotFolder()
{
    static const juce::File folder = [] {
        juce::File f (SORVANE_SNAPSHOT_DIR);
        f.createDirectory();
        return f;
    }();
    return folder;
}

juce::Image render (juce::Component& component)
{
    // createComponentSnapshot keeps an opaque component's own pixels and
    // leaves a transparent one's background clear, as a window would show
    // it over nothing.
    return component.createComponentSnapshot (component.getLocalBounds(), true, 1.0f)
        .convertedToFormat (juce::Image::ARGB);
}

void writeSnapshot (const juce::Image& image, const juce::String& name)
{
    const auto file = snapshotFolder().getChildFile (name + ".png");
    // FileOutputStream appends to an existing file, so a PNG left from an earlier run must go
    // first or the new data would follow the old.
    file.deleteFile();
    juce::FileOutputStream out (file);
    if (out.openedOk())
    {
        juce::PNGImageFormat png;
        png.writeImageToStream (image, out);
    }
}

juce::Image writeSnapshot (juce::Component& component, const juce::String& name)
{
    auto image = render (component);
    writeSnapshot (image, name);
    return image;
}

juce::Colour pixel (const juce::Image& image, int x, int y)
{
    return image.getPixelAt (x, y);
}

bool coloursMatch (juce::Colour a, juce::Colour b, int tolerance)
{
    return std::abs (a.getRed() - b.getRed()) <= tolerance && std::abs (a.getGreen() - b.getGreen()) <= tolerance
           && std::abs (a.getBlue() - b.getBlue()) <= tolerance && std::abs (a.getAlpha() - b.getAlpha()) <= tolerance;
}

int differingPixels (const juce::Image& a, const juce::Image& b, int tolerance)
{
    // Images of unequal size are not compared pixel by pixel; the count comes from the first image
    // alone, so 10 x 5 against 10 x 6 gives 50.
    if (a.getBounds() != b.getBounds())
        return a.getWidth() * a.getHeight();
    int n = 0;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            n += coloursMatch (a.getPixelAt (x, y), b.getPixelAt (x, y), tolerance) ? 0 : 1;
    return n;
}
} // namespace editortest
