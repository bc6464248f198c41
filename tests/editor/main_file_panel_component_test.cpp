// The file panel: the name shown for Windows and Linux paths, the layout,
// and a label that never names a file other than the decomposed one.
#include "MainFilePanelComponent.h"

#include "factorized_processor.h"
#include "snapshots.h"

#include <gtest/gtest.h>

TEST (MainFilePanelComponent, ShowsOnlyTheFileNameAndLeavesTheProcessorAlone)
{
    SorvaneAudioProcessor p;
    p.mainSoundPath = "/loaded/now.wav";
    MainFilePanelComponent panel (p);
    panel.setSize (220, 50);

    const struct
    {
        const char* path;
        const char* shown;
    } cases[] = {
        { "C:\\sounds\\drum loop.wav", "drum loop.wav" },
        { "C:/sounds/drum loop.wav", "drum loop.wav" },
        { "/home/me/loops/beat.wav", "beat.wav" },
        { "/home/me/odd\\name.wav", "name.wav" },
        { "beat.wav", "beat.wav" },
        { "", "beat.wav" }, // an empty path changes nothing
        { "/home/me/loops/", "beat.wav" }, // a folder has no name to show: nothing changes either
    };
    for (const auto& c : cases)
    {
        panel.setFileName (juce::String::fromUTF8 (c.path));
        EXPECT_EQ (panel.fileNameLabel.getText(), juce::String::fromUTF8 (c.shown)) << c.path;
        EXPECT_EQ (p.mainSoundPath, "/loaded/now.wav") << "the path changes only when a sound loads";
    }
}

TEST (MainFilePanelComponent, LayoutColoursAndTooltip)
{
    SorvaneAudioProcessor p;
    MainFilePanelComponent panel (p);
    panel.setSize (220, 50);
    EXPECT_EQ (panel.fileNameLabel.getBounds(), juce::Rectangle<int> (0, 0, 187, 17));
    EXPECT_EQ (panel.loadButton.getBounds(), juce::Rectangle<int> (192, 0, 17, 17));
    EXPECT_EQ (panel.loadButton.getTooltip(), "Load main sound");
    EXPECT_TRUE (panel.loadButton.isVisible());
    EXPECT_FALSE (panel.loadImage.isNull()) << "the embedded picture decodes";
    EXPECT_EQ (panel.fileNameLabel.findColour (juce::Label::textColourId), juce::Colour (0xff14b2a0));
    EXPECT_EQ (panel.fileNameLabel.findColour (juce::Label::backgroundColourId), juce::Colour (0xff0f0f0f));
    EXPECT_EQ (panel.fileNameLabel.getFont().getHeight(), 11.0f);
    EXPECT_TRUE (panel.fileNameLabel.getText().isEmpty());

    panel.setFileName ("/home/me/loops/a rather long name of a drum loop recorded at home.wav");
    const auto image = editortest::writeSnapshot (panel, "file-panel");
    EXPECT_TRUE (editortest::coloursMatch (editortest::pixel (image, 185, 8), juce::Colour (0xff0f0f0f)));
}

// The editor's road: a chosen file is requested and factorized; the label is
// refreshed from the processor's path when a new result is taken up.
TEST (MainFilePanelComponent, NamesOnlyTheSoundThatWasDecomposed)
{
    editortest::FactorizedProcessor p (2);
    MainFilePanelComponent panel (*p);
    panel.setSize (220, 50);
    panel.setFileName (p->mainSoundPath); // as the editor's constructor does
    ASSERT_EQ (panel.fileNameLabel.getText(), "loop.wav");

    const auto choose = [&] (const juce::File& file) {
        p->engine->resultReady = 0;
        ASSERT_TRUE (p->requestSoundFile (file.getFullPathName()));
        p->startFactorization (p->soundPathToFactorize(), 2);
        ASSERT_TRUE (testsupport::waitForWorker (*p));
        juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
        if (p->engine->resultReady.load() != 0) // the editor's timer takes the result up
            panel.setFileName (p->mainSoundPath);
    };

    const juce::File notASound = p.folder.file ("letter.wav");
    notASound.replaceWithText ("Dear sir");
    choose (notASound);
    EXPECT_TRUE (p->loadFailed.load());
    EXPECT_EQ (panel.fileNameLabel.getText(), "loop.wav");
    EXPECT_TRUE (p->mainSoundPath.endsWith ("loop.wav"));

    const juce::File other = testsupport::writeWav (p.folder.file ("other take.wav"),
                                                    testsupport::makeMusic (1, 30000, 44100.0), 44100.0, 16);
    choose (other);
    EXPECT_EQ (panel.fileNameLabel.getText(), "other take.wav");
    EXPECT_EQ (p->mainSoundPath, other.getFullPathName());
}
