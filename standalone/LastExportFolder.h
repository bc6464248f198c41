// Where the bounce dialog of the quit path starts.
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// The folder of the last export made in the processor's active editor, when
// that editor is ours and remembers one; else the user's documents folder.
juce::File lastExportFolder (juce::AudioProcessor& processor);
