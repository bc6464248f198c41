// Entry of the headless editor tests: components are built, driven and
// painted without a window or an X server, on this thread as the message
// thread.
#include "assertion_log.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI juceRuntime;
        editortest::installAssertionLog();
        result = RUN_ALL_TESTS();
        editortest::removeAssertionLog();
    }
    return result;
}
