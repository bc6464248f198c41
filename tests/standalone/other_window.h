// Another process's windows on the test's X server, driven as a person
// drives them: xdotool finds a window by its title and clicks and types in
// the window's own coordinates; ImageMagick's import reads the screen back,
// so a test can wait for what the window shows. (real_mouse.h does the same
// for windows of the test's own process, whose components it can ask.)
#pragma once

#include "real_mouse.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace standalonetest
{
// Runs xdotool with the arguments, pumping the message loop while it runs,
// and returns what it printed; empty when it failed or ran out of time.
inline juce::String xdotoolOutput (const juce::StringArray& arguments, int timeoutMs = 30000)
{
    juce::StringArray command ("xdotool");
    command.addArray (arguments);
    juce::ChildProcess process;
    if (! process.start (command, juce::ChildProcess::wantStdOut))
        return {};
    // What it prints here is a line or two, far less than a pipe holds, so
    // it is read once it has ended (JUCE's read blocks until the end).
    if (! editortest::pumpUntil ([&process] { return ! process.isRunning(); }, timeoutMs))
    {
        process.kill();
        return {};
    }
    const auto output = process.readAllProcessOutput();
    return process.getExitCode() == 0 ? output : juce::String();
}

// The id of a visible window whose title is exactly `title` (letters and
// blanks only), or empty when there is none.
inline juce::String visibleWindow (const juce::String& title)
{
    return xdotoolOutput ({ "search", "--onlyvisible", "--name", "^" + title + "$" }, 10000)
        .trim()
        .upToFirstOccurrenceOf ("\n", false, false);
}

// Waits until such a window is shown; its id, or empty when none came.
inline juce::String waitForWindow (const juce::String& title, int timeoutMs)
{
    juce::String id;
    editortest::pumpUntil ([&] { return (id = visibleWindow (title)).isNotEmpty(); }, timeoutMs);
    return id;
}

// Waits until no window of that title is shown.
inline bool waitUntilWindowGone (const juce::String& title, int timeoutMs)
{
    return editortest::pumpUntil ([&] { return visibleWindow (title).isEmpty(); }, timeoutMs);
}

// Where the window is on the screen and how large it is; empty when it is
// gone.
inline juce::Rectangle<int> windowBounds (const juce::String& id)
{
    // "Window 123\n  Position: 377,419 (screen: 0)\n  Geometry: 1167x243\n"
    const auto text = xdotoolOutput ({ "getwindowgeometry", id }, 10000);
    const auto position = text.fromFirstOccurrenceOf ("Position:", false, false).trim();
    const auto size = text.fromFirstOccurrenceOf ("Geometry:", false, false).trim();
    if (position.isEmpty() || size.isEmpty())
        return {};
    return { position.upToFirstOccurrenceOf (",", false, false).getIntValue(),
             position.fromFirstOccurrenceOf (",", false, false).getIntValue(),
             size.upToFirstOccurrenceOf ("x", false, false).getIntValue(),
             size.fromFirstOccurrenceOf ("x", false, false).getIntValue() };
}

// A left click at a point of the window, in the window's own coordinates.
inline bool clickInWindow (const juce::String& id, juce::Point<int> point)
{
    return editortest::xdotool (
        { "mousemove", "--window", id, juce::String (point.x), juce::String (point.y), "click", "1" });
}

// Writes what the whole screen shows into a PNG file and returns it as an
// image (invalid when the capture failed).
inline juce::Image captureScreen (const juce::File& file)
{
    file.deleteFile();
    juce::ChildProcess import;
    if (! import.start (juce::StringArray { "import", "-silent", "-window", "root", file.getFullPathName() }, 0))
        return {};
    if (! editortest::pumpUntil ([&import] { return ! import.isRunning(); }, 30000))
    {
        import.kill();
        return {};
    }
    return juce::ImageFileFormat::loadFrom (file);
}
} // namespace standalonetest
