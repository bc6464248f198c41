// JUCE's assertions fail the test that hits them. Release builds compile
// them out; the sanitizer build defines JUCE_LOG_ASSERTIONS, which turns each
// failing jassert into a logged line "JUCE Assertion failure in file:line".
// The logger collects those lines and a test event listener fails the test
// during which one was logged.
#pragma once

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

namespace editortest
{
class AssertionLog : public juce::Logger, public ::testing::EmptyTestEventListener
{
public:
    void logMessage (const juce::String& message) override
    {
        std::fprintf (stderr, "%s\n", message.toRawUTF8());
        if (message.startsWith ("JUCE Assertion failure"))
        {
            const juce::SpinLock::ScopedLockType lock (guard);
            failures.add (message);
        }
    }

    void OnTestEnd (const ::testing::TestInfo&) override
    {
        juce::StringArray seen;
        {
            const juce::SpinLock::ScopedLockType lock (guard);
            seen.swapWith (failures);
        }
        for (const auto& line : seen)
            ADD_FAILURE() << line;
    }

private:
    juce::SpinLock guard;
    juce::StringArray failures;
};

// Installs one log for the whole test program; gtest owns the listener.
inline void installAssertionLog()
{
    auto* log = new AssertionLog();
    juce::Logger::setCurrentLogger (log);
    ::testing::UnitTest::GetInstance()->listeners().Append (log);
}

// Before the listener is deleted by gtest, JUCE must stop using it.
inline void removeAssertionLog() { juce::Logger::setCurrentLogger (nullptr); }
} // namespace editortest
