#include "processor/Zorna.h"
#include "editor/ZornaEditor.h"
#include "engine/log/ActivityLog.h"
#include "editing/ActionBase.h"
#include "engine/log/CrashHandler.h"
#include "platform/Platform.h"
#include "platform/ProcessLocks.h"
#include "files/SampleAudioFormats.h"

namespace
{
    /** The progress window of runInBackground: runs the work on its own thread. */
    class RunInBackground final : public juce::ThreadWithProgressWindow
    {
    public:
        // A cancelled work is waited for (-1): the framework would kill its thread
        // after any shorter time, with its locks held.
        RunInBackground (const juce::String& title, juce::Component* centreOn, Zorna::BackgroundWork w, bool canCancel)
            : juce::ThreadWithProgressWindow (title, true, canCancel, canCancel ? -1 : 0, {}, centreOn),
              work (std::move (w))
        {
        }

        void run() override
        {
            result = work (this);
        }

        juce::Result result { juce::Result::ok() };

    private:
        Zorna::BackgroundWork work;
    };
}

//==============================================================================
juce::AudioProcessor::BusesProperties Zorna::makeBusesProperties()
{
    const auto stereo = juce::AudioChannelSet::stereo();
    return BusesProperties()
        .withOutput ("Main", stereo, true)
        .withOutput ("Out A", stereo, true)
        .withOutput ("Out B", stereo, true)
        .withOutput ("Out C", stereo, true)
        .withOutput ("Out D", stereo, true);
}

Zorna::Zorna()
    : juce::AudioProcessor (makeBusesProperties())
{
    // Member 1..42 are in place; the voice lists and held notes have their fixed
    // room (FreeStackFiller) and never grow or shrink on the audio thread.

    for (int i = 0; i < numVoices; ++i)
        voices[(size_t) i].setIndex (i);

    sharedUIResources = std::make_unique<SharedUIResources::User>();   // 2

    writeLogHeader();                                                  // 3
    logLine ("Plugin: Running under " + platform::getHostName() + "...");  // 4

    logLine ("Plugin: Registering sample formats for import...");          // 5
    formatManager.clearFormats();                                      // 6
    sampleformats::registerSampleFormats (formatManager);

    logLine ("Plugin: Creating LUA scripting engine...");                  // 7
    scriptEngine.initialise();                                         // 8
    scriptEngine.registerProgramFormats();

    logLine ("Plugin: Loading settings...");                               // 9
    loadSettings();

    allSoundOff();                                                     // 10
    // 11: the five stereo output buses come from makeBusesProperties().

    updateMasterGains();                                               // 12

    undoManager.setMaxNumberOfStoredUnits (50000, 1);                  // 13
    undoManager.clearUndoHistory();
    undoManager.addChangeListener (this);

    views.callAsync (&Listener::settingsChanged);                      // 14
    lookAndFeel = std::make_unique<ZornaLookAndFeel> (*this);
    lookAndFeel->selectTheme (settings.getGuiTheme());

    if (juce::MessageManager::existsAndIsCurrentThread())
        noteMessageThread();

    startTimer (40);                                                   // 15
    logLine ("Plugin: Initialization complete...");                        // 16
}

Zorna::~Zorna()
{
    // A running self-check may still use the script engine: its script is stopped,
    // since nothing else would end a script that never returns.
    scriptEngine.stopScriptsForGood();
    waitForUnitTesting();
    selfCheckThread.reset();

    {
        // The count keeps the flag set for the rest of the instance's life.
        beginSuspension();
    }
    stopTimer();

    formatManager.clearFormats();
    undoManager.clearUndoHistory();
    undoManager.removeChangeListener (this);

    logLine ("Plugin: Saving settings...");
    saveSettings();

    lookAndFeel.reset();
    logLine ("Plugin: Exiting...");

    sharedUIResources.reset();
    flushActivityLog();
}

//==============================================================================
bool Zorna::isBusesLayoutSupported (const BusesLayout& layout) const
{
    for (auto& set : layout.inputBuses)
        if (! set.isDisabled())
            return false;

    if (layout.outputBuses.isEmpty() || layout.outputBuses.getReference (0).size() != 2)
        return false;

    for (int i = 1; i < layout.outputBuses.size(); ++i)
    {
        const auto& set = layout.outputBuses.getReference (i);

        if (i >= getBusCount (false))
        {
            if (! set.isDisabled())
                return false;
        }
        else if (! set.isDisabled() && set.size() != 2)
        {
            return false;
        }
    }

    return true;
}

// prepareToPlay, releaseResources, processBlock and reset belong to the render
// entry (ZornaRender.cpp).

juce::AudioProcessorEditor* Zorna::createEditor()
{
    logLine ("Plugin: Creating editor...");
    getSharedUIResources();   // the fonts are loaded with the first window, before it draws
    return new ZornaEditor (*this);
}

bool Zorna::hasEditor() const
{
    return true;
}

//==============================================================================
Program* Zorna::getProgramRecord (int index) noexcept
{
    if (index < 0 || index >= numPrograms)
        return nullptr;

    return &programs[(size_t) index];
}

void Zorna::setCurrentZone (int zone)
{
    if (zone != currentZone.load())
    {
        currentZone.store (zone);
        refreshViews();
    }
}

void Zorna::refreshEditorLookAndFeel()
{
    if (auto* editor = getActiveEditor())
        editor->sendLookAndFeelChange();
}

void Zorna::reloadScripts()
{
    // A fresh state: running the format scripts again in the old one would
    // register every format twice.
    scriptEngine.reset();
    scriptEngine.initialise();
    scriptEngine.registerProgramFormats();
}

juce::File Zorna::getDataDirectory()
{
    if (dataDirectory.isEmpty())
    {
        dataDirectory = getZornaDataFolder().getFullPathName();
        logLine ("Plugin: Using " + dataDirectory + " as data directory...");
    }

    return juce::File (dataDirectory);
}

bool Zorna::showOkCancelAlert (const juce::String& title, const juce::String& message)
{
    juce::AlertWindow alert (title, message, juce::MessageBoxIconType::QuestionIcon);

    if (lookAndFeel != nullptr)
        alert.setLookAndFeel (lookAndFeel.get());

    alert.addButton ("OK", 1, juce::KeyPress (juce::KeyPress::returnKey));
    alert.addButton ("Cancel", 2, juce::KeyPress (juce::KeyPress::escapeKey));
    alert.setAlwaysOnTop (true);
    alert.toFront (true);
    return alert.runModalLoop() == 1;
}

void Zorna::showOkAlert (const juce::String& title, const juce::String& message)
{
    juce::AlertWindow alert (title, message, juce::MessageBoxIconType::WarningIcon);

    if (lookAndFeel != nullptr)
        alert.setLookAndFeel (lookAndFeel.get());

    alert.addButton ("OK", 1, juce::KeyPress (juce::KeyPress::returnKey));
    alert.setAlwaysOnTop (true);
    alert.toFront (true);
    alert.runModalLoop();
}

// updateMasterGains and allSoundOff belong to the voice manager (ZornaVoiceManager.cpp).

//==============================================================================
void Zorna::refreshViews()
{
    views.call (&Listener::programOrZoneChanged, currentProgram.load(), currentZone.load(), false);
}

void Zorna::timerCallback()
{
    noteMessageThread();

    if (zoneSelectedByNote.exchange (false))
        views.callAsync (&Listener::programOrZoneChanged, currentProgram.load(), currentZone.load(), true);
}

void Zorna::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    if (source == &undoManager)
    {
        refreshCommandStatus();
    }
    else if (settings.getFile() != nullptr && source == settings.getFile())
    {
        views.call (&Listener::settingsChanged);
        refreshCommandStatus();
    }
    else
    {
        logLine ("Plugin: Unknown source of change...");
    }
}

//==============================================================================
void Zorna::undoLastAction()
{
    if (! undoManager.canUndo())
        return;

    logLine ("Plugin: Undo last action...");
    undoManager.undo();
    clearPendingUndoHistory();
}

void Zorna::redoLastAction()
{
    if (! undoManager.canRedo())
        return;

    logLine ("Plugin: Redo last action...");
    undoManager.redo();
    clearPendingUndoHistory();
}

std::unique_ptr<ActionBase> Zorna::createRepeatOfLastAction()
{
    // Only the last action of a transaction that is still open can be repeated.
    if (! settings.isUndoEnabled() || ! undoManager.canUndo())
        return {};

    juce::Array<const juce::UndoableAction*> actions;
    undoManager.getActionsInCurrentTransaction (actions);

    if (actions.isEmpty())
        return {};

    if (auto* last = dynamic_cast<const ActionBase*> (actions.getLast()))
        return const_cast<ActionBase*> (last)->createRepeatAction();

    return {};
}

bool Zorna::canRepeatLastAction()
{
    return createRepeatOfLastAction() != nullptr;
}

void Zorna::repeatLastAction()
{
    auto repeat = createRepeatOfLastAction();

    if (repeat == nullptr)
        return;

    logLine ("Plugin: Repeat last action...");
    undoManager.beginNewTransaction (getUndoDescription());
    undoManager.perform (repeat.release());
}

void Zorna::refreshCommandStatus()
{
    if (commandManager != nullptr)
        commandManager->commandStatusChanged();
}

juce::ApplicationCommandManager& Zorna::getCommandManager()
{
    if (commandManager == nullptr)
        commandManager = std::make_unique<juce::ApplicationCommandManager>();

    return *commandManager;
}

//==============================================================================
bool Zorna::runsBackgroundWorkInWindow() const
{
    auto* mm = juce::MessageManager::getInstanceWithoutCreating();
    return getActiveEditor() != nullptr && mm != nullptr && mm->isThisTheMessageThread();
}

juce::Result Zorna::runInBackground (const juce::String& title, BackgroundWork work, BackgroundCancel cancel)
{
    if (! runsBackgroundWorkInWindow())
        return work (nullptr);

    auto observed = [this, w = std::move (work)] (juce::ThreadWithProgressWindow* progress)
    {
        if (backgroundWorkObserver)
            backgroundWorkObserver();

        return w (progress);
    };

    RunInBackground window (title, getActiveEditor(), std::move (observed), cancel == BackgroundCancel::offered);

    if (auto* alert = window.getAlertWindow())
        alert->setLookAndFeel (lookAndFeel.get());

    window.runThread();

    if (juce::Component::SafePointer<juce::AudioProcessorEditor> stillOpen { getActiveEditor() })
        stillOpen->toFront (true);

    return window.result.wasOk() ? juce::Result::ok() : juce::Result::fail (window.result.getErrorMessage());
}

//==============================================================================
void Zorna::beginSuspension()
{
    const juce::ScopedLock sl (suspensionLock);

    if (suspensionDepth++ == 0)
        suspendProcessing (true);
}

void Zorna::endSuspension()
{
    const juce::ScopedLock sl (suspensionLock);

    if (suspensionDepth > 0 && --suspensionDepth == 0)
        suspendProcessing (false);
}

int Zorna::getSuspensionDepth() const noexcept
{
    const juce::ScopedLock sl (suspensionLock);
    return suspensionDepth;
}

// setInternalSampleRate belongs to the voice manager (ZornaVoiceManager.cpp).

//==============================================================================
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    installCrashHandler();
    return new Zorna();
}
