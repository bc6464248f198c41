#include "LastExportFolder.h"

#include "SorvaneAudioProcessorEditor.h"
#include "SpecialFolders.h"

juce::File lastExportFolder (juce::AudioProcessor& processor)
{
    // Only an editor that exists and is ours remembers where the user last
    // exported; anything else (no editor, a generic one) starts the dialog
    // in the documents folder.
    if (auto* editor = dynamic_cast<SorvaneAudioProcessorEditor*> (processor.getActiveEditor()))
        return editor->lastExportDirectory;
    return SpecialFolders::documents();
}
