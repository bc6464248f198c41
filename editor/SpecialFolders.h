// The per-user and all-users folders that the editor and the standalone
// program put files in or start their dialogs from. On Linux they are the
// XDG folders that JUCE resolves.
#pragma once

#include <juce_core/juce_core.h>

namespace SpecialFolders
{
// Start folder of the load and bounce dialogs: the user's documents folder
// (XDG_DOCUMENTS_DIR, usually ~/Documents), or the home folder when that
// folder does not exist. Never created here.
juce::File documents();

// The per-user application-data folder (XDG_CONFIG_HOME, usually ~/.config).
juce::File userApplicationData();

// The all-users application-data folder (/opt on Linux).
juce::File commonApplicationData();
} // namespace SpecialFolders
