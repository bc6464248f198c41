// The standalone program's application object: configures the settings file,
// opens the main window, and at shutdown deletes it and saves the settings.
// No plug-in state is kept: every start begins with an empty processor.
#pragma once

#include "LV_StandaloneFilterWindow.h"
#include "QuitSignals.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class LV_StandaloneFilterApp : public juce::JUCEApplication
{
public:
    LV_StandaloneFilterApp();

    const juce::String getApplicationName() override;
    const juce::String getApplicationVersion() override;
    bool moreThanOneInstanceAllowed() override;
    void initialise (const juce::String& commandLine) override;
    void shutdown() override;
    void anotherInstanceStarted (const juce::String& commandLine) override;
    void systemRequestedQuit() override;
    void memoryWarningReceived() override;
    bool backButtonPressed() override;

    // Builds the main window; the caller owns it.
    virtual LV_StandaloneFilterWindow* createWindow();

    // The options of the settings file: Sorvane.settings, XML, in
    // ~/.config/Sorvane (JUCE puts a Linux settings file under "~/" plus
    // the folder name).
    static juce::PropertiesFile::Options settingsOptions();

    // Whether a desktop session can show windows: DISPLAY names an X server
    // and it answered.
    static bool hasGraphicalSession();

    juce::ApplicationProperties appProperties;
    std::unique_ptr<LV_StandaloneFilterWindow> mainWindow;
    // SIGTERM and SIGINT as quit requests while the main window exists.
    std::unique_ptr<QuitSignals> quitSignals;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LV_StandaloneFilterApp)
};
