#include "DocumentOpener.h"

#include <cerrno>
#include <csignal>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace DocumentOpener
{
juce::File desktopOpener()
{
    return juce::File ("/usr/bin/xdg-open");
}

bool launch (const juce::File& program, const juce::String& argument)
{
    if (! program.existsAsFile())
        return false;

    // The shell only starts the program in the background and ends: it
    // reads the program and its argument as "$0" and "$1", never as text to
    // run, so nothing in the address is interpreted.
    const juce::String path = program.getFullPathName();
    const char* const argv[] = { "/bin/sh", "-c", "\"$0\" \"$1\" </dev/null >/dev/null 2>&1 &",
                                 path.toRawUTF8(), argument.toRawUTF8(), nullptr };

    posix_spawnattr_t attributes;
    if (posix_spawnattr_init (&attributes) != 0)
        return false;

    // A session of its own, every signal at its default and none blocked:
    // what this program ignores, catches or blocks is not the opener's.
    sigset_t none, defaults;
    sigemptyset (&none);
    sigemptyset (&defaults);
    for (const int number : { SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGCHLD, SIGQUIT })
        sigaddset (&defaults, number);
    posix_spawnattr_setsigmask (&attributes, &none);
    posix_spawnattr_setsigdefault (&attributes, &defaults);
    posix_spawnattr_setflags (&attributes, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    pid_t shell = 0;
    const int failed = posix_spawn (&shell, "/bin/sh", nullptr, &attributes, const_cast<char* const*> (argv), environ);
    posix_spawnattr_destroy (&attributes);
    if (failed != 0)
        return false;

    // The shell ends as soon as the program runs; waiting for it leaves no
    // zombie. (Where the host has SIGCHLD ignored, the system reaps it and
    // the wait finds nothing.)
    int status = 0;
    while (waitpid (shell, &status, 0) < 0 && errno == EINTR)
    {
    }
    return true;
}
} // namespace DocumentOpener
