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

// Moves the pointer onto the component's centre and waits until JUCE has
// seen it there: a window that was just shown may not yet be mapped where
// JUCE placed it, and a click sent before then lands on whatever is below.
// The pointer first goes one pixel aside, so that it moves even when it
// already stood on the spot. Returns the centre on the screen.
inline bool pointAt (juce::Component& target, juce::Point<int>& centre)
{
    centre = target.getScreenBounds().getCentre();
    auto args = moveTo (centre + juce::Point<int> (1, 1));
    args.addArray (moveTo (centre));
    return xdotool (args) && pumpUntil ([&target] { return target.isMouseOver (true); });
}

// A left click on the component's centre.
inline bool click (juce::Component& target)
{
    juce::Point<int> centre;
    return pointAt (target, centre) && xdotool ({ "click", "1" });
}

// A left press on the component's centre, a move by (dx, dy) with the
// button held, and the release there. `press` is where the press happened.
inline bool drag (juce::Component& target, int dx, int dy, juce::Point<int>& press)
{
    if (! pointAt (target, press))
        return false;
    juce::StringArray args { "mousedown", "1" };
    args.addArray (moveTo (press + juce::Point<int> (dx, dy)));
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
