// The processes whose parent is this test program, read from /proc, and a
// small script that records how it was started: what the document opener
// tests need to see that an opener leaves nothing behind.
#pragma once

#include <juce_core/juce_core.h>

#include <unistd.h>

namespace editortest
{
struct ChildProcessState
{
    int pid = 0;
    char state = '?'; // 'Z' for a zombie
};

// Every process whose parent is this one.
inline std::vector<ChildProcessState> childProcesses()
{
    std::vector<ChildProcessState> children;
    for (const auto& entry : juce::RangedDirectoryIterator (juce::File ("/proc"), false, "*", juce::File::findDirectories))
    {
        const int pid = entry.getFile().getFileName().getIntValue();
        if (pid <= 0)
            continue;
        // "pid (comm) state ppid ...": the name may hold blanks and
        // parentheses, so the fields are read after the last ')'.
        const auto stat = entry.getFile().getChildFile ("stat").loadFileAsString();
        const auto fields = juce::StringArray::fromTokens (stat.fromLastOccurrenceOf (")", false, false).trim(), " ", "");
        if (fields.size() >= 2 && fields[1].getIntValue() == (int) ::getpid())
            children.push_back ({ pid, fields[0].isNotEmpty() ? (char) fields[0][0] : '?' });
    }
    return children;
}

// An executable script in the folder that appends one line per start to
// `log`: its first argument and its session, as "argument|session".
inline juce::File writeRecordingOpener (const juce::File& folder, const juce::File& log)
{
    const auto script = folder.getChildFile ("opener.sh");
    // (Its own name has no blanks, so the session is field 6 of its stat.)
    script.replaceWithText ("#!/bin/sh\n"
                            "printf '%s|%s\\n' \"$1\" \"$(cut -d' ' -f6 /proc/$$/stat)\" >>'"
                            + log.getFullPathName() + "'\n",
                            false, false, "\n");
    script.setExecutePermission (true);
    return script;
}
} // namespace editortest
