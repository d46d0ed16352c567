#include "processor/Zorna.h"
#include "editor/ZornaEditor.h"
#include "engine/log/ActivityLog.h"
#include "editing/ActionBase.h"
#include "editing/commands/CommandRunner.h"
#include "engine/log/CrashHandler.h"
#include "platform/Platform.h"
#include "platform/ProcessLocks.h"
#include "files/SampleAudioFormats.h"

// A modal loop inside a plug-in stops the host's interface: every dialog of ours is
// asynchronous, and the build keeps it that way.
static_assert (! JUCE_MODAL_LOOPS_PERMITTED, "the plug-in's code must not run modal loops");

/** The progress window of runInBackground: runs the work on its own thread while
    the host's message loop goes on, and hands the result back through the
    processor on the message thread. */
class Zorna::BackgroundWindow final : public juce::ThreadWithProgressWindow
{
public:
    // Every stop waits for the work (-1): the framework would kill its thread
    // after any shorter time, with its locks held.
    BackgroundWindow (Zorna& p, const juce::String& title, juce::Component* centreOn, BackgroundWork w,
                      std::function<void (juce::Result)> done, bool canCancel)
        : juce::ThreadWithProgressWindow (title, true, canCancel, -1, {}, centreOn),
          onDone (std::move (done)), processor (p), work (std::move (w))
    {
    }

    void run() override
    {
        result = work (this);
    }

    void threadComplete (bool) override
    {
        processor.finishBackgroundWork (*this);
    }

    juce::Result result { juce::Result::ok() };
    std::function<void (juce::Result)> onDone;

private:
    Zorna& processor;
    BackgroundWork work;
};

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
    endBackgroundWork();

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

void Zorna::hostLetsGo() noexcept
{
    if (! hostLetGo.exchange (true))
        samplerHost.stopChecks();
}

//==============================================================================
bool Zorna::isBusesLayoutSupported (const BusesLayout& layout) const
{
    // Every bus is a left and right pair: other two-channel sets (centre and LFE,
    // the surround or side pairs) name speakers the buses do not feed.
    const auto stereo = juce::AudioChannelSet::stereo();

    for (auto& set : layout.inputBuses)
        if (! set.isDisabled())
            return false;

    if (layout.outputBuses.isEmpty() || layout.outputBuses.getReference (0) != stereo)
        return false;

    for (int i = 1; i < layout.outputBuses.size(); ++i)
    {
        const auto& set = layout.outputBuses.getReference (i);

        if (i >= getBusCount (false))
        {
            if (! set.isDisabled())
                return false;
        }
        else if (! set.isDisabled() && set != stereo)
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

    // The editor's pages read the records while they are built, before they
    // register as views: a view that hears nothing stands for them meanwhile, so
    // a restore on another thread hands its records to the message thread instead
    // of replacing them under the pages.
    struct BuildingView final : Listener
    {
        void globalParameterChanged (int, float) override {}
    };

    struct StandIn
    {
        Zorna& processor;
        BuildingView view;

        explicit StandIn (Zorna& p) : processor (p)  { processor.addView (&view); }
        ~StandIn()                                    { processor.removeView (&view); }
    };

    const StandIn building (*this);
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

namespace
{
    /** An alert of the processor in its look, shown without a modal loop; it
        deletes itself when dismissed. */
    juce::AlertWindow* makeAlert (Zorna& processor, const juce::String& title, const juce::String& message,
                                  juce::MessageBoxIconType icon)
    {
        auto* alert = new juce::AlertWindow (title, message, icon);

        if (auto* lf = processor.getLookAndFeel())
            alert->setLookAndFeel (lf);

        alert->setAlwaysOnTop (true);
        return alert;
    }

    void showAlert (juce::AlertWindow* alert, std::function<void (int)> onClosed)
    {
        alert->enterModalState (true, juce::ModalCallbackFunction::create (std::move (onClosed)), true);
        alert->toFront (true);
    }
}

void Zorna::showOkCancelAlert (const juce::String& title, const juce::String& message, std::function<void()> onOk)
{
    auto* alert = makeAlert (*this, title, message, juce::MessageBoxIconType::QuestionIcon);
    alert->addButton ("OK", 1, juce::KeyPress (juce::KeyPress::returnKey));
    alert->addButton ("Cancel", 2, juce::KeyPress (juce::KeyPress::escapeKey));

    juce::WeakReference<Zorna> alive (this);
    showAlert (alert, [alive, ok = std::move (onOk)] (int result)
    {
        if (result == 1 && alive != nullptr && ok)
            ok();
    });
}

void Zorna::showOkAlert (const juce::String& title, const juce::String& message)
{
    // Windows belong to the message thread: a call from any other is shown from there.
    if (! juce::MessageManager::existsAndIsCurrentThread())
    {
        juce::WeakReference<Zorna> alive (this);
        juce::MessageManager::callAsync ([alive, title, message]
        {
            if (auto* processor = alive.get())
                processor->showOkAlert (title, message);
        });
        return;
    }

    auto* alert = makeAlert (*this, title, message, juce::MessageBoxIconType::WarningIcon);
    alert->addButton ("OK", 1, juce::KeyPress (juce::KeyPress::returnKey));
    showAlert (alert, [] (int) {});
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

    // Not one |: each flag is taken.
    const bool reverbWanted = masterEffects.takeReverbLinesWanted();
    const bool unisonWanted = unisonLinesWanted.exchange (false, std::memory_order_relaxed);

    if (effectLinesWanted.exchange (false, std::memory_order_relaxed) || reverbWanted || unisonWanted)
        prepareEffectLines();

    if (zoneSelectedByNote.exchange (false))
        views.callAsync (&Listener::programOrZoneChanged, currentProgram.load(), currentZone.load(), true);

    samplerHost.refreshKeptStates();
    samplerHost.releaseIfHostLeftReleased();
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

    // A repeated fade of a long selection computes behind the progress window, as the first one did.
    editing::runStagedAction (*this, std::move (repeat), getUndoDescription(), {});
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

void Zorna::runInBackground (const juce::String& title, BackgroundWork work,
                             std::function<void (juce::Result)> onDone, BackgroundCancel cancel)
{
    if (! runsBackgroundWorkInWindow())
    {
        const auto result = work (nullptr);

        if (onDone)
            onDone (result);

        return;
    }

    auto observed = [this, w = std::move (work)] (juce::ThreadWithProgressWindow* progress)
    {
        if (backgroundWorkObserver)
            backgroundWorkObserver();

        return w (progress);
    };

    backgroundWindows.push_back (std::make_unique<BackgroundWindow> (*this, title, getActiveEditor(), std::move (observed),
                                                                     std::move (onDone), cancel == BackgroundCancel::offered));
    auto& window = *backgroundWindows.back();

    if (auto* alert = window.getAlertWindow())
        alert->setLookAndFeel (lookAndFeel.get());

    window.launchThread();
}

void Zorna::finishBackgroundWork (BackgroundWindow& window)
{
    const auto found = std::find_if (backgroundWindows.begin(), backgroundWindows.end(),
                                     [&window] (const auto& w) { return w.get() == &window; });

    if (found == backgroundWindows.end())
        return;

    // Out of the list before onDone, which may open the next window.
    auto finished = std::move (*found);
    backgroundWindows.erase (found);

    if (auto* editor = getActiveEditor())
        editor->toFront (true);

    const auto result = finished->result;
    auto onDone = std::move (finished->onDone);

    // The framework's timer called us and ends right after: the window goes once it has.
    juce::MessageManager::callAsync ([gone = std::shared_ptr<BackgroundWindow> (std::move (finished))] {});

    if (onDone)
        onDone (result);
}

void Zorna::endBackgroundWork()
{
    samplerHost.endSamplingRun();

    auto open = std::move (backgroundWindows);
    backgroundWindows.clear();

    if (open.empty())
        return;

    juce::WeakReference<Zorna> alive (this);

    for (auto& window : open)
    {
        // Waits for the work; its result is dropped, whatever it was.
        window->stopThread (-1);
        auto onDone = std::move (window->onDone);
        window.reset();

        // Later, when whoever closed the editor has finished with it.
        if (onDone)
            juce::MessageManager::callAsync ([alive, done = std::move (onDone)]
            {
                if (alive != nullptr)
                    done (juce::Result::fail (getEndedWorkText()));
            });
    }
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
    {
        // What the suspension brought in (a load, a restore, an edit) may switch on
        // an effect whose lines are not there yet: they are, before the next block.
        prepareEffectLines();
        suspendProcessing (false);
    }
}

int Zorna::getSuspensionDepth() const noexcept
{
    const juce::ScopedLock sl (suspensionLock);
    return suspensionDepth;
}

// applyInternalSampleRate belongs to the voice manager (ZornaVoiceManager.cpp).

//==============================================================================
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    installCrashHandler();
    return new Zorna();
}
