// A cheap look at a sound file's chunk table before any of JUCE's format
// readers sees the file.
//
// JUCE's WAV and AIFF readers trust the sizes and counts in a file's header:
// they allocate a metadata chunk at the size it claims and fill their
// metadata map entry by entry for every loop, cue point or marker it claims.
// A file of a few hundred bytes whose "smpl" chunk claims a gigabyte made the
// WAV reader alone take gigabytes and minutes before it gave up. Every file
// the system opens from a user (a load, a dropped file, a restored project)
// is checked here first; a file that fails is refused like one that does not
// open at all.
//
// The check reads only chunk headers and the few count fields, by seeking:
// its cost does not grow with the sound's length.
#pragma once

#include <juce_core/juce_core.h>

class SoundFileGuard
{
public:
    // True when the file may be handed to the format readers: either it is
    // not a RIFF/RF64 WAVE or AIFF/AIFC file (other formats are left to their
    // readers), or every chunk those readers walk fits inside the file,
    // holds the fixed fields they read from it, every count such a chunk
    // claims (smpl loops, cue points, LIST/adtl entries, AIFF markers and
    // comments) fits inside the chunk, and the XML of iXML and axml chunks
    // is text JUCE's XML parser can take. False also when the file cannot be
    // read at all.
    static bool isSafeToOpen (const juce::File& file);

    // The same check on a stream positioned anywhere; it is left at an
    // unspecified position.
    static bool isSafeToOpen (juce::InputStream& stream);
};
