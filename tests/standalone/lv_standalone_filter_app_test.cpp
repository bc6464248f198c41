// The application object without a window: where its settings file lives,
// and what the built program does when no X server can be reached.
#include "LV_StandaloneFilterApp.h"

#include "processor/processor_test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace
{
// Points HOME at a folder of the test's own while it lives.
class ScopedHome
{
public:
    explicit ScopedHome (const juce::File& home)
    {
        if (const char* old = std::getenv ("HOME"))
            previous = old;
        ::setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
    }

    ~ScopedHome() { ::setenv ("HOME", previous.toRawUTF8(), 1); }

private:
    juce::String previous;
};
} // namespace

TEST (StandaloneApp, SettingsFileIsSorvaneSettingsInConfigSorvaneAsXml)
{
    testsupport::TempFolder temp;
    const auto home = temp.file ("home");
    home.createDirectory();
    ScopedHome scopedHome (home);

    const auto options = LV_StandaloneFilterApp::settingsOptions();
    EXPECT_EQ (options.getDefaultFile(), home.getChildFile (".config/Sorvane/Sorvane.settings"));

    // Saved as XML that names the keys as they are.
    juce::PropertiesFile file (options);
    file.setValue ("windowX", 12);
    file.setValue ("audioSetup", "");
    ASSERT_TRUE (file.save());
    const auto text = home.getChildFile (".config/Sorvane/Sorvane.settings").loadFileAsString();
    EXPECT_TRUE (text.startsWith ("<?xml")) << text;
    EXPECT_TRUE (text.contains ("name=\"windowX\"")) << text;
}

// The program, the plug-in's hosts and the help window name one version.
TEST (StandaloneApp, ReportsTheVersionTheHelpWindowShows)
{
    // An application object exists only in a program that makes one: the
    // program's entry point names the function that makes it.
    const auto wrapperType = juce::PluginHostType::jucePlugInClientCurrentWrapperType;
    const auto createInstance = juce::JUCEApplicationBase::createInstance;
    juce::JUCEApplicationBase::createInstance = [] () -> juce::JUCEApplicationBase* { return nullptr; };
    {
        LV_StandaloneFilterApp app;
        EXPECT_EQ (app.getApplicationVersion(), "2.0.1");
    }
    // The application sets the process-wide wrapper type; other tests here
    // must not inherit it, nor the application's maker.
    juce::JUCEApplicationBase::createInstance = createInstance;
    juce::PluginHostType::jucePlugInClientCurrentWrapperType = wrapperType;
}

#ifdef SORVANE_STANDALONE_BINARY
TEST (StandaloneApp, ProgramWithoutAnXServerSaysSoOnOneLineAndFails)
{
    testsupport::TempFolder temp;
    const auto home = temp.file ("home");
    home.createDirectory();

    // DISPLAY unset, and an X server that cannot exist for certain.
    for (const juce::String display : { "", ":4095" })
    {
        SCOPED_TRACE (display);
        juce::StringArray command { "env", "-u", "DISPLAY", "HOME=" + home.getFullPathName() };
        if (display.isNotEmpty())
            command.add ("DISPLAY=" + display);
        command.add (SORVANE_STANDALONE_BINARY);

        juce::ChildProcess program;
        ASSERT_TRUE (program.start (command, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr));
        const auto output = program.readAllProcessOutput();
        ASSERT_TRUE (program.waitForProcessToFinish (60000)) << "the program did not end";

        EXPECT_NE (program.getExitCode(), 0u);
        juce::StringArray lines;
        lines.addLines (output.trim());
        ASSERT_EQ (lines.size(), 1) << output;
        EXPECT_TRUE (lines[0].contains ("graphical session")) << output;

        // It ended before anything was set up: no settings file.
        EXPECT_FALSE (home.getChildFile (".config/Sorvane/Sorvane.settings").exists());
    }
}
#endif
