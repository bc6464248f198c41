// Real pointer and keyboard input for the window tests: xdotool sends X
// events to the private X server, so JUCE receives them exactly as it would
// from a person (juce::Button, for one, reads the real mouse and ignores
// synthetic events). Each call waits, pumping the message loop, until
// xdotool has finished; then pumpUntil waits for what the events cause.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace editortest
{
// Pumps the message loop until the condition holds or the deadline passes;
// returns the condition's last value.
inline bool pumpUntil (const std::function<bool()>& condition, int timeoutMs = 10000)
{
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    while (! condition())
    {
        if (juce::Time::getMillisecondCounter() > deadline)
            return condition();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
    }
    return true;
}

// Runs xdotool with the arguments and pumps the message loop while it runs;
// true when it ran to the end with exit code 0.
inline bool xdotool (const juce::StringArray& arguments, int timeoutMs = 10000)
{
    juce::StringArray command ("xdotool");
    command.addArray (arguments);
    juce::ChildProcess process;
    if (! process.start (command, 0))
        return false;
    if (! pumpUntil ([&process] { return ! process.isRunning(); }, timeoutMs))
    {
        process.kill();
        return false;
    }
    return process.getExitCode() == 0;
}

inline juce::StringArray moveTo (juce::Point<int> screen)
{
    return { "mousemove", juce::String (screen.x), juce::String (screen.y) };
}

// A left click at a point on the screen.
inline bool clickAt (juce::Point<int> screen)
{
    auto args = moveTo (screen);
    args.addArray (juce::StringArray { "click", "1" });
    return xdotool (args);
}

// A left press at a point, a move by (dx, dy) with the button held, and the
// release there.
inline bool dragFrom (juce::Point<int> screen, int dx, int dy)
{
    auto args = moveTo (screen);
    args.add ("mousedown");
    args.add ("1");
    args.addArray (juce::StringArray { "mousemove", juce::String (screen.x + dx), juce::String (screen.y + dy) });
    args.add ("mouseup");
    args.add ("1");
    return xdotool (args);
}

// Types text into the window that has the keyboard focus, then Return.
inline bool typeAndReturn (const juce::String& text)
{
    return xdotool ({ "type", "--delay", "20", text }) && xdotool ({ "key", "Return" });
}
} // namespace editortest
