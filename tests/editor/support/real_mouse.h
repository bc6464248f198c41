// Real pointer and keyboard input for the window tests: xdotool sends X
// events to the private X server, so JUCE receives them exactly as it would
// from a person (juce::Button, for one, reads the real mouse and ignores
// synthetic events). Each call waits, pumping the message loop, until
// xdotool has finished; then pumpUntil waits for what the events cause.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdio>
#include <functional>

namespace editortest
{
// Pumps the message loop until the condition holds or the deadline passes
// (generous: on a loaded machine X events can take seconds to arrive);
// returns the condition's last value.
inline bool pumpUntil (const std::function<bool()>& condition, int timeoutMs = 30000)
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
inline bool xdotool (const juce::StringArray& arguments, int timeoutMs = 30000)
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

// Moves the pointer onto a point of the component (in its own coordinates)
// and waits until JUCE has seen it there: a window that was just shown may
// not yet be mapped where JUCE placed it, and a click sent before then
// lands on whatever is below. The pointer first goes one pixel aside, so
// that it moves even when it already stood on the spot. `screen` is the
// point on the screen.
inline bool pointAt (juce::Component& target, juce::Point<int> local, juce::Point<int>& screen)
{
    screen = target.localPointToGlobal (local);
    auto args = moveTo (screen + juce::Point<int> (1, 1));
    args.addArray (moveTo (screen));
    // On a heavily loaded machine the window may still be settling when the
    // pointer arrives, and JUCE then never hears of it: move again, a few
    // times, before giving up.
    for (int attempt = 0; attempt < 6; ++attempt)
        if (xdotool (args) && pumpUntil ([&target] { return target.isMouseOver (true); }, 5000))
            return true;
    return false;
}

// The same on the component's centre.
inline bool pointAt (juce::Component& target, juce::Point<int>& centre)
{
    return pointAt (target, target.getLocalBounds().getCentre(), centre);
}

// Counts the presses and releases JUCE delivers anywhere in one window.
// Under a heavily loaded X server a click sent to a window that has only
// just been mapped is now and then dropped before JUCE sees it (the press
// never arrives, so the test would wait for an effect that cannot come);
// the watcher tells a dropped click from one that arrived without the
// expected effect, so only a dropped one is sent again.
class PressWatcher final : private juce::MouseListener
{
public:
    explicit PressWatcher (juce::Component& target)
        : window (target.getTopLevelComponent())
    {
        window->addMouseListener (this, true);
    }

    ~PressWatcher() override
    {
        if (window != nullptr)
            window->removeMouseListener (this);
    }

    // True once a release arrived, or the window went away (a click that
    // closes its window is delivered by definition).
    bool released() const { return ups > 0 || window == nullptr; }
    bool pressed() const { return downs > 0 || window == nullptr; }

private:
    void mouseDown (const juce::MouseEvent&) override { ++downs; }
    void mouseUp (const juce::MouseEvent&) override { ++ups; }

    juce::Component::SafePointer<juce::Component> window;
    int downs = 0, ups = 0;
};

// Sends the xdotool arguments that press on `local` (after the pointer has
// been brought there) until JUCE has received the press and the release,
// resending only what was dropped.
inline bool deliverPress (juce::Component& target, juce::Point<int> local,
                          const std::function<juce::StringArray (juce::Point<int>)>& gesture)
{
    for (int attempt = 0; attempt < 4; ++attempt)
    {
        juce::Component::SafePointer<juce::Component> alive (&target);
        juce::Point<int> screen;
        if (! pointAt (target, local, screen))
            return false;

        PressWatcher watcher (target);
        if (! xdotool (gesture (screen)))
            return false;
        // Long enough that a press merely slowed down by a busy machine
        // arrives before it would be sent a second time.
        if (pumpUntil ([&watcher] { return watcher.released(); }, 15000))
            return true;
        if (watcher.pressed())
        {
            // The press arrived and the release did not: send the release
            // alone rather than a second press.
            std::fprintf (stderr, "real_mouse: release was dropped, sent again\n");
            return xdotool ({ "mouseup", "1" })
                && pumpUntil ([&watcher] { return watcher.released(); }, 10000);
        }
        std::fprintf (stderr, "real_mouse: press was dropped, sent again\n");
        if (alive == nullptr)
            return false;
    }
    return false;
}

// A left click on a point of the component.
inline bool clickAt (juce::Component& target, juce::Point<int> local)
{
    return deliverPress (target, local, [] (juce::Point<int>) {
        return juce::StringArray { "click", "1" };
    });
}

// A left press on a point of the component, a move by (dx, dy) with the
// button held, and the release there.
inline bool dragFrom (juce::Component& target, juce::Point<int> local, int dx, int dy)
{
    return deliverPress (target, local, [dx, dy] (juce::Point<int> press) {
        juce::StringArray args { "mousedown", "1" };
        args.addArray (moveTo (press + juce::Point<int> (dx, dy)));
        args.add ("mouseup");
        args.add ("1");
        return args;
    });
}

// A left click on the component's centre.
inline bool click (juce::Component& target)
{
    return clickAt (target, target.getLocalBounds().getCentre());
}

// A left press on the component's centre, a move by (dx, dy) with the
// button held, and the release there. `press` is where the press happened.
inline bool drag (juce::Component& target, int dx, int dy, juce::Point<int>& press)
{
    press = target.localPointToGlobal (target.getLocalBounds().getCentre());
    return dragFrom (target, target.getLocalBounds().getCentre(), dx, dy);
}

// Whether real X input reaches the program reliably. Under the sanitizers,
// on a fully loaded machine, a window that was just shown now and then
// receives a click late, twice or not at all, however long the test waits;
// the Release build runs every real-input test.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kRealInputIsReliable = false;
#else
constexpr bool kRealInputIsReliable = true;
#endif

// Presses a button: with the real pointer where real input is reliable,
// else through the button's own click path (the same callbacks, the same
// deletion of a window from inside its own click, no X input).
inline bool pressButton (juce::Button& button)
{
    if (kRealInputIsReliable)
        return click (button);
    button.triggerClick();
    return true;
}

// Types text into the window that has the keyboard focus, then Return.
inline bool typeAndReturn (const juce::String& text)
{
    return xdotool ({ "type", "--delay", "20", text }) && xdotool ({ "key", "Return" });
}
} // namespace editortest
