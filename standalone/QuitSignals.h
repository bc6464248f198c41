// The system's quit requests: SIGTERM (a logout, `kill`, a service manager)
// and SIGINT (Ctrl+C in the terminal). Left to their defaults the first ends
// the program at once, before the settings file is written, and JUCE turns
// the second into a quit that skips the export question. Here both become
// the same request as the window's close button.
//
// The handler only writes one byte into a pipe (write is async-signal-safe);
// the message loop watches the pipe's other end and makes the request on
// the message thread. One instance at a time, made and destroyed on the
// message thread; the destructor puts the previous handlers back.
#pragma once

#include <juce_events/juce_events.h>

#include <functional>

#include <signal.h>

class QuitSignals
{
public:
    explicit QuitSignals (std::function<void()> onQuitRequest);
    ~QuitSignals();

    // Whether the handlers are in place (the pipe could be made).
    bool isListening() const noexcept { return listening; }

private:
    void takeRequests (int fd);

    std::function<void()> onQuitRequest;
    int readEnd = -1;
    int writeEnd = -1;
    bool listening = false;
    struct sigaction previousTerm {};
    struct sigaction previousInt {};

    JUCE_DECLARE_NON_COPYABLE (QuitSignals)
};
