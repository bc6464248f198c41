// A private JACK server with the dummy driver (no sound card) for the tests
// that open a real audio device. It gets a name of its own, and this process
// points libjack at it (JACK_DEFAULT_SERVER), so tests never meet a user's
// server or each other's. JUCE never starts a server itself, so the server is
// started here and waited for until it accepts clients; it is stopped (by its
// process id) when the object goes.
#pragma once

#include <juce_core/juce_core.h>

#include <jack/jack.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace standalonetest
{
class JackDummyServer
{
public:
    // The jackd program, or an empty path when jackd2 is not installed.
    static juce::File findJackd()
    {
        for (const auto* dir : { "/usr/bin", "/usr/local/bin", "/bin" })
        {
            const juce::File candidate (juce::String (dir) + "/jackd");
            if (candidate.existsAsFile())
                return candidate;
        }
        return {};
    }

    JackDummyServer (int sampleRate, int bufferSize)
        : name ("sorvane_test_" + juce::String (static_cast<int> (getpid())) + "_" + juce::String (++counter())),
          rate (sampleRate),
          blockSize (bufferSize)
    {
        const auto jackd = findJackd();
        if (jackd == juce::File())
            return;

        ::setenv ("JACK_DEFAULT_SERVER", name.toRawUTF8(), 1);
        // The server prints to its own log; a failure shows in what it left.
        // A long client timeout: on a busy machine a client that answers a
        // cycle late must not be thrown out of the graph.
        log = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile (name + ".log");

        const juce::String command = "exec '" + jackd.getFullPathName() + "' --no-realtime -t 10000 -n " + name
                                     + " -d dummy -r " + juce::String (sampleRate) + " -p "
                                     + juce::String (bufferSize) + " >'" + log.getFullPathName() + "' 2>&1";
        const char* argv[] = { "/bin/sh", "-c", command.toRawUTF8(), nullptr };
        if (posix_spawn (&pid, "/bin/sh", nullptr, nullptr, const_cast<char**> (argv), environ) != 0)
            pid = -1;
    }

    ~JackDummyServer()
    {
        if (pid > 0)
        {
            ::kill (pid, SIGTERM);
            int status = 0;
            ::waitpid (pid, &status, 0);
        }
        log.deleteFile();
        ::unsetenv ("JACK_DEFAULT_SERVER");
    }

    // Waits until a client can connect and the server's two system playback
    // ports are there (the server is up), or the time is up.
    bool waitUntilAcceptingClients (int timeoutMs = 30000) const
    {
        if (pid <= 0)
            return false;
        // Each refused probe would print a few lines of libjack's complaints.
        jack_set_error_function ([] (const char*) {});
        jack_set_info_function ([] (const char*) {});
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds (timeoutMs);
        while (std::chrono::steady_clock::now() < deadline)
        {
            jack_status_t status {};
            if (auto* client = jack_client_open ("sorvane_probe", JackNoStartServer, &status))
            {
                // On a busy machine the server can take clients before its
                // driver has registered the system ports, and a device
                // opened then has nothing to play on: ready means both.
                const char** ports = jack_get_ports (client, "system:playback_", nullptr, JackPortIsInput);
                int count = 0;
                while (ports != nullptr && ports[count] != nullptr)
                    ++count;
                jack_free (ports);
                jack_client_close (client);
                if (count >= 2)
                    return true;
            }
            int exitStatus = 0;
            if (::waitpid (pid, &exitStatus, WNOHANG) == pid)
            {
                pid = -1; // the server gave up
                return false;
            }
            std::this_thread::sleep_for (std::chrono::milliseconds (20));
        }
        return false;
    }

    juce::String serverLog() const { return log.loadFileAsString(); }

    // The device setup, as the settings file's "audioSetup" holds it, that
    // opens this server's system ports at its rate and block size.
    juce::String deviceSetup() const
    {
        return "<DEVICESETUP deviceType=\"JACK\" audioOutputDeviceName=\"system\" audioInputDeviceName=\"system\" "
               "audioDeviceRate=\""
               + juce::String (rate) + ".0\" audioDeviceBufferSize=\"" + juce::String (blockSize) + "\"/>";
    }

    const juce::String name;
    const int rate;
    const int blockSize;

private:
    static int& counter()
    {
        static int n = 0;
        return n;
    }

    mutable pid_t pid = -1;
    juce::File log;
};
} // namespace standalonetest
