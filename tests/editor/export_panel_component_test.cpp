// The export panel: the drag picture's hit area, the export folder under the
// user's application-data folder, the file's name and content (the remix of
// the loop range), nothing written without a result or while the worker is
// busy, no drag for a file that could not be written, and the drag start
// without a window.
#include "ExportPanelComponent.h"

#include "LumivexLookAndFeel.h"

#include "support/factorized_processor.h"
#include "support/mouse_events.h"
#include "support/snapshots.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace
{
// The user's home in a temporary folder whose path holds blanks, so the
// panel's folder lookup (XDG, then ~/.config) lands there; the real home is
// put back afterwards.
class ExportPanel : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (const char* home = std::getenv ("HOME"))
            savedHome = home;
        home = f.folder.file ("a home with blanks");
        ASSERT_TRUE (home.createDirectory());
        setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);

        panel = std::make_unique<ExportPanelComponent> (&*f);
        panel->setBounds (655, 160, 120, 50);
        panel->onExportFailed = [this] (const juce::File& folder) { failures.add (folder.getFullPathName()); };
    }

    void TearDown() override
    {
        panel.reset();
        setenv ("HOME", savedHome.toRawUTF8(), 1);
    }

    juce::File exportsFolder() const
    {
        return home.getChildFile (".config").getChildFile ("Obrenta").getChildFile ("Sorvane").getChildFile ("exports");
    }

    juce::Array<juce::File> exportedFiles() const
    {
        return exportsFolder().findChildFiles (juce::File::findFiles, false, "*");
    }

    void pressAt (int x, int y) { panel->mouseDown (editortest::mouseEvent (*panel, (float) x, (float) y)); }

    editortest::FactorizedProcessor f { 3 };
    juce::String savedHome;
    juce::File home;
    std::unique_ptr<ExportPanelComponent> panel;
    juce::StringArray failures;
};
} // namespace

TEST_F (ExportPanel, OnlyPressesOnTheDragPictureExport)
{
    EXPECT_EQ (ExportPanelComponent::exportFolder(), exportsFolder());

    struct Case
    {
        int x, y;
        bool exports;
    };
    for (const Case c : { Case { 10, 30, false }, Case { 66, 30, false }, Case { 30, 15, false }, Case { 5, 45, false },
                          Case { 11, 16, true }, Case { 65, 49, true } })
    {
        SCOPED_TRACE (testing::Message() << c.x << "," << c.y);
        exportsFolder().deleteRecursively();
        pressAt (c.x, c.y);
        // The first export makes the folders Obrenta, Sorvane and exports.
        EXPECT_EQ (exportsFolder().isDirectory(), c.exports);
        EXPECT_EQ (exportedFiles().size(), c.exports ? 1 : 0);
    }
    EXPECT_TRUE (failures.isEmpty());
    // Started without a real mouse: no drag inside the window either.
    EXPECT_FALSE (panel->isDragAndDropActive());
}

// The file holds the remix of the loop range (no dry sound, no volume), at
// the sound's rate and depth, named after the sound by the export rule.
TEST_F (ExportPanel, WritesTheRemixOfTheLoopRangeUnderTheExportName)
{
    f->setPlayRange (1000, 9000);
    f->setComponentGain (1, 0.5f); // a remix, so the pair holds this mix
    f->mainSoundPath = f.folder.file ("loop.01.wav").getFullPathName();

    const juce::File file = panel->writeExportFile();
    ASSERT_TRUE (file.existsAsFile());
    EXPECT_EQ (file.getParentDirectory(), exportsFolder());
    const juce::String name = file.getFileName();
    EXPECT_TRUE (name.startsWith ("loop.01_SORVANE_")) << name;
    EXPECT_TRUE (name.endsWith (".wav"));
    EXPECT_EQ (name.length(), juce::String ("loop.01_SORVANE_05_03_24_14_07_09.wav").length());

    double rate = 0.0;
    int bits = 0;
    const auto written = testsupport::readSound (file, &rate, &bits);
    EXPECT_EQ (rate, 44100.0);
    EXPECT_EQ (bits, 16);
    ASSERT_EQ (written.getNumChannels(), 2); // a stereo sound
    ASSERT_EQ (written.getNumSamples(), 8000);
    const NmfEngine& e = f.engine();
    const MixPair& pair = e.lastWrittenPairIsA.load() != 0 ? e.mixA : e.mixB;
    float worst = 0.0f;
    for (int j = 0; j < 8000; ++j)
    {
        worst = std::max (worst, std::abs (written.getSample (0, j) - pair.left[1000 + j]));
        worst = std::max (worst, std::abs (written.getSample (1, j) - pair.right[1000 + j]));
    }
    EXPECT_LT (worst, 1.0f / 16384.0f); // within 16-bit rounding
}

TEST_F (ExportPanel, NothingIsWrittenWithoutAResultOrWhileTheWorkerIsBusy)
{
    struct Case
    {
        const char* what;
        uint8_t factorized;
        bool busy;
    };
    for (const Case c : { Case { "no result", 0, false }, Case { "busy", 1, true } })
    {
        SCOPED_TRACE (c.what);
        f.layer().isFactorized.store (c.factorized);
        f->factorizing.store (c.busy);
        pressAt (30, 30);
        EXPECT_EQ (panel->writeExportFile(), juce::File());
        EXPECT_FALSE (exportsFolder().exists());
        EXPECT_TRUE (failures.isEmpty()); // nothing to report: nothing was asked for
    }
    f->factorizing.store (false);
    f.layer().isFactorized.store (1);
}

// A folder that cannot be made (here ~/.config is a file) leaves no file:
// the user hears of it and no drag starts with the path of a missing file.
TEST_F (ExportPanel, AFileThatCouldNotBeWrittenStartsNoDrag)
{
    ASSERT_TRUE (home.getChildFile (".config").replaceWithText ("not a folder"));
    pressAt (30, 30);
    ASSERT_EQ (failures.size(), 1);
    EXPECT_EQ (failures[0], exportsFolder().getFullPathName());
    EXPECT_FALSE (panel->isDragAndDropActive());
    EXPECT_EQ (panel->writeExportFile(), juce::File());
}

// Two exports within the same second write the same name: the second
// replaces the first. And without a window (no peer) the operating
// system's drag does not start.
TEST_F (ExportPanel, SameSecondOverwritesAndNoPeerStartsNoExternalDrag)
{
    const juce::File first = panel->writeExportFile();
    const juce::File second = panel->writeExportFile();
    ASSERT_TRUE (second.existsAsFile());
    if (first == second)
        EXPECT_EQ (exportedFiles().size(), 1);
    EXPECT_FALSE (panel->startExternalDrag (second));
}

TEST_F (ExportPanel, LayoutAndSnapshot)
{
    LumivexLookAndFeel lookAndFeel;
    panel->setLookAndFeel (&lookAndFeel);
    EXPECT_EQ (panel->exportLabel.getBounds(), juce::Rectangle<int> (0, 3, 120, 11));
    EXPECT_EQ (panel->dragButton.getBounds(), juce::Rectangle<int> (10, 15, 56, 33));
    EXPECT_EQ (panel->bounceButton.getBounds(), juce::Rectangle<int> (85, 23, 17, 17));
    bool self = true, children = true;
    panel->dragButton.getInterceptsMouseClicks (self, children);
    EXPECT_FALSE (self);
    EXPECT_FALSE (children);
    EXPECT_EQ (panel->dragButton.getTooltip(), "Drag and drop to export wave file");
    EXPECT_EQ (panel->bounceButton.getTooltip(), "Export current output sound as wave file");

    const auto image = editortest::writeSnapshot (*panel, "export-panel");
    // The panel frame is grey 0.31 where no child draws.
    EXPECT_TRUE (editortest::coloursMatch (editortest::pixel (image, 110, 45), juce::Colour (0xff4f4f4f)));
    EXPECT_TRUE (panel->dragImage.isValid());
    EXPECT_TRUE (panel->saveImage.isValid());
    panel->setLookAndFeel (nullptr);
}
