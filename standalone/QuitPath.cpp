// The holder's quit path: before the program quits while the main sound has
// component output, the user is asked whether to export it first ("Cancel",
// "Export", "Don't export"). The question is the system's non-modal alert;
// the holder's 50 ms timer polls its answer.
//
// A quit never loses what could still be exported, and never offers an
// export that would be refused. While a load or factorization runs, the
// result it replaces has been withdrawn (the loader hands it back if the
// load gives up) and an export is refused, so a quit request first stops
// the run and asks once the worker is idle: a run stopped in its load
// brings the previous result back, which the question then offers; a run
// stopped in its decomposition leaves no result, and the program quits.
// Cancelling the save dialog, like "Cancel" in the question, keeps the
// program; a chosen file that cannot be written is reported and keeps it.
#include "LV_StandalonePluginHolder.h"

#include "AlertComponent.h"
#include "LV_AlertWindow.h"
#include "LastExportFolder.h"
#include "SorvaneAudioProcessor.h"
#include "nmf_engine.h"

#include <utility>

namespace
{
SorvaneAudioProcessor* sorvaneOf (juce::AudioProcessor* processor)
{
    return dynamic_cast<SorvaneAudioProcessor*> (processor);
}
} // namespace

bool LV_StandalonePluginHolder::workerBusy() const
{
    const auto* sorvane = dynamic_cast<const SorvaneAudioProcessor*> (processor.get());
    return sorvane != nullptr && sorvane->workerBusy();
}

void LV_StandalonePluginHolder::stopWorkerThen (std::function<void()> step)
{
    if (auto* sorvane = sorvaneOf (processor.get()))
        sorvane->stopWorker();
    afterWorker = std::move (step);
    startTimer (50);
}

bool LV_StandalonePluginHolder::hasComponentOutput() const
{
    const auto* sorvane = dynamic_cast<const SorvaneAudioProcessor*> (processor.get());
    return sorvane != nullptr && sorvane->engine != nullptr && sorvane->engine->mainLayer != nullptr
           && sorvane->engine->mainLayer->isFactorized.load() != 0;
}

void LV_StandalonePluginHolder::requestQuit()
{
    if (workerBusy())
    {
        stopWorkerThen ([this] { requestQuit(); });
        return;
    }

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
    if (afterWorker != nullptr && ! workerBusy())
        std::exchange (afterWorker, nullptr)();

    if (exportAlertShown && exportAlert != nullptr)
    {
        switch (pollAlertAnswer (exportAlertWindow, *exportAlert))
        {
            case AlertAnswer::dismissed: // "Cancel": the program stays
                exportAlertShown = false;
                break;
            case AlertAnswer::confirmed: // "Export"
                exportAlertShown = false;
                // A factorization started while the question was open
                // would refuse the export: the quit starts over.
                if (workerBusy())
                    requestQuit();
                else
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
    // Cancelling the dialog cancels the quit: the window and the result stay.
    if (chosen.getFullPathName().isEmpty())
        return;

    // A factorization started while the dialog was open would refuse the
    // write: it is stopped first, and the file is written if a result is
    // there once it has (else there is nothing left to lose).
    if (workerBusy())
    {
        stopWorkerThen ([this, chosen] {
            if (hasComponentOutput())
                exportAndQuit (chosen);
            else
                quitApplication();
        });
        return;
    }

    exportAndQuit (chosen);
}

void LV_StandalonePluginHolder::exportAndQuit (const juce::File& target)
{
    // A write that fails (a folder without write access, a full disk, a
    // folder chosen instead of a file) must not quit and lose the remix:
    // the user is told, and the program stays, so that another place can
    // be chosen.
    auto* sorvane = sorvaneOf (processor.get());
    if (target.isDirectory() || sorvane == nullptr || ! sorvane->bounceToWavFile (target))
    {
        if (auto* open = castToAlertWindow (errorAlertWindow))
            delete open;
        errorAlert = std::make_unique<AlertComponent> ("Could not write the wave file.", 0);
        errorAlertWindow = LV_AlertWindow::showCentred ("Error", *errorAlert, 360, 130);
        return;
    }

    // Written: quit at the next tick.
    quitAfterExport = true;
}
