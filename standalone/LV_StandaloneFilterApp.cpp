#include "LV_StandaloneFilterApp.h"

#include <cstdio>
#include <cstdlib>

LV_StandaloneFilterApp::LV_StandaloneFilterApp()
{
    // The processor reads the process-wide wrapper type when it chooses its
    // buses.
    juce::PluginHostType::jucePlugInClientCurrentWrapperType = juce::AudioProcessor::wrapperType_Standalone;

    appProperties.setStorageParameters (settingsOptions());
}

juce::PropertiesFile::Options LV_StandaloneFilterApp::settingsOptions()
{
    juce::PropertiesFile::Options options;
    options.applicationName = "Sorvane";
    options.filenameSuffix = ".settings";
    options.folderName = ".config/Sorvane";
    options.osxLibrarySubFolder = "Application Support/Obrenta/Sorvane";
    options.commonToAllUsers = false;
    options.ignoreCaseOfKeyNames = false;
    options.doNotSave = false;
    options.millisecondsBeforeSaving = 3000;
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    options.processLock = nullptr;
    return options;
}

const juce::String LV_StandaloneFilterApp::getApplicationName() { return "Sorvane"; }

const juce::String LV_StandaloneFilterApp::getApplicationVersion() { return SORVANE_VERSION; }

bool LV_StandaloneFilterApp::moreThanOneInstanceAllowed() { return true; }

bool LV_StandaloneFilterApp::hasGraphicalSession()
{
    // JUCE would try ":0" when DISPLAY is unset, and might open its window
    // on a server that belongs to nobody's session.
    const char* display = std::getenv ("DISPLAY");
    if (display == nullptr || *display == '\0')
        return false;

    return ! juce::Desktop::getInstance().getDisplays().displays.isEmpty();
}

void LV_StandaloneFilterApp::initialise (const juce::String&)
{
    // Without an X server JUCE cannot place a window (it would crash asking
    // for the screen): say so and end with an error status.
    if (! hasGraphicalSession())
    {
        std::fprintf (stderr, "Sorvane needs a graphical session: no X display could be opened (is DISPLAY set?).\n");
        setApplicationReturnValue (1);
        quit();
        return;
    }

    mainWindow.reset (createWindow());
    mainWindow->setVisible (true);

    // A logout, `kill` or Ctrl+C asks as the close button does: the export
    // question when a result exists, and the settings written on the way out.
    quitSignals = std::make_unique<QuitSignals> ([this] { systemRequestedQuit(); });
}

LV_StandaloneFilterWindow* LV_StandaloneFilterApp::createWindow()
{
    // Taken before the editor installs its look-and-feel as the default.
    const auto background = juce::LookAndFeel::getDefaultLookAndFeel().findColour (
        juce::ResizableWindow::backgroundColourId);

    return new LV_StandaloneFilterWindow (getApplicationName(), background, appProperties.getUserSettings(), {}, {});
}

void LV_StandaloneFilterApp::shutdown()
{
    mainWindow = nullptr;
    appProperties.saveIfNeeded();
    // Kept until the settings are written: a signal meanwhile finds its
    // byte unread, instead of ending the program before the file is saved.
    quitSignals = nullptr;
}

void LV_StandaloneFilterApp::anotherInstanceStarted (const juce::String&) {}

void LV_StandaloneFilterApp::systemRequestedQuit()
{
    if (mainWindow != nullptr)
        if (auto* holder = mainWindow->getPluginHolder())
            holder->requestQuit();
}

void LV_StandaloneFilterApp::memoryWarningReceived() {}

bool LV_StandaloneFilterApp::backButtonPressed() { return false; }
