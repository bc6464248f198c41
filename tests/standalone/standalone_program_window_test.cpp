// The built program on the X server, with a home folder of its own: the
// window manager's close quits it at once when nothing was decomposed, and
// on the way out it writes its settings file in ~/.config/Sorvane with the
// window's place, the device setup and the input mute; the next start
// reads the place back, pulled onto the screen.
#include "processor/processor_test_support.h"
#include "real_mouse.h"

#include <gtest/gtest.h>

#ifdef SORVANE_STANDALONE_BINARY
namespace
{
// Starts the program with HOME pointing at home, closes its window as a
// user would (Alt+F4 asks the window manager to close it), and waits for it
// to end; its exit code, or -1 when it did not end.
int runAndClose (const juce::File& home)
{
    juce::ChildProcess program;
    if (! program.start (juce::StringArray { "env", "HOME=" + home.getFullPathName(), SORVANE_STANDALONE_BINARY }, 0))
        return -1;

    // A window just mapped may not be managed yet, and cannot be activated
    // then: try again while the program runs. (xdotool may report a failure
    // even when its key closed the window: the window goes under it.)
    const auto deadline = juce::Time::getMillisecondCounter() + 30000;
    while (program.isRunning() && juce::Time::getMillisecondCounter() < deadline)
    {
        editortest::xdotool ({ "search", "--sync", "--onlyvisible", "--name", "^Sorvane$", "windowactivate", "--sync",
                               "key", "alt+F4" },
                             10000);
        editortest::pumpUntil ([&program] { return ! program.isRunning(); }, 2000);
    }

    // The window can go while xdotool is still between pressing and
    // releasing the keys; a key left down would reach every later test
    // (Alt held turns a click into a window move, F4 repeats).
    editortest::xdotool ({ "keyup", "F4", "keyup", "alt", "keyup", "Alt_L" });

    if (! program.waitForProcessToFinish (30000))
    {
        ADD_FAILURE() << "the program did not end after its window was closed";
        program.kill();
        return -1;
    }
    return static_cast<int> (program.getExitCode());
}

std::unique_ptr<juce::XmlElement> settingsOf (const juce::File& home)
{
    return juce::parseXML (home.getChildFile (".config/Sorvane/Sorvane.settings"));
}

juce::String valueOf (const juce::XmlElement& settings, const juce::String& key)
{
    for (auto* value : settings.getChildWithTagNameIterator ("VALUE"))
        if (value->getStringAttribute ("name") == key)
            return value->getStringAttribute ("val");
    return "<absent>";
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
    const auto file = home.getChildFile (".config/Sorvane/Sorvane.settings");
    juce::PropertiesFile::Options options;
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    {
        juce::PropertiesFile edited (file, options);
        edited.setValue ("windowX", area.getRight() - 20);
        edited.setValue ("windowY", area.getBottom() - 10);
        ASSERT_TRUE (edited.save());
    }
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
#endif
