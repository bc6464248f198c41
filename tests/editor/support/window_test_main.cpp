// Entry of the editor tests that need real windows on a real X server
// (scripts/with-xvfb.sh provides one). JUCE installs its X error handlers and
// window-manager atoms only inside a running JUCEApplication, so the tests
// run from inside one, on its message thread; tests pump the loop with
// MessageManager::runDispatchLoopUntil.
#include "assertion_log.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace
{
class WindowTestRunner : public juce::JUCEApplicationBase
{
public:
    const juce::String getApplicationName() override { return "Sorvane window tests"; }
    const juce::String getApplicationVersion() override { return "1.0.0"; }
    bool moreThanOneInstanceAllowed() override { return true; }
    void anotherInstanceStarted (const juce::String&) override {}
    void suspended() override {}
    void resumed() override {}
    void systemRequestedQuit() override {}
    void unhandledException (const std::exception*, const juce::String&, int) override {}

    void initialise (const juce::String&) override
    {
        editortest::installAssertionLog();
        // The tests run here, before the application's loop, not from a
        // posted message: JUCE 7.0.5's Linux loop keeps the callbacks it is
        // dispatching in one shared list, which a loop pumped from inside a
        // dispatched message overwrites. The outer dispatch then went on
        // with the wrong list, and at times the quit message posted below
        // was never delivered and the program hung after its last test.
        const int result = RUN_ALL_TESTS();
        editortest::removeAssertionLog();
        setApplicationReturnValue (result);
        quit();
    }

    void shutdown() override {}
};
} // namespace

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);

    // Listing the tests (CTest's discovery) needs no display.
    if (::testing::GTEST_FLAG (list_tests))
        return RUN_ALL_TESTS();

    const char* display = std::getenv ("DISPLAY");
    if (display == nullptr || *display == '\0')
    {
        std::fprintf (stderr, "These tests open windows and need an X server: run them through "
                              "scripts/with-xvfb.sh (DISPLAY is not set).\n");
        return 1;
    }

    juce::JUCEApplicationBase::createInstance = [] () -> juce::JUCEApplicationBase* { return new WindowTestRunner(); };
    return juce::JUCEApplicationBase::main (argc, const_cast<const char**> (argv));
}
