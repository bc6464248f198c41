// The built program on the X server, with a home folder of its own: the
// window manager's close quits it at once when nothing was decomposed, and
// on the way out it writes its settings file in ~/.config/Sorvane with the
// window's place, the device setup and the input mute; the next start
// reads the place back, pulled onto the screen. The system's quit signals
// end it the same way when nothing was decomposed.
#include "processor/processor_test_support.h"
#include "standalone_program.h"

#include <gtest/gtest.h>

#include <signal.h>

#ifdef SORVANE_STANDALONE_BINARY
using namespace standalonetest;

namespace
{
// Starts the program, closes its window as a user would, and waits for it
// to end; its exit code, or -1 when it did not end.
int runAndClose (const juce::File& home)
{
    StandaloneProgram program (home);
    if (! program.started)
        return -1;
    program.closeWindow ([] { return false; }, 30000);
    const int status = program.waitForExit (30000);
    EXPECT_EQ (program.failedAssertions(), juce::StringArray()) << program.output();
    return status;
}
} // namespace

TEST (StandaloneProgram, ClosingWritesTheSettingsFileAndTheNextStartReadsIt)
{
    testsupport::TempFolder temp;
    const auto home = temp.file ("home");
    ASSERT_TRUE (home.createDirectory());

    // First start: no settings file; closing quits (nothing decomposed).
    ASSERT_EQ (runAndClose (home), 0);
    auto settings = settingsOf (home);
    ASSERT_NE (settings, nullptr) << "no settings file in ~/.config/Sorvane";
    EXPECT_TRUE (settings->hasTagName ("PROPERTIES"));
    const auto area = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->userArea;
    const int x = valueOf (*settings, "windowX").getIntValue();
    const int y = valueOf (*settings, "windowY").getIntValue();
    EXPECT_GT (x, area.getX()) << "a first start is centred";
    EXPECT_GT (y, area.getY()) << "a first start is centred";
    EXPECT_NE (valueOf (*settings, "audioSetup"), "<absent>");
    EXPECT_EQ (valueOf (*settings, "shouldMuteInput"), "1");

    // A place partly off the screen: the next start pulls the window in,
    // and that is where it is when it closes.
    juce::StringPairArray edited;
    edited.set ("windowX", juce::String (area.getRight() - 20));
    edited.set ("windowY", juce::String (area.getBottom() - 10));
    ASSERT_TRUE (writeSettings (home, edited));
    ASSERT_EQ (runAndClose (home), 0);
    settings = settingsOf (home);
    ASSERT_NE (settings, nullptr);
    const int pulledX = valueOf (*settings, "windowX").getIntValue();
    const int pulledY = valueOf (*settings, "windowY").getIntValue();
    EXPECT_GE (pulledX, area.getX());
    EXPECT_GE (pulledY, area.getY());
    EXPECT_LE (pulledX, area.getRight() - 128) << "the window must be on the screen";
    EXPECT_LE (pulledY, area.getBottom() - 128) << "the window must be on the screen";
}

// SIGTERM (a logout, `kill`, a service manager) and SIGINT (Ctrl+C) are
// the close button's quit request: with nothing decomposed the program
// ends at once, with status 0 and its settings file written, so a device
// chosen in "Audio settings" is kept.
TEST (StandaloneProgram, TheSystemsQuitSignalsEndItWithItsSettingsWritten)
{
    for (const int number : { SIGTERM, SIGINT })
    {
        SCOPED_TRACE (number == SIGTERM ? "SIGTERM" : "SIGINT");
        testsupport::TempFolder temp;
        const auto home = temp.file ("home");
        ASSERT_TRUE (home.createDirectory());

        StandaloneProgram program (home);
        ASSERT_TRUE (program.started);
        ASSERT_TRUE (waitForWindow ("Sorvane", 60000).isNotEmpty()) << "the program's window did not show";
        ASSERT_TRUE (program.signal (number));
        EXPECT_EQ (program.waitForExit (30000), 0) << program.output();
        EXPECT_EQ (program.failedAssertions(), juce::StringArray()) << program.output();

        const auto settings = settingsOf (home);
        ASSERT_NE (settings, nullptr) << "the program ended before it wrote its settings";
        EXPECT_NE (valueOf (*settings, "windowX"), "<absent>");
        EXPECT_NE (valueOf (*settings, "audioSetup"), "<absent>");
        EXPECT_EQ (valueOf (*settings, "shouldMuteInput"), "1");
    }
}
#endif
