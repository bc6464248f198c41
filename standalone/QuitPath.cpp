// The holder's quit path: before the program quits while the main sound has
// component output, the user is asked whether to export it first ("Cancel",
// "Export", "Don't export"). The question is the system's non-modal alert;
// the holder's 50 ms timer polls its answer.
#include "LV_StandalonePluginHolder.h"

#include "AlertComponent.h"
#include "LV_AlertWindow.h"
#include "LastExportFolder.h"
#include "SorvaneAudioProcessor.h"
#include "nmf_engine.h"

bool LV_StandalonePluginHolder::hasComponentOutput() const
{
    const auto* sorvane = dynamic_cast<const SorvaneAudioProcessor*> (processor.get());
    return sorvane != nullptr && sorvane->engine != nullptr && sorvane->engine->mainLayer != nullptr
           && sorvane->engine->mainLayer->isFactorized.load() != 0;
}

void LV_StandalonePluginHolder::requestQuit()
{
    if (! hasComponentOutput())
    {
        quitApplication();
        return;
    }

    if (auto* open = castToAlertWindow (exportAlertWindow))
    {
        // Asked again while the question is open: the same question comes
        // to the front.
        open->toFront (true);
    }
    else
    {
        exportAlert = std::make_unique<AlertComponent> ("Export sound before closing?", 2);
        exportAlertWindow = LV_AlertWindow::showCentred ("Save", *exportAlert, 360, 130);
        startTimer (50);
    }

    exportAlertShown = true;
}

void LV_StandalonePluginHolder::timerCallback()
{
    if (exportAlertShown && exportAlert != nullptr)
    {
        switch (pollAlertAnswer (exportAlertWindow, *exportAlert))
        {
            case AlertAnswer::dismissed: // "Cancel": the program stays
                exportAlertShown = false;
                break;
            case AlertAnswer::confirmed: // "Export"
                exportAlertShown = false;
                showBounceChooser();
                break;
            case AlertAnswer::declined: // "Don't export"
                exportAlertShown = false;
                quitApplication();
                break;
            case AlertAnswer::waiting:
                break;
        }
    }

    if (quitAfterExport)
    {
        quitAfterExport = false;
        quitApplication();
    }
}

juce::File LV_StandalonePluginHolder::defaultBounceFile() const
{
    const auto* sorvane = dynamic_cast<const SorvaneAudioProcessor*> (processor.get());
    const juce::String soundPath = sorvane != nullptr ? sorvane->mainSoundPath : juce::String();
    return lastExportFolder (*processor)
        .getChildFile (SorvaneAudioProcessor::exportFileName (soundPath, juce::Time::getCurrentTime()));
}

void LV_StandalonePluginHolder::showBounceChooser()
{
    bounceChooser = std::make_unique<juce::FileChooser> ("Bounce to wave file", defaultBounceFile(), "*", true);

    // The chooser belongs to this holder and takes its callback with it when
    // it goes, so the callback never finds the holder gone.
    bounceChooser->launchAsync (juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles
                                    | juce::FileBrowserComponent::warnAboutOverwriting,
                                [this] (const juce::FileChooser& chooser) { bounceChooserCallback (chooser.getResult()); });
}

void LV_StandalonePluginHolder::bounceChooserCallback (const juce::File& chosen)
{
    if (chosen.getFullPathName().isNotEmpty() && ! chosen.isDirectory())
    {
        auto* sorvane = dynamic_cast<SorvaneAudioProcessor*> (processor.get());

        // A write that fails (a folder without write access, a full disk)
        // must not quit and lose the remix: the user is told, and the
        // program stays, so that another place can be chosen.
        if (sorvane == nullptr || ! sorvane->bounceToWavFile (chosen))
        {
            if (auto* open = castToAlertWindow (errorAlertWindow))
                delete open;
            errorAlert = std::make_unique<AlertComponent> ("Could not write the wave file.", 0);
            errorAlertWindow = LV_AlertWindow::showCentred ("Error", *errorAlert, 360, 130);
            return;
        }
    }

    // Written, cancelled, or a folder chosen: quit at the next tick.
    quitAfterExport = true;
}
