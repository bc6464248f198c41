#include "LastExportFolder.h"

#include "SpecialFolders.h"

juce::File lastExportFolder (juce::AudioProcessor&)
{
    // The editor that this program shows keeps no export folder of its own
    // yet: every bounce before quitting starts in the documents folder.
    return SpecialFolders::documents();
}
