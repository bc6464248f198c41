// Where the quit path's bounce dialog starts: the folder of the last export
// made in the editor that is open, else the documents folder.
#include "LastExportFolder.h"

#include "SorvaneAudioProcessor.h"
#include "SorvaneAudioProcessorEditor.h"
#include "SpecialFolders.h"

#include <gtest/gtest.h>

#include <memory>

TEST (LastExportFolder, TheOpenEditorsFolderElseTheDocumentsFolder)
{
    SorvaneAudioProcessor processor;
    EXPECT_EQ (lastExportFolder (processor), SpecialFolders::documents()) << "no editor";

    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditorIfNeeded());
    auto* ours = dynamic_cast<SorvaneAudioProcessorEditor*> (editor.get());
    ASSERT_NE (ours, nullptr);
    EXPECT_EQ (lastExportFolder (processor), SpecialFolders::documents()) << "nothing exported yet";

    const auto chosen = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("bounces");
    ours->lastExportDirectory = chosen;
    EXPECT_EQ (lastExportFolder (processor), chosen);

    processor.editorBeingDeleted (editor.get());
    editor.reset();
    EXPECT_EQ (lastExportFolder (processor), SpecialFolders::documents()) << "editor gone";
}
