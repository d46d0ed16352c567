#pragma once

#include "editing/commands/CommandRunner.h"
#include "engine/log/ActivityLog.h"

#include <juce_data_structures/juce_data_structures.h>

/*  The form of the sample editor's gesture commands (marker drags, view moves,
    zoom steps): a run of calls of one kind becomes one undo step, so that one
    undo takes back a whole drag. A call joins the open transaction when every
    action in it is of one of the command's joinable classes; otherwise it
    writes its log line and begins a transaction of its own.
*/
namespace editing
{
    /** "SampleEditor" lines of the sample editor's commands. */
    inline void logSampleEditor (const juce::String& text)  { logLine ("SampleEditor", text); }

    /** True when the action is of one of the classes (or derived from one). */
    template <typename... Classes>
    bool isActionOf (const juce::UndoableAction& action) noexcept
    {
        return ((dynamic_cast<const Classes*> (&action) != nullptr) || ...);
    }

    using JoinTest = bool (*) (const juce::UndoableAction&) noexcept;

    /** True when undo is on, no new transaction is pending, a current transaction
        exists and every action in it passes the test. */
    bool canJoinCurrentTransaction (Zorna& processor, JoinTest isJoinable);

    /** Hands the action to the undo manager without beginning a transaction. */
    bool performInCurrentTransaction (Zorna& processor, std::unique_ptr<ActionBase> action);

    /** With undo on: joins the open transaction when it may (no log line, the
        transaction keeps its name), else logs, begins a transaction of that name
        and performs. With undo off: logs, performs once and deletes. The log text
        is built only when it is written. Returns what perform returned. */
    template <typename LogText>
    bool runJoiningAction (Zorna& processor, std::unique_ptr<ActionBase> action, const juce::String& transactionName,
                           JoinTest isJoinable, LogText&& logText)
    {
        if (canJoinCurrentTransaction (processor, isJoinable))
            return performInCurrentTransaction (processor, std::move (action));

        if (isLoggingEnabled())
            logSampleEditor (logText());

        return runAction (processor, std::move (action), transactionName);
    }
}
