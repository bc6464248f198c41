#include "QuitSignals.h"

#include <atomic>
#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

namespace
{
// The pipe's writing end for the handler; -1 while nobody listens. A
// lock-free atomic is safe to read in a signal handler.
std::atomic<int> requestPipe { -1 };
static_assert (std::atomic<int>::is_always_lock_free, "the signal handler reads it");

extern "C" void forwardQuitSignal (int)
{
    const int savedErrno = errno;
    const int fd = requestPipe.load (std::memory_order_relaxed);
    if (fd >= 0)
    {
        // Non-blocking: with the pipe full, a request is already waiting.
        const char byte = 1;
        [[maybe_unused]] const auto written = ::write (fd, &byte, 1);
    }
    errno = savedErrno;
}
} // namespace

QuitSignals::QuitSignals (std::function<void()> onRequest) : onQuitRequest (std::move (onRequest))
{
    int fds[2] = { -1, -1 };
    if (::pipe2 (fds, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    readEnd = fds[0];
    writeEnd = fds[1];
    requestPipe.store (writeEnd);

    juce::LinuxEventLoop::registerFdCallback (readEnd, [this] (int fd) { takeRequests (fd); });

    struct sigaction action {};
    action.sa_handler = forwardQuitSignal;
    sigemptyset (&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction (SIGTERM, &action, &previousTerm);
    ::sigaction (SIGINT, &action, &previousInt);
    listening = true;
}

QuitSignals::~QuitSignals()
{
    // Without a pipe nothing was set up.
    if (! listening)
        return;

    ::sigaction (SIGTERM, &previousTerm, nullptr);
    ::sigaction (SIGINT, &previousInt, nullptr);
    requestPipe.store (-1);
    juce::LinuxEventLoop::unregisterFdCallback (readEnd);
    ::close (readEnd);
    ::close (writeEnd);
}

void QuitSignals::takeRequests (int fd)
{
    // Several signals before this turn of the loop are one request.
    char bytes[64];
    bool requested = false;
    while (::read (fd, bytes, sizeof (bytes)) > 0)
        requested = true;

    if (requested && onQuitRequest != nullptr)
        onQuitRequest();
}
