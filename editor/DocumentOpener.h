// Hands an address to the desktop's document opener (xdg-open), as the help
// window's manual button and maker link do, so that nothing is left behind
// in this process: JUCE's own opener forks a shell that it never waits for,
// and every use left a zombie process until the program (or the host) ended.
//
// The program is started without a shell reading the address, in a session
// of its own (a Ctrl+C in the terminal does not reach the browser), with
// its output going nowhere. posix_spawn starts a short-lived /bin/sh that
// runs the program in the background and ends at once; this process waits
// for that shell only (a few milliseconds), and the program, orphaned,
// belongs to init. No fork of this process happens, so no fork handler of
// a library (OpenBLAS has one) runs, and nothing waits on a thread.
#pragma once

#include <juce_core/juce_core.h>

namespace DocumentOpener
{
// /usr/bin/xdg-open.
juce::File desktopOpener();

// Starts `program argument`, detached as above; false when it could not be
// started (no such program, no process to be had). The outcome of the
// program itself is not checked. Message thread.
bool launch (const juce::File& program, const juce::String& argument);
} // namespace DocumentOpener
