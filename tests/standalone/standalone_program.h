// The built standalone program, started as a user starts it (with a home
// folder of the test's own, so that it reads and writes its settings file
// there) on the test's X server, closed through the window manager, and
// its settings file read back.
#pragma once

#include "other_window.h"
#include "real_mouse.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <functional>

#include <signal.h>

namespace standalonetest
{
#ifdef SORVANE_STANDALONE_BINARY
class StandaloneProgram
{
public:
    // Starts the program with HOME pointing at home. The rest of the
    // environment is this process's (DISPLAY, a JACK server's name), except
    // a configuration folder of the user's own, which would take the
    // settings file away from home.
    // What it prints goes to a file of its own (a pipe that nobody empties
    // could stop it), read back by output(). The shell writes its process
    // number before it replaces itself by the program, so that is the
    // program's (signal() sends to it).
    explicit StandaloneProgram (const juce::File& home)
    {
        const juce::String command = "echo $$ >'" + pidFile.getFile().getFullPathName()
                                     + "'; exec env -u XDG_CONFIG_HOME HOME='" + home.getFullPathName() + "' '"
                                     + SORVANE_STANDALONE_BINARY + "' >'" + log.getFile().getFullPathName()
                                     + "' 2>&1";
        started = process.start (juce::StringArray { "/bin/sh", "-c", command }, 0);
    }

    ~StandaloneProgram()
    {
        if (started && process.isRunning())
            process.kill();
    }

    bool isRunning() { return started && process.isRunning(); }

    // Sends the signal to the running program, as the system or a terminal
    // would; false when it is not running.
    bool signal (int number)
    {
        if (! isRunning())
            return false;
        const int pid = pidFile.getFile().loadFileAsString().trim().getIntValue();
        return pid > 0 && ::kill (pid, number) == 0;
    }

    // Asks the window manager to close the main window (Alt+F4, as a user
    // would) until `closed` holds or the program has ended; false when
    // neither happened in time.
    bool closeWindow (const std::function<bool()>& closed, int timeoutMs = 60000)
    {
        // A window just mapped may not be managed yet, and cannot be
        // activated then: try again while the program runs. (xdotool may
        // report a failure even when its key closed the window: the window
        // goes under it.)
        const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
        auto done = [&] { return ! isRunning() || closed(); };
        while (! done() && juce::Time::getMillisecondCounter() < deadline)
        {
            editortest::xdotool ({ "search", "--sync", "--onlyvisible", "--name", "^Sorvane$", "windowactivate",
                                   "--sync", "key", "alt+F4" },
                                 10000);
            editortest::pumpUntil (done, 3000);
        }

        // The window can go while xdotool is still between pressing and
        // releasing the keys; a key left down would reach every later test
        // (Alt held turns a click into a window move, F4 repeats).
        editortest::xdotool ({ "keyup", "F4", "keyup", "alt", "keyup", "Alt_L" });
        return done();
    }

    // Waits for the program to end; its exit code, or -1 when it did not
    // end in time (it is killed then).
    int waitForExit (int timeoutMs = 60000)
    {
        if (! started)
            return -1;
        if (! editortest::pumpUntil ([this] { return ! process.isRunning(); }, timeoutMs))
        {
            ADD_FAILURE() << "the program did not end";
            process.kill();
            return -1;
        }
        return static_cast<int> (process.getExitCode());
    }

    // Everything it has printed so far.
    juce::String output() const { return log.getFile().loadFileAsString(); }

    // The lines of a JUCE assertion that failed in the program (the
    // sanitizer build logs them; the Release build compiles them out).
    juce::StringArray failedAssertions() const
    {
        juce::StringArray lines;
        lines.addLines (output());
        juce::StringArray failed;
        for (const auto& line : lines)
            if (line.contains ("JUCE Assertion failure"))
                failed.add (line);
        return failed;
    }

    bool started = false;

private:
    juce::TemporaryFile log { ".log" };
    juce::TemporaryFile pidFile { ".pid" };
    juce::ChildProcess process;
};
#endif

// The settings file in a home folder, and its content.
inline juce::File settingsFileIn (const juce::File& home)
{
    return home.getChildFile (".config/Sorvane/Sorvane.settings");
}

inline std::unique_ptr<juce::XmlElement> settingsOf (const juce::File& home)
{
    return juce::parseXML (settingsFileIn (home));
}

// A key's value as the file holds it; "<absent>" when it holds none. A
// value that is itself XML (the device setup) is stored as a child element.
inline juce::String valueOf (const juce::XmlElement& settings, const juce::String& key)
{
    for (auto* value : settings.getChildWithTagNameIterator ("VALUE"))
        if (value->getStringAttribute ("name") == key)
        {
            if (auto* xml = value->getFirstChildElement())
                return xml->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader());
            return value->getStringAttribute ("val");
        }
    return "<absent>";
}

// Sets these keys in the settings file (made when there is none), as the
// program would write them; the file's other keys stay.
inline bool writeSettings (const juce::File& home, const juce::StringPairArray& values)
{
    juce::PropertiesFile::Options options;
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    if (! settingsFileIn (home).getParentDirectory().createDirectory())
        return false;
    juce::PropertiesFile file (settingsFileIn (home), options);
    for (const auto& key : values.getAllKeys())
        file.setValue (key, values[key]);
    return file.save();
}
} // namespace standalonetest
