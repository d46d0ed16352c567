// The command pattern every edit command shares, and the two processor services
// that keep edits safe for the audio thread and the undo history.

#include "editing/commands/CommandRunner.h"
#include "processor/Zorna.h"
#include "engine/log/ActivityLog.h"

void editing::logLine (const juce::String& area, const juce::String& text)
{
    if (isLoggingEnabled())
        writeLogLine ("Zorna> " + area + ": " + text);
}

bool editing::runAction (Zorna& processor, std::unique_ptr<ActionBase> action, const juce::String& transactionName)
{
    if (action == nullptr)
        return false;

    if (processor.isUndoEnabled())
    {
        auto& undoManager = processor.getUndoManager();
        undoManager.beginNewTransaction (transactionName);
        return undoManager.perform (action.release());
    }

    return action->perform();
}

juce::String editing::runActionForFailure (Zorna& processor, std::unique_ptr<ActionBase> action, const juce::String& transactionName)
{
    if (action == nullptr)
        return {};

    auto failure = std::make_shared<juce::String>();
    action->reportFailureTo (failure);
    runAction (processor, std::move (action), transactionName);
    return *failure;
}

void editing::runStagedAction (Zorna& processor, std::unique_ptr<ActionBase> action, const juce::String& transactionName,
                               std::function<void (const juce::String&)> onDone)
{
    if (action == nullptr)
    {
        if (onDone)
            onDone ({});

        return;
    }

    auto held = std::make_shared<std::unique_ptr<ActionBase>> (std::move (action));
    auto* staging = held->get();

    staging->stage ([&processor, held, transactionName, done = std::move (onDone)] (bool performNow)
    {
        const auto failure = performNow ? runActionForFailure (processor, std::move (*held), transactionName)
                                        : Zorna::getEndedWorkText();
        if (done)
            done (failure);
    });
}

//==============================================================================
void Zorna::fadeOutVoicesForEdit()
{
    // Long enough for the 4 ms fast release at any rate and several host blocks;
    // a host that stopped calling the render must not hold the edit up for long.
    constexpr int maxWaitMilliseconds = 150;

    if (! juce::MessageManager::existsAndIsCurrentThread() || getSuspensionDepth() > 0 || isSuspended())
        return;

    // The list itself belongs to the audio thread; its size after each block is published.
    if (activeVoiceCount.load() == 0)
        return;

    voiceFadePending.store (true);
    const auto until = juce::Time::getMillisecondCounter() + (juce::uint32) maxWaitMilliseconds;

    while (activeVoiceCount.load() > 0 && juce::Time::getMillisecondCounter() < until)
        juce::Thread::sleep (1);

    voiceFadePending.store (false);
}

void Zorna::clearUndoHistoryAfterReplacement()
{
    auto* mm = juce::MessageManager::getInstanceWithoutCreating();
    const bool onMessageThread = mm == nullptr || mm->isThisTheMessageThread();

    // Inside an undo or redo the running step belongs to the history: emptying
    // it now would delete that step under its own call.
    if (onMessageThread && ! undoManager.isPerformingUndoRedo())
    {
        undoManager.clearUndoHistory();
        return;
    }

    if (onMessageThread)
    {
        undoHistoryClearPending.store (true);

        juce::WeakReference<Zorna> weak (this);
        juce::MessageManager::callAsync ([weak]
        {
            if (auto* processor = weak.get())
                processor->clearPendingUndoHistory();
        });

        return;
    }

    juce::WeakReference<Zorna> weak (this);
    juce::MessageManager::callAsync ([weak]
    {
        if (auto* processor = weak.get())
            processor->undoManager.clearUndoHistory();
    });
}

void Zorna::clearPendingUndoHistory()
{
    if (! undoManager.isPerformingUndoRedo() && undoHistoryClearPending.exchange (false))
        undoManager.clearUndoHistory();
}
